#include "common/body_slots.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/random_hex.h"

namespace lumeno {

namespace {

std::string randomSlotId() {
  auto id = randomHex32();
  if (!id) throw std::runtime_error("no random source for a body slot");
  return *id;
}

}  // namespace

BodySlots::BodySlots(std::chrono::milliseconds timeToLive)
    : timeToLive_(timeToLive), sweeper_([this] { sweep(); }) {}

BodySlots::~BodySlots() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  sweeper_.join();
}

std::string BodySlots::put(std::string body) {
  std::string id = randomSlotId();
  std::lock_guard lock(mu_);
  bytes_ += body.size();
  slots_.emplace(id, Slot{std::move(body), Clock::now() + timeToLive_});
  wake_.notify_all();
  return id;
}

std::optional<std::string> BodySlots::take(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = slots_.find(id);
  if (it == slots_.end() || it->second.deadline <= Clock::now()) return std::nullopt;
  std::string body = std::move(it->second.body);
  bytes_ -= body.size();
  slots_.erase(it);
  return body;
}

void BodySlots::clear() {
  std::map<std::string, Slot, std::less<>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(slots_);
    bytes_ = 0;
  }
  // The bodies are freed here, outside the lock.
}

BodySlots::Stats BodySlots::stats() const {
  std::lock_guard lock(mu_);
  return {slots_.size(), bytes_};
}

void BodySlots::sweep() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    auto next = Clock::time_point::max();
    std::map<std::string, Slot, std::less<>> expired;
    const auto now = Clock::now();
    for (auto it = slots_.begin(); it != slots_.end();) {
      if (it->second.deadline <= now) {
        bytes_ -= it->second.body.size();
        expired.insert(slots_.extract(it++));
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    if (!expired.empty()) {
      lock.unlock();
      expired.clear();
      lock.lock();
      continue;
    }
    if (next == Clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, next);
    }
  }
}

BodySlots& bodySlots() {
  static BodySlots slots;
  return slots;
}

}  // namespace lumeno
