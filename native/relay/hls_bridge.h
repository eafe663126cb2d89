#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/http_wire.h"
#include "common/json.h"
#include "common/loopback_http_server.h"

namespace lumeno::relay {

// The biggest file the bridge holds for a player.
inline constexpr std::size_t kHlsUpstreamLimit = std::size_t{512} << 20;

// Where a LAN fetch hands what arrives: the answer's status, content type and announced
// length once, then its body piece by piece. Either returns false to stop the transfer.
struct UpstreamSink {
  std::function<bool(int status, const std::string& contentType, std::optional<std::size_t> length)>
      head;
  std::function<bool(std::string_view bytes)> body;
};

// A LAN fetch that did not produce a whole answer.
class UpstreamError : public std::runtime_error {
 public:
  enum class Kind { Transport, Read };
  UpstreamError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct HlsBridgeOptions {
  // Asks the page to fetch a file of a cloud session: {reqId, sessionId, url}.
  std::function<void(const Json& payload)> requestFetch;
  // GETs a file of a LAN session into the sink, adding the bearer token when there is one:
  // the sink's head always comes first, unless it throws UpstreamError.
  std::function<void(const std::string& url, const std::string& bearer, const UpstreamSink& sink)>
      fetchLocal;
  // Whether a LAN session may point at this host name or address.
  std::function<bool(const std::string& host)> isLocalHost;
  std::chrono::milliseconds deliveryWait{60000};
  LoopbackHttpServer::Limits serverLimits{};
};

// Feeds recordings to the engine's own media element: a loopback HTTP server that answers
// "/hls/<session>/<path>" with files fetched from the appliance, either straight over the LAN
// or through the page over the cloud link.
class HlsBridge {
 public:
  explicit HlsBridge(HlsBridgeOptions options);
  ~HlsBridge();
  HlsBridge(const HlsBridge&) = delete;
  HlsBridge& operator=(const HlsBridge&) = delete;

  // Starts the server once and returns "http://127.0.0.1:<port>". Throws MethodError.
  std::string start();
  // Throws MethodError "bad base URL" or "host %q is not a LAN address".
  std::string registerLocal(const std::string& baseURL, const std::string& bearer);
  std::string registerCloud(const std::string& baseURL);
  void unregister(const std::string& sessionId);
  // The page's answer to a fetch request; unknown or expired request ids are dropped.
  void deliver(const std::string& reqId, int status, const std::string& contentType,
               const std::string& bodyB64);

  // The request handler of the server, callable without it.
  ServerAnswer serve(const ServerRequest& request);

 private:
  struct Session {
    std::string baseURL;
    std::string bearer;
    bool cloud = false;
  };
  struct Delivery {
    int status = 0;
    std::string contentType;
    std::string body;
  };
  // Holds at most one delivery, so the page's answer never waits for the player.
  struct Slot {
    std::mutex mu;
    std::condition_variable ready;
    std::optional<Delivery> delivery;
    bool abandoned = false;
  };

  std::string addSession(Session session);
  // A LAN file goes to the player as it arrives; only a playlist, which is rewritten, is
  // held whole.
  ServerAnswer streamLocal(const Session& session, const std::string& sessionId,
                           const std::string& target, const std::string& relative);
  std::optional<Delivery> fetchThroughPage(const std::string& sessionId, const std::string& target);

  HlsBridgeOptions options_;
  std::mutex mu_;
  std::string baseURL_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::shared_ptr<Slot>> deliveries_;
  bool closing_ = false;
  std::unique_ptr<LoopbackHttpServer> server_;
};

}  // namespace lumeno::relay
