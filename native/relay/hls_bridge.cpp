/*
 * Serves HLS files to a player over loopback HTTP on behalf of registered sessions. serve() finds
 * the session in the path and builds the upstream URL; a local session is then streamed through
 * fetchLocal, while a cloud request asks the page and blocks until deliver() answers or the wait
 * runs out. In both cases a playlist is rewritten so its links lead back through the bridge. mu_
 * guards the sessions, pending deliveries and server fields; each waiting request has a slot with
 * its own mutex, which is never held while taking mu_.
 */
#include "relay/hls_bridge.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/base64.h"
#include "common/method_table.h"
#include "common/strfmt.h"
#include "common/text.h"
#include "common/url_parts.h"
#include "diag/log_ring.h"
#include "relay/hls_playlist.h"
#include "relay/relay_id.h"

namespace lumeno::relay {

namespace {

ServerAnswer plainError(int status, const std::string& message) {
  return ServerAnswer{
      status,
      {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
      message + "\n"};
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string withSlash(std::string url) {
  if (url.empty() || url.back() != '/') url.push_back('/');
  return url;
}

// A status the player can be given as a final answer; anything else is the upstream's fault.
int answerableStatus(int status) { return status >= 300 && status <= 599 ? status : 502; }

// Lowercasing first lets one substring match both application/vnd.apple.mpegurl and
// audio/x-mpegURL.
bool isPlaylistType(const std::string& type) {
  return toLowerAscii(type).find("mpegurl") != std::string::npos;
}

constexpr std::string_view kPrefix = "/hls/";

std::string playlistPrefix(const std::string& sessionId) {
  return std::string(kPrefix) + sessionId + "/";
}

ServerAnswer fileAnswer(const std::string& type, std::string body) {
  return ServerAnswer{
      200, {{"Content-Type", type}, {"Cache-Control", "no-store"}}, std::move(body)};
}

}  // namespace

HlsBridge::HlsBridge(HlsBridgeOptions options) : options_(std::move(options)) {}

HlsBridge::~HlsBridge() {
  std::unique_ptr<LoopbackHttpServer> server;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // From here on fetchThroughPage refuses to wait, and the loop below wakes the requests already
    // waiting, so none of them sits out deliveryWait.
    closing_ = true;
    for (auto& [id, slot] : deliveries_) {
      std::lock_guard<std::mutex> slotLock(slot->mu);
      slot->abandoned = true;
      slot->ready.notify_all();
    }
    server = std::move(server_);
  }
  // The server is stopped after mu_ is released, because requests still running need that lock in
  // serve() and fetchThroughPage().
  if (server) server->stop();
}

std::string HlsBridge::start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!baseURL_.empty()) return baseURL_;
  auto server = std::make_unique<LoopbackHttpServer>(
      [this](const ServerRequest& request) { return serve(request); }, options_.serverLimits);
  int port = 0;
  try {
    port = server->start();
  } catch (const std::system_error& e) {
    throw MethodError(std::string("hls bridge listen: ") + e.what());
  }
  // The members are set only after the port is open, so a failed start leaves no URL behind and
  // can be tried again.
  server_ = std::move(server);
  baseURL_ = strfmt("http://127.0.0.1:%d", port);
  goLogPush("INFO", "hls bridge listening on %s", baseURL_.c_str());
  return baseURL_;
}

std::string HlsBridge::addSession(Session session) {
  std::string id = hlsRandomID();
  std::lock_guard<std::mutex> lock(mu_);
  sessions_[id] = std::move(session);
  return id;
}

std::string HlsBridge::registerLocal(const std::string& baseURL, const std::string& bearer) {
  auto parts = parseUrl(baseURL);
  if (!parts || !isWebScheme(parts->scheme) || parts->hostname.empty()) {
    throw MethodError("bad base URL");
  }
  // Only the base is checked here; serve() later holds absolute URLs of this session to the same
  // host and port.
  if (!options_.isLocalHost(parts->hostname)) {
    throw MethodError(
        strfmt("host %s is not a LAN address", lumeno::quoted(parts->hostname).c_str()));
  }
  return addSession(Session{withSlash(baseURL), bearer, false});
}

std::string HlsBridge::registerCloud(const std::string& baseURL) {
  // No bearer is kept, since the page does the fetching for cloud sessions.
  return addSession(Session{withSlash(baseURL), "", true});
}

void HlsBridge::unregister(const std::string& sessionId) {
  std::lock_guard<std::mutex> lock(mu_);
  // A request already being served works on its own copy of the session and runs to its end.
  sessions_.erase(sessionId);
}

void HlsBridge::deliver(const std::string& reqId, int status, const std::string& contentType,
                        const std::string& bodyB64) {
  Delivery delivery{status, contentType, {}};
  if (!bodyB64.empty()) {
    auto body = base64Decode(bodyB64);
    if (body) {
      delivery.body = std::move(*body);
    } else {
      // A mangled body must not reach the player as a complete file.
      delivery = Delivery{};
    }
  }
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = deliveries_.find(reqId);
    // Taking the entry out makes each request id good for one answer. A second delivery, or one
    // after the timeout, finds nothing and is dropped.
    if (it == deliveries_.end()) return;
    slot = std::move(it->second);
    deliveries_.erase(it);
  }
  std::lock_guard<std::mutex> slotLock(slot->mu);
  slot->delivery = std::move(delivery);
  slot->ready.notify_all();
}

std::optional<HlsBridge::Delivery> HlsBridge::fetchThroughPage(const std::string& sessionId,
                                                               const std::string& target) {
  std::string reqId = hlsRandomID();
  auto slot = std::make_shared<Slot>();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Checked under the same lock as the insert, so the destructor either sees this slot and wakes
    // it or has already set closing_.
    if (closing_) return std::nullopt;
    deliveries_[reqId] = slot;
  }
  // The slot is registered first and no lock is held here, so an answer that arrives before
  // requestFetch returns is found and stored. The wait below then ends at once, as its predicate
  // is already true.
  options_.requestFetch(Json{{"reqId", reqId}, {"sessionId", sessionId}, {"url", target}});
  std::unique_lock<std::mutex> slotLock(slot->mu);
  slot->ready.wait_for(slotLock, options_.deliveryWait,
                       [&] { return slot->delivery.has_value() || slot->abandoned; });
  if (slot->delivery) return std::move(slot->delivery);
  // The destructor takes mu_ and then a slot's mutex; holding the slot while taking mu_ here could
  // deadlock with it. If deliver() removed the entry meanwhile, the erase does nothing.
  slotLock.unlock();
  std::lock_guard<std::mutex> lock(mu_);
  deliveries_.erase(reqId);
  return std::nullopt;
}

ServerAnswer HlsBridge::serve(const ServerRequest& request) {
  if (!request.path.starts_with(kPrefix)) return plainError(404, "not found");
  // For "/hls/ab12/day/seg1.ts" rest is "ab12/day/seg1.ts", the session id "ab12" and relative
  // "day/seg1.ts".
  std::string rest = request.path.substr(kPrefix.size());
  std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return plainError(404, "not found");
  std::string sessionId = rest.substr(0, slash);
  std::string relative = rest.substr(slash + 1);
  Session session;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return plainError(404, "unknown session");
    session = it->second;
  }

  std::string target;
  // Rewritten playlist entries come back as "abs" with the full upstream URL in u; any other path
  // is appended to the session's base together with its query.
  if (relative == "abs") {
    target = queryValue(request.query, "u");
    if (target.empty()) return plainError(400, "missing u");
    // A local fetch carries the session's bearer, so the URL must name the host and port the
    // session was registered with. Cloud URLs go to the page without this check.
    if (!session.cloud) {
      auto base = parseUrl(session.baseURL);
      auto wanted = parseUrl(target);
      if (!base || !wanted || !isWebScheme(wanted->scheme) ||
          toLowerAscii(wanted->hostPort) != toLowerAscii(base->hostPort)) {
        return plainError(403, "forbidden");
      }
    }
  } else {
    target = session.baseURL + relative;
    if (!request.query.empty()) target += "?" + request.query;
  }

  if (!session.cloud) {
    auto parts = parseUrl(target);
    if (!parts || !isWebScheme(parts->scheme) || parts->hostname.empty()) {
      return plainError(400, "bad target");
    }
    return streamLocal(session, sessionId, target, relative);
  }
  auto delivery = fetchThroughPage(sessionId, target);
  if (!delivery) return plainError(504, "upstream timeout");
  // Without this case a zero would fall into the range check below and be reported as "upstream
  // HTTP 0".
  if (delivery->status == 0) return plainError(502, "upstream transport failed");
  const int status = delivery->status;
  std::string body = std::move(delivery->body);
  if (status < 200 || status > 299) {
    // The upstream's error body is dropped. A 404 stays 404 for the player, while a status such as
    // 199 becomes 502.
    return plainError(answerableStatus(status), strfmt("upstream HTTP %d", status));
  }
  std::string type = hlsContentTypeFor(relative, delivery->contentType);
  if (isPlaylistType(type)) body = hlsRewritePlaylist(body, playlistPrefix(sessionId));
  return fileAnswer(type, std::move(body));
}

ServerAnswer HlsBridge::streamLocal(const Session& session, const std::string& sessionId,
                                    const std::string& target, const std::string& relative) {
  ServerAnswer answer;
  // The lambda is run after serve() has returned, so it holds copies of the bearer, ids and URLs.
  // Only the bridge itself is referred to and must outlive it.
  answer.stream = [this, bearer = session.bearer, sessionId, target, relative](AnswerWriter& out) {
    // The first sink callback picks the state, and the code after the fetch uses it to decide
    // whether an answer can still be sent.
    enum class State { Waiting, Refused, Playlist, Streaming } state = State::Waiting;
    int status = 0;
    std::string type;
    std::string playlist;
    bool readerGone = false;
    UpstreamSink sink{
        [&](int upstreamStatus, const std::string& fetchedType, std::optional<std::size_t> length) {
          status = upstreamStatus;
          if (status < 200 || status > 299) {
            state = State::Refused;
            return false;
          }
          type = hlsContentTypeFor(relative, fetchedType);
          // A playlist is collected whole and nothing is sent yet, because rewriting changes its
          // length.
          if (isPlaylistType(type)) {
            state = State::Playlist;
            return true;
          }
          // The state changes before the head goes out, so even when that write fails no second
          // answer is attempted on the connection.
          state = State::Streaming;
          readerGone = !out.head(fileAnswer(type, ""), length);
          return !readerGone;
        },
        [&](std::string_view bytes) {
          if (state == State::Playlist) {
            playlist.append(bytes);
            return true;
          }
          readerGone = !out.write(bytes);
          return !readerGone;
        }};
    try {
      options_.fetchLocal(target, bearer, sink);
    } catch (const UpstreamError& e) {
      // Part of the file is out already: only a cut connection tells the player.
      if (state == State::Streaming) return false;
      // In the other states nothing has been sent to the player, so a complete 502 is still
      // possible.
      return out.answer(plainError(
          502, (e.kind() == UpstreamError::Kind::Read ? "upstream read: " : "upstream: ") +
                   std::string(e.what())));
    }
    switch (state) {
      case State::Streaming:
        // False here means the player left midway.
        return !readerGone;
      case State::Playlist:
        return out.answer(
            fileAnswer(type, hlsRewritePlaylist(playlist, playlistPrefix(sessionId))));
      case State::Refused:
        return out.answer(plainError(answerableStatus(status), strfmt("upstream HTTP %d", status)));
      // The fetch returned without ever reporting a status, so the 502 below answers for it.
      case State::Waiting:
        break;
    }
    return out.answer(plainError(502, "upstream transport failed"));
  };
  return answer;
}

}  // namespace lumeno::relay
