#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumeno {
namespace {

using Clock = std::chrono::steady_clock;

// Collects outcomes by call number and waits until the expected number arrived.
class Outcomes {
 public:
  Dispatcher::Done slot(int id) {
    return [this, id](bool ok, std::string payload) {
      std::lock_guard lock(mu_);
      ++calls_[id];
      results_[id] = {ok, std::move(payload)};
      changed_.notify_all();
    };
  }
  // Generous: only a hang or a lost call runs into it.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return results_.size() >= count; });
  }
  std::pair<bool, std::string> at(int id) {
    std::lock_guard lock(mu_);
    return results_.at(id);
  }
  std::size_t size() {
    std::lock_guard lock(mu_);
    return results_.size();
  }
  // Every call settled exactly once.
  bool eachOnce() {
    std::lock_guard lock(mu_);
    for (const auto& [id, n] : calls_) {
      if (n != 1) return false;
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::map<int, std::pair<bool, std::string>> results_;
  std::map<int, int> calls_;
};

// Holds slow calls until opened.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mu_);
    ++waiting_;
    arrived_.notify_all();
    open_.wait(lock, [this] { return opened_; });
  }
  void open() {
    std::lock_guard lock(mu_);
    opened_ = true;
    open_.notify_all();
  }
  bool waitForWaiting(int count) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable open_, arrived_;
  bool opened_ = false;
  int waiting_ = 0;
};

std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

std::string args(std::int64_t n) { return "[" + std::to_string(n) + "]"; }

TEST(Dispatcher, QuickCallsAnswerWhileSlowCallsWait) {
  Gate gate;
  MethodTable table;
  table.bind("Next", Lane::Quick, [](std::int64_t n) { return n + 1; });
  table.bind("Wait", Lane::Waiting, [&gate](std::int64_t n) {
    gate.pass();
    return n;
  });
  DispatcherOptions options;
  options.quickThreads = 4;
  options.waitingThreads = 32;
  Dispatcher dispatcher(table, options);
  Outcomes outcomes;

  for (int i = 0; i < 100; ++i) dispatcher.call("Wait", args(i), outcomes.slot(i));
  ASSERT_TRUE(gate.waitForWaiting(32));
  // Quick calls from several page-side threads at once.
  std::vector<std::thread> senders;
  senders.reserve(5);
  for (int s = 0; s < 5; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < 100; ++i) {
        int id = 1000 + s * 100 + i;
        dispatcher.call("Next", args(id), outcomes.slot(id));
      }
    });
  }
  for (auto& sender : senders) sender.join();

  std::promise<std::pair<bool, std::string>> answered;
  auto start = Clock::now();
  dispatcher.call("Next", args(41), [&](bool ok, std::string payload) {
    answered.set_value({ok, std::move(payload)});
  });
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready)
      << "a quick call waited behind the slow ones";
  auto latency = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("quick call latency with 100 slow and 500 quick calls in flight: %.3f ms\n", latency);
  EXPECT_EQ(answer.get(), std::make_pair(true, std::string("42")));

  ASSERT_TRUE(outcomes.waitFor(500));  // every quick one; the slow ones still wait
  gate.open();
  ASSERT_TRUE(outcomes.waitFor(600));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(outcomes.at(i), std::make_pair(true, std::to_string(i)));
  for (int id = 1000; id < 1500; ++id) {
    EXPECT_EQ(outcomes.at(id), std::make_pair(true, std::to_string(id + 1)));
  }
  EXPECT_TRUE(outcomes.eachOnce());
}

TEST(Dispatcher, ThousandsOfSlowCallsSettleOnBoundedThreads) {
  std::mutex mu;
  std::size_t peak = 0;
  MethodTable table;
  table.bind("Slow", Lane::Waiting, [&](std::int64_t n) {
    std::size_t now = threadCount();
    {
      std::lock_guard lock(mu);
      peak = std::max(peak, now);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return n;
  });
  DispatcherOptions options;
  options.quickThreads = 4;
  options.waitingThreads = 16;
  const std::size_t before = threadCount();
  Outcomes outcomes;
  {
    Dispatcher dispatcher(table, options);
    for (int i = 0; i < 4000; ++i) dispatcher.call("Slow", args(i), outcomes.slot(i));
    ASSERT_TRUE(outcomes.waitFor(4000));
  }
  std::printf("threads: %zu before, %zu at peak during 4000 slow calls\n", before, peak);
  EXPECT_LE(peak, before + options.waitingThreads);
  for (int i = 0; i < 4000; ++i) EXPECT_EQ(outcomes.at(i), std::make_pair(true, std::to_string(i)));
  EXPECT_TRUE(outcomes.eachOnce());
  EXPECT_EQ(threadCount(), before) << "the workers end with the dispatcher";
}

TEST(Dispatcher, ClosingCancelsWaitsRefusesQueuedAndNewCallsThenWaitsForRunningOnes) {
  Gate gate;
  MethodTable table;
  table.bind("Wait", Lane::Waiting, [&gate](std::int64_t n) {
    gate.pass();
    return n;
  });
  table.bind("Next", Lane::Quick, [](std::int64_t n) { return n + 1; });
  // The service's own cancel hook, as sign-in has one.
  table.onClose([&gate] { gate.open(); });
  DispatcherOptions options;
  options.waitingThreads = 2;
  Dispatcher dispatcher(table, options);
  Outcomes outcomes;
  for (int i = 0; i < 5; ++i) dispatcher.call("Wait", args(i), outcomes.slot(i));
  ASSERT_TRUE(gate.waitForWaiting(2));

  dispatcher.close();
  dispatcher.call("Next", args(7), outcomes.slot(7));
  EXPECT_EQ(outcomes.at(7), std::make_pair(false, std::string("the application is closing")));
  dispatcher.join();

  ASSERT_EQ(outcomes.size(), 6u);
  int finished = 0, refused = 0;
  for (int i = 0; i < 5; ++i) {
    auto [ok, payload] = outcomes.at(i);
    if (ok) {
      EXPECT_EQ(payload, std::to_string(i));
      ++finished;
    } else {
      EXPECT_EQ(payload, "the application is closing");
      ++refused;
    }
  }
  EXPECT_EQ(finished, 2) << "the two running calls end with their result";
  EXPECT_EQ(refused, 3) << "the queued calls are refused";
  EXPECT_TRUE(outcomes.eachOnce());
}

TEST(Dispatcher, RejectsWithThePageTexts) {
  MethodTable table;
  table.bind("Fail", Lane::Quick, [] { throw MethodError("bad iv length 15"); });
  table.bind("Fault", Lane::Quick, []() -> int { throw std::logic_error("broken invariant"); });
  table.bind("Text", Lane::Quick,
             [](const std::string& a, std::int64_t b) { return a + std::to_string(b); });
  std::vector<std::string> faults;
  std::mutex faultMu;
  DispatcherOptions options;
  options.limits.maxBytes = 64;
  options.fault = [&](const std::string& line) {
    std::lock_guard lock(faultMu);
    faults.push_back(line);
  };
  Dispatcher dispatcher(table, options);
  struct Case {
    std::string method, args;
    bool ok;
    std::string payload;
  } cases[] = {
      {"Text", R"(["a",1])", true, R"("a1")"},
      {"Fail", "[]", false, "bad iv length 15"},
      {"Fault", "[]", false, "broken invariant"},
      {"Missing", "[]", false, "unknown method Missing"},
      {"Text", R"(["a"])", false, "Text: argument 2 must be an integer"},
      {"Text", R"([1,1])", false, "Text: argument 1 must be a string"},
      {"Text", R"(["a",1,2])", false, "Text: takes at most 2 arguments"},
      {"Text", R"({"a":1})", false, "invalid arguments"},
      {"Text", R"(["a",)", false, "invalid arguments"},
      {"Text", "[" + std::string(100, ' ') + "]", false, "arguments too large"},
      {"Text", std::string(40, '[') + std::string(40, ']'), false, "arguments too large"},
      {"Text", std::string(30, '[') + std::string(30, ']'), false,
       "Text: argument 1 must be a string"},
  };
  Outcomes outcomes;
  int id = 0;
  for (const auto& c : cases) dispatcher.call(c.method, c.args, outcomes.slot(id++));
  ASSERT_TRUE(outcomes.waitFor(std::size(cases)));
  id = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(outcomes.at(id++), std::make_pair(c.ok, c.payload)) << c.method << " " << c.args;
  }
  dispatcher.join();
  EXPECT_EQ(faults, std::vector<std::string>{"Fault failed unexpectedly: broken invariant"});
}

}  // namespace
}  // namespace lumeno
