/*
 * Pairs each accepted loopback connection with a session the page knows by id: bytes read from the
 * socket leave as base64 "data" events, and write() puts the page's bytes on the socket. listen()
 * starts one I/O thread that runs the accept and read handlers, which rearm themselves, while
 * write() and close() run on the caller's thread. mu_ guards the session map and the address.
 * Sessions are shared pointers, so a descriptor stays open while a writer or a pending read still
 * uses it.
 */
#include "relay/conference_tunnel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "common/base64.h"
#include "common/method_table.h"
#include "diag/log_ring.h"
#include "relay/relay_id.h"

namespace lumeno::relay {

namespace {

using Clock = std::chrono::steady_clock;

// Writes everything before the deadline; returns the failure text, empty on success.
std::string writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // MSG_DONTWAIT turns a full buffer into EAGAIN, so the wait happens in poll under the
    // deadline. MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that would
    // end the process.
    ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::strerror(errno);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The remaining time is cut to whole milliseconds, so 0.9 ms left counts as expired instead of
    // spinning on poll with a zero timeout.
    if (wait.count() <= 0) return "i/o timeout";
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (r < 0 && errno != EINTR) return std::strerror(errno);
    // When POLLOUT is set together with an error flag, the loop goes on and the next send returns
    // the actual errno.
    if (r > 0 && (p.revents & POLLOUT) == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      return "connection closed";
    }
  }
  return {};
}

}  // namespace

ConferenceTunnel::ConferenceTunnel(ConferenceTunnelOptions options)
    : options_(std::move(options)) {}

ConferenceTunnel::~ConferenceTunnel() {
  // Without a thread listen() never succeeded, so there is nothing to shut down.
  if (!ioThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [id, session] : sessions_) ::shutdown(session->fd, SHUT_RDWR);
    sessions_.clear();
  }
  // The pending accept would keep run() going, so the context is stopped before the join. The join
  // also means the tunnel must not be destroyed from inside emit, which runs on that same thread.
  io_.stop();
  ioThread_.join();
  acceptor_.reset();
}

std::string ConferenceTunnel::listen() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!address_.empty()) return address_;
  asio::error_code ec;
  // A local acceptor closes itself when a step fails and leaves the members unset, so a later
  // listen() can try again.
  asio::ip::tcp::acceptor acceptor(io_);
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) endpoint = acceptor.local_endpoint(ec);
  if (ec) throw MethodError("conference tunnel listen: listen tcp 127.0.0.1:0: " + ec.message());
  acceptor_.emplace(std::move(acceptor));
  address_ = "127.0.0.1:" + std::to_string(endpoint.port());
  goLogPush("INFO", "conference tunnel listening on %s", address_.c_str());
  // The first accept is queued before the thread starts, since run() returns at once when it has
  // no work.
  acceptNext();
  ioThread_ = std::thread([this] { io_.run(); });
  return address_;
}

void ConferenceTunnel::acceptNext() {
  acceptor_->async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      goLogPush("INFO", "conference tunnel accept: %s", ec.message().c_str());
      return;
    }
    // The check comes before a session exists, so a refused peer causes no event; its socket
    // closes when the handler returns.
    if (!options_.acceptPeer(socket.native_handle())) {
      goLogPush("INFO", "conference tunnel refused a connection of another user");
      acceptNext();
      return;
    }
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket));
    session->fd = session->socket.native_handle();
    session->id = hlsRandomID();
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The session is in the map before "open" is emitted, so the page can write as soon as it
      // learns the id. emit runs without mu_, which write() and close() take. Reading starts after
      // "open", so no "data" can precede it.
      sessions_[session->id] = session;
    }
    goLogPush("INFO", "conference tunnel session %s accepted", session->id.c_str());
    options_.emit(Json{{"op", "open"}, {"sid", session->id}});
    readNext(session);
    acceptNext();
  });
}

void ConferenceTunnel::readNext(const std::shared_ptr<Session>& session) {
  // The handler holds the session, which keeps the buffer alive during the read. The next read
  // starts only after the bytes were encoded, so they are not overwritten.
  session->socket.async_read_some(
      asio::buffer(session->buffer), [this, session](const asio::error_code& ec, std::size_t n) {
        if (ec == asio::error::operation_aborted) return;
        if (n > 0) {
          options_.emit(Json{{"op", "data"},
                             {"sid", session->id},
                             {"data", base64Encode(std::string_view(session->buffer.data(), n))}});
        }
        if (!ec) {
          readNext(session);
          return;
        }
        if (ec != asio::error::eof) {
          goLogPush("INFO", "conference tunnel session %s read: %s", session->id.c_str(),
                    ec.message().c_str());
        }
        endSession(session);
      });
}

void ConferenceTunnel::endSession(const std::shared_ptr<Session>& session) {
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // If close() already took the session out, the page ended it itself and gets no "close" event.
    auto it = sessions_.find(session->id);
    if (it != sessions_.end()) {
      wasOpen = true;
      sessions_.erase(it);
    }
  }
  // A writer may still hold the descriptor, so it is shut down here and closed with the
  // last reference.
  ::shutdown(session->fd, SHUT_RDWR);
  if (wasOpen) options_.emit(Json{{"op", "close"}, {"sid", session->id}});
}

bool ConferenceTunnel::write(const std::string& sessionId, const std::string& dataB64) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return false;
    // Holding a reference lets mu_ go before the send, so a peer that reads slowly does not hold
    // up other sessions.
    session = it->second;
  }
  auto bytes = base64Decode(dataB64);
  if (!bytes) return false;
  // One writer at a time keeps chunks whole and in order. The deadline starts once this lock is
  // held, so time spent queueing does not count. After a failure part of the bytes may already be
  // sent.
  std::lock_guard<std::mutex> writeLock(session->writeMu);
  std::string failure = writeAll(session->fd, *bytes, Clock::now() + options_.writeDeadline);
  if (!failure.empty()) {
    goLogPush("INFO", "conference tunnel session %s write: %s", sessionId.c_str(), failure.c_str());
    return false;
  }
  return true;
}

void ConferenceTunnel::close(const std::string& sessionId) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    session = std::move(it->second);
    // The entry goes before the shutdown, so when the read then ends, endSession finds nothing and
    // stays silent.
    sessions_.erase(it);
  }
  ::shutdown(session->fd, SHUT_RDWR);
}

}  // namespace lumeno::relay
