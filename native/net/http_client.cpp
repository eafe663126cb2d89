#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

#include "common/strfmt.h"
#include "common/text.h"
#include "net/lan_resolve.h"

namespace lumeno::net {

namespace {

constexpr int kMaxRedirects = 10;

void ensureCurlInit() {
  static std::once_flag once;
  // Global setup must be finished before the first easy handle is made, and not every libcurl
  // build lets it run concurrently. call_once makes simultaneous first requests wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Idle easy handles keep their open connections, so handing them out again gives connection
// reuse without sharing one connection cache between threads. LAN requests have their own
// pool: a connection opened for a cloud request must never carry a LAN request.
class HandlePool {
 public:
  CURL* take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        // The old options point at objects of an earlier performHop() call that are gone by now.
        // The reset clears them but keeps the handle's open connections.
        curl_easy_reset(handle);
        return handle;
      }
    }
    // The lock is already released here, so creating a handle does not hold up other callers.
    ensureCurlInit();
    CURL* handle = curl_easy_init();
    if (handle == nullptr) throw HttpError("could not create an HTTP handle");
    return handle;
  }

  void give(CURL* handle) {
    std::lock_guard lock(mu_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }

 private:
  // Limits idle handles per pool, not running transfers: a handle given back while eight are idle
  // is closed together with its connections.
  static constexpr std::size_t kMaxIdle = 8;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

HandlePool& handlePool(bool lan) {
  // Never destroyed: a transfer may still be running on a detached task at exit.
  static auto* cloud = new HandlePool;
  static auto* local = new HandlePool;
  return lan ? *local : *cloud;
}

class PooledHandle {
 public:
  explicit PooledHandle(bool lan) : lan_(lan), handle_(handlePool(lan).take()) {}
  ~PooledHandle() {
    // A handle whose transfer was cut short may hold a half-read connection; drop it.
    if (reusable_) {
      handlePool(lan_).give(handle_);
    } else {
      curl_easy_cleanup(handle_);
    }
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handle_; }
  void setReusable(bool reusable) { reusable_ = reusable; }

 private:
  bool lan_;
  CURL* handle_;
  // Starts as true, so a handle also returns to its pool when setting an option or building a
  // header throws before the transfer begins; take() resets it before the next use.
  bool reusable_ = true;
};

// Owns a curl string list. curl keeps just the pointer it is given for CURLOPT_HTTPHEADER and
// CURLOPT_RESOLVE, so the object must live until curl_easy_perform() has returned.
struct CurlSlist {
  curl_slist* list = nullptr;
  CurlSlist() = default;
  CurlSlist(const CurlSlist&) = delete;
  CurlSlist& operator=(const CurlSlist&) = delete;
  ~CurlSlist() { curl_slist_free_all(list); }
  void append(const std::string& line) {
    // On failure curl returns null and leaves the existing list intact. Assigning the result
    // straight to list would lose the lines added so far, and the destructor could not free them.
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) throw HttpError("out of memory building the request");
    list = next;
  }
};

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Accepts the characters HTTP allows in a token, for header names and methods alike. Spaces,
// colons and line breaks fail, so neither can run over into another part of the request.
bool isTokenText(const std::string& text) {
  if (text.empty()) return false;
  static const std::string extra = "!#$%&'*+-.^_`|~";
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string::npos;
  });
}

bool isValidHeaderValue(const std::string& value) {
  // A line break would start another header line, and a NUL would cut the value short once it is
  // passed on as a C string.
  return std::none_of(value.begin(), value.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Later entries replace earlier ones of the same name; the first position is kept.
HeaderList mergeHeaders(const HeaderList& headers) {
  HeaderList merged;
  for (const auto& [name, value] : headers) {
    if (!isTokenText(name)) throw HttpInvalidRequest("invalid header field name " + quoted(name));
    if (!isValidHeaderValue(value)) {
      throw HttpInvalidRequest("invalid header field value for " + quoted(name));
    }
    // Names are compared in canonical form: "accept: a", "X-A: 1", "Accept: b" merge into "Accept:
    // b", "X-A: 1".
    std::string canonical = canonicalHeaderName(name);
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const auto& entry) { return entry.first == canonical; });
    if (same != merged.end()) {
      same->second = value;
    } else {
      merged.emplace_back(std::move(canonical), value);
    }
  }
  return merged;
}

bool hasHeader(const HeaderList& headers, const std::string& name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

void dropHeader(HeaderList& headers, const std::string& name) {
  std::erase_if(headers, [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

struct ParsedUrl {
  std::string scheme;
  std::string host;            // without brackets
  std::string hostForResolve;  // as curl matches it (brackets kept for IPv6)
  long port = 0;
};

ParsedUrl parseUrl(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // The flag lets schemes unknown to curl through the parser, so that they are refused below with
  // the scheme named in the message.
  CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  auto part = [&](CURLUPart which, unsigned flags) {
    // The lambda copies curl's string before freeing it, so callers own plain std::string values.
    char* raw = nullptr;
    CURLUcode got = curl_url_get(parsed.get(), which, &raw, flags);
    if (got != CURLUE_OK) {
      throw HttpInvalidRequest(strfmt("parse %s: %s", quoted(url).c_str(), curl_url_strerror(got)));
    }
    std::string text = raw;
    curl_free(raw);
    return text;
  };
  if (rc != CURLUE_OK) {
    throw HttpInvalidRequest(strfmt("parse %s: %s", quoted(url).c_str(), curl_url_strerror(rc)));
  }
  ParsedUrl out;
  out.scheme = part(CURLUPART_SCHEME, 0);
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (out.scheme != "http" && out.scheme != "https") {
    throw HttpInvalidRequest("unsupported protocol scheme " + quoted(out.scheme));
  }
  out.hostForResolve = part(CURLUPART_HOST, 0);
  out.host = out.hostForResolve;
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
  out.port = std::stol(part(CURLUPART_PORT, CURLU_DEFAULT_PORT));
  return out;
}

bool sameOrigin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && equalsIgnoreCase(a.host, b.host) && a.port == b.port;
}

// For a LAN hop: the addresses the connection may use, or nullopt for an IP literal (which
// curl connects to directly). Throws LanHostRefused when nothing local is left.
std::optional<std::vector<std::string>> lanAddresses(const ParsedUrl& target) {
  if (isIpLiteral(target.host)) {
    if (!isLocalApplianceHost(target.host)) throw LanHostRefused(target.host);
    return std::nullopt;
  }
  std::vector<std::string> all = resolveHost(target.host);
  if (all.empty()) throw HttpError("Could not resolve host: " + target.host);
  std::vector<std::string> local;
  for (const auto& address : all) {
    if (isIpLiteral(address) && isLocalApplianceHost(address)) local.push_back(address);
  }
  if (local.empty()) throw LanHostRefused(target.host);
  return local;
}

struct Transfer {
  const HttpRequest* request = nullptr;
  HttpResponse response;
  bool headersDone = false;
  bool upgraded = false;
  bool receiverStopped = false;
  bool pinViolation = false;
  bool headGiven = false;
  std::size_t received = 0;
  std::size_t announced = 0;
};

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (after 1xx interim answers or a proxy's CONNECT reply).
    transfer->response.headers.clear();
    transfer->headersDone = false;
    std::size_t space = line.find(' ');
    // In "HTTP/1.1 200 OK" the first space is at index 8, so the number is read from index 9. A
    // status line without a space gives 0.
    transfer->response.status =
        space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    return length;
  }
  std::string trimmed = trimSpace(line);
  if (trimmed.empty()) {
    int status = transfer->response.status;
    if (status == 101) {
      // Returning 0 instead of the line length makes curl stop here, before it waits for a body.
      // performHop() recognises the flag and returns the answer as a success.
      transfer->upgraded = true;
      return 0;
    }
    // The blank line after an interim answer such as 100 does not count: a failure before the
    // final headers must still be thrown instead of being reported as a body error.
    if (status >= 200) transfer->headersDone = true;
    return length;
  }
  std::size_t colon = trimmed.find(':');
  if (colon == std::string::npos) return length;
  std::string name = canonicalHeaderName(trimSpace(trimmed.substr(0, colon)));
  std::string value = trimSpace(trimmed.substr(colon + 1));
  if (equalsIgnoreCase(name, "Content-Length")) {
    transfer->announced = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
    // One allocation for the whole body instead of repeated growth (within the cap).
    if (!transfer->request->onBody) {
      // The announced length is only a hint from the server. An announced 2 GiB reserves at most
      // 64 MiB, and the string grows further only as bytes arrive.
      constexpr std::size_t kMaxReserve = std::size_t{64} << 20;
      transfer->response.body.reserve(
          std::min({transfer->announced, transfer->request->maxBody, kMaxReserve}));
    }
  }
  transfer->response.headers.emplace_back(std::move(name), std::move(value));
  return length;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const HttpRequest& request = *transfer->request;
  std::size_t length = size * count;
  // The body of a redirect about to be followed is not the answer a receiver waits for.
  if (request.onBody && request.followRedirects && isRedirect(transfer->response.status) &&
      hasHeader(transfer->response.headers, "Location")) {
    return length;
  }
  std::size_t room = request.maxBody - std::min(request.maxBody, transfer->received);
  std::size_t take = std::min(length, room);
  if (request.onBody) {
    if (request.onHead && !transfer->headGiven) {
      transfer->headGiven = true;
      if (!request.onHead(transfer->response.status, transfer->response.headers)) {
        transfer->receiverStopped = true;
        return 0;
      }
    }
    if (take > 0 && !request.onBody(data, take)) {
      transfer->receiverStopped = true;
      return 0;
    }
  } else {
    transfer->response.body.append(data, take);
  }
  transfer->received += take;
  if (request.onProgress) request.onProgress(transfer->received, transfer->announced);
  if (take < length) {
    transfer->response.truncated = true;
    return 0;
  }
  return length;
}

// curl calls this when a connection is ready, newly opened or reused, and before the request is
// sent. It checks the address actually connected to, as a second barrier after lanAddresses().
int onConnected(void* user, char* primaryIp, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  if (isLocalApplianceHost(primaryIp)) return CURL_PREREQFUNC_OK;
  transfer->pinViolation = true;
  return CURL_PREREQFUNC_ABORT;
}

template <typename T>
void setopt(CURL* handle, CURLoption option, T value) {
  CURLcode rc = curl_easy_setopt(handle, option, value);
  if (rc != CURLE_OK) throw HttpError(curl_easy_strerror(rc));
}

struct Hop {
  std::string method;
  std::string url;
  HeaderList headers;
  bool withBody = false;
};

struct HopResult {
  Transfer transfer;
  std::string redirectUrl;
};

HopResult performHop(const HttpRequest& request, const Hop& hop,
                     std::chrono::steady_clock::time_point deadline) {
  ParsedUrl target = parseUrl(hop.url);
  std::optional<std::vector<std::string>> pinned;
  if (request.lanOnly) pinned = lanAddresses(target);

  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // curl reads a timeout of 0 as no limit, so an exhausted deadline has to be caught here. Less
  // than one millisecond left also rounds down to 0. Name resolution above has already used up
  // part of the time.
  if (remaining.count() <= 0) {
    throw HttpError(strfmt("Operation timed out after %lld milliseconds",
                           static_cast<long long>(request.timeout.count())));
  }

  PooledHandle handle(request.lanOnly);
  CURL* curl = handle.get();
  HopResult result;
  result.transfer.request = &request;
  char errorText[CURL_ERROR_SIZE] = {};

  setopt(curl, CURLOPT_URL, hop.url.c_str());
  setopt(curl, CURLOPT_NOSIGNAL, 1L);
  setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // curl must not follow redirects itself: httpPerform() has to see each one to drop credentials,
  // adjust the method and send the new host through the LAN check.
  setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setopt(curl, CURLOPT_HEADERFUNCTION, &onHeaderLine);
  setopt(curl, CURLOPT_HEADERDATA, &result.transfer);
  setopt(curl, CURLOPT_WRITEFUNCTION, &onBodyData);
  setopt(curl, CURLOPT_WRITEDATA, &result.transfer);
  // Larger reads: fewer callbacks for the multi-megabyte answers the page fetches.
  setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);

  CurlSlist resolveList;
  if (request.lanOnly) {
    // The asterisk switches off proxies for all hosts, including those from environment variables.
    // Through a proxy, the connected address would be the proxy's and not the target's.
    setopt(curl, CURLOPT_NOPROXY, "*");
    setopt(curl, CURLOPT_PREREQFUNCTION, &onConnected);
    setopt(curl, CURLOPT_PREREQDATA, &result.transfer);
    if (pinned) {
      std::string key = target.host + ":" + std::to_string(target.port);
      std::string entry = key + ":";
      for (std::size_t i = 0; i < pinned->size(); ++i) {
        const std::string& address = (*pinned)[i];
        if (i > 0) entry += ",";
        entry += address.find(':') != std::string::npos ? "[" + address + "]" : address;
      }
      resolveList.append("-" + key);
      resolveList.append(entry);
      setopt(curl, CURLOPT_RESOLVE, resolveList.list);
    }
  }

  if (!isTokenText(hop.method)) throw HttpInvalidRequest("invalid method " + quoted(hop.method));
  if (hop.method == "HEAD") {
    setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    // Setting a body below would turn the request into a POST; the custom name keeps the caller's
    // method, such as PUT. HEAD needs NOBODY instead, or curl would wait for a body that never
    // comes.
    setopt(curl, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (hop.withBody) {
    // The explicit size lets the body contain NUL bytes. curl does not copy the data, so
    // request.body must stay unchanged until the transfer ends.
    setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }

  CurlSlist headerList;
  for (const auto& [name, value] : hop.headers) {
    // In curl's list syntax "Name;" sends a header with an empty value, while "Name:" removes the
    // header.
    headerList.append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Send only what the caller asked for: curl would otherwise add its own defaults.
  if (!hasHeader(hop.headers, "Accept")) headerList.append("Accept:");
  if (!hasHeader(hop.headers, "Expect")) headerList.append("Expect:");
  if (hop.withBody && !hasHeader(hop.headers, "Content-Type")) headerList.append("Content-Type:");
  setopt(curl, CURLOPT_HTTPHEADER, headerList.list);

  CURLcode rc = curl_easy_perform(curl);
  Transfer& transfer = result.transfer;
  // Tested before the general error, so that the abort from onConnected() surfaces as
  // LanHostRefused and not as a curl message.
  if (transfer.pinViolation) {
    handle.setReusable(false);
    throw LanHostRefused(target.host);
  }
  if (rc != CURLE_OK) {
    handle.setReusable(false);
    // Both stops were made by the callbacks, so the response is returned without a bodyError. Its
    // status comes from onHeaderLine().
    if (transfer.upgraded || transfer.response.truncated) return result;
    std::string message = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    if (transfer.receiverStopped) message = "body reading stopped by the receiver";
    // Before the final headers there is no answer to return, so the failure is thrown. After them
    // the caller gets the status, the headers and the partial body, with the reason in bodyError.
    if (!transfer.headersDone) throw HttpError(message);
    transfer.response.bodyError = message;
    return result;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  // curl supplies the target as an absolute URL, even for a relative Location. The text belongs to
  // the handle and is copied before the handle goes back to the pool.
  char* location = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    result.redirectUrl = location;
  }
  return result;
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return {};
}

HttpResponse httpPerform(const HttpRequest& request) {
  // Fixed once before the loop, so redirects share the timeout: if the first hop takes 15 of 20
  // seconds, about 5 remain for the rest.
  auto deadline = std::chrono::steady_clock::now() + request.timeout;
  // An empty method means GET, as in every HTTP client.
  Hop hop{request.method.empty() ? "GET" : request.method, request.url,
          mergeHeaders(request.headers), request.hasBody || !request.body.empty()};
  for (int redirects = 0;; ++redirects) {
    HopResult result = performHop(request, hop, deadline);
    int status = result.transfer.response.status;
    if (!request.followRedirects || !isRedirect(status) || result.redirectUrl.empty()) {
      return std::move(result.transfer.response);
    }
    // The counter starts at 0 with the first request, so ten redirects are followed and an
    // eleventh throws after eleven requests.
    if (redirects == kMaxRedirects) throw HttpError("stopped after 10 redirects");
    // A POST answered with 301, 302 or 303 continues as a GET without its body and the headers
    // describing it. 307 and 308 repeat the method and body, and HEAD stays HEAD.
    if ((status != 307 && status != 308) && hop.method != "GET" && hop.method != "HEAD") {
      hop.method = "GET";
      hop.withBody = false;
      dropHeader(hop.headers, "Content-Type");
      dropHeader(hop.headers, "Content-Length");
    }
    // Credentials stay with the origin they were meant for: another port on the same host
    // may be another program.
    if (!sameOrigin(parseUrl(hop.url), parseUrl(result.redirectUrl))) {
      for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
        dropHeader(hop.headers, name);
      }
    }
    hop.url = result.redirectUrl;
  }
}

}  // namespace lumeno::net
