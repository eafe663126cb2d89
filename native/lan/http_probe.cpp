#include <curl/curl.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lan/probe_response.h"
#include "lan/subnet_scan.h"

namespace lumeno::lan {

namespace {

// One libcurl transfer of a probe and what it brought back.
struct Transfer {
  Transfer() : easy(curl_easy_init()) {}
  ~Transfer() {
    if (headers != nullptr) curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy;
  curl_slist* headers = nullptr;
  std::string body;
  // Runs on the transfer thread with the outcome; the status is 0 without an answer.
  std::function<void(bool completed, long status, const std::string& body)> finished;
};

std::size_t keepSmallBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // An appliance's answer is small; anything longer is not one, and is not read to its end.
  if (transfer->body.size() + length > kMaxProbeBody) return 0;
  transfer->body.append(data, length);
  return length;
}

// Every probe of a scan shares one multi handle on one thread: a /22 has 1024 addresses with
// 128 probes in flight, and a thread each would cost far more than the probes themselves.
class ProbeTransfers {
 public:
  ProbeTransfers() : multi_(curl_multi_init()) {
    thread_ = std::thread([this] { run(); });
  }
  ~ProbeTransfers() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& [easy, transfer] : running_) curl_multi_remove_handle(multi_, easy);
    running_.clear();
    curl_multi_cleanup(multi_);
  }
  ProbeTransfers(const ProbeTransfers&) = delete;
  ProbeTransfers& operator=(const ProbeTransfers&) = delete;

  // Hands the transfer to the transfer thread; callable from any thread, the callbacks included.
  void start(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mu_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  void run() {
    while (true) {
      std::vector<std::unique_ptr<Transfer>> added;
      {
        std::lock_guard lock(mu_);
        if (stopping_) return;
        added.swap(incoming_);
      }
      for (auto& transfer : added) {
        CURL* easy = transfer->easy;
        running_.emplace_back(easy, std::move(transfer));
        curl_multi_add_handle(multi_, easy);
      }
      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto it = std::find_if(running_.begin(), running_.end(),
                               [easy](const auto& entry) { return entry.first == easy; });
        std::unique_ptr<Transfer> done = std::move(it->second);
        running_.erase(it);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        done->finished(result == CURLE_OK, status, done->body);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_;
  std::mutex mu_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::pair<CURL*, std::unique_ptr<Transfer>>> running_;  // transfer thread only
  std::thread thread_;
};

std::unique_ptr<Transfer> probeTransfer(const std::string& url, std::chrono::milliseconds timeout) {
  auto transfer = std::make_unique<Transfer>();
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The appliance is asked directly, whatever proxy the environment names.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  return transfer;
}

}  // namespace

AsyncProbe httpApplianceProbe(std::string userAgent, unsigned short port) {
  auto transfers = std::make_shared<ProbeTransfers>();
  return [userAgent = std::move(userAgent), port, transfers](
             asio::io_context& io, const std::string& address, std::chrono::milliseconds timeout,
             std::function<void(bool)> done) {
    asio::error_code ec;
    asio::ip::make_address(address, ec);
    if (ec) {
      asio::post(io, [done = std::move(done)] { done(false); });
      return;
    }
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    std::string base = "http://" + host + ":" + std::to_string(port);
    // The scan's io_context waits for the verdict, which comes from the transfer thread.
    auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
        io.get_executor());
    auto finish = [&io, work, done = std::move(done)](bool appliance) mutable {
      asio::post(io, [done = std::move(done), appliance] { done(appliance); });
      work->reset();
    };
    ProbeTransfers* runner = transfers.get();

    // A bare connect first, so a silent address costs one time-out; then the GET on a fresh
    // connection under its own time-out.
    auto connect = probeTransfer(base + "/", timeout);
    curl_easy_setopt(connect->easy, CURLOPT_CONNECT_ONLY, 1L);
    connect->finished = [runner, base, userAgent, timeout, finish](bool connected, long,
                                                                   const std::string&) mutable {
      if (!connected) return finish(false);
      auto get = probeTransfer(base + "/api/token/", timeout);
      curl_easy_setopt(get->easy, CURLOPT_USERAGENT, userAgent.c_str());
      get->headers = curl_slist_append(nullptr, "Connection: close");
      curl_easy_setopt(get->easy, CURLOPT_HTTPHEADER, get->headers);
      curl_easy_setopt(get->easy, CURLOPT_WRITEFUNCTION, keepSmallBody);
      curl_easy_setopt(get->easy, CURLOPT_WRITEDATA, get.get());
      get->finished = [finish](bool completed, long status, const std::string& body) mutable {
        finish(completed && isApplianceAnswer(status, body));
      };
      runner->start(std::move(get));
    };
    runner->start(std::move(connect));
  };
}

}  // namespace lumeno::lan
