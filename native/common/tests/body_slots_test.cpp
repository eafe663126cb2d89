/*
 * Exercises a store that hands out an id for a body and gives the body back once for that id. The
 * tests follow the store's count and byte totals as bodies leave by being taken, by expiring or by
 * a clear. The last test writes and reads from many threads to show that ids stay distinct and
 * bodies are not swapped.
 */
#include "common/body_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace lumeno {
namespace {

using namespace std::chrono_literals;

// Waits on the condition, not on a fixed time.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  // The steady clock keeps the limit independent of changes to the wall clock.
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // One more check after the limit, so a condition that came true during the last sleep still
  // counts.
  return pred();
}

TEST(BodySlots, ABodyIsReadOnceAndFreedWhenRead) {
  BodySlots slots;
  std::string body(3 << 20, '\x7f');
  std::string id = slots.put(body);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(slots.stats().count, 1u);
  EXPECT_EQ(slots.stats().bytes, body.size());

  auto first = slots.take(id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, body);
  // A spent id, an empty id and a well-formed id made up here must all come back empty, without an
  // exception.
  EXPECT_FALSE(slots.take(id).has_value());
  EXPECT_FALSE(slots.take("").has_value());
  EXPECT_FALSE(slots.take(std::string(32, '0')).has_value());
  EXPECT_EQ(slots.stats().count, 0u);
  EXPECT_EQ(slots.stats().bytes, 0u);
}

TEST(BodySlots, AnUnreadBodyExpiresAndIsFreedWithoutAnotherCall) {
  // The short lifetime keeps the test quick, while the poll below waits up to 5 s so that a slow
  // machine does not fail it.
  BodySlots slots(50ms);
  std::string id = slots.put(std::string(1 << 20, 'a'));
  // Freed by the sweeper on its own: nothing else touches the slots meanwhile.
  EXPECT_TRUE(eventually([&] { return slots.stats().bytes == 0; }));
  EXPECT_EQ(slots.stats().count, 0u);
  EXPECT_FALSE(slots.take(id).has_value());
}

TEST(BodySlots, ClearDropsEveryPendingBody) {
  BodySlots slots;
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(slots.put(std::string(1000, 'x')));
  EXPECT_EQ(slots.stats().bytes, 5000u);
  slots.clear();
  EXPECT_EQ(slots.stats().count, 0u);
  EXPECT_EQ(slots.stats().bytes, 0u);
  for (const auto& id : ids) EXPECT_FALSE(slots.take(id).has_value());
  // Still usable after a clear.
  std::string later = slots.put("y");
  EXPECT_EQ(slots.take(later), "y");
}

TEST(BodySlots, ManyWritersAndReadersAtOnceEachGetTheirOwnBody) {
  BodySlots slots;
  constexpr int kThreads = 20;
  // Sized before the threads start: a thread writes its own element only, so no lock is needed and
  // nothing reallocates meanwhile.
  std::vector<std::string> ids(kThreads);
  std::vector<std::optional<std::string>> read(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Bodies differ by letter, from 'a' for thread 0 to 't' for thread 19, so a swapped body
      // shows in its first character.
      ids[i] = slots.put(std::string(256 << 10, static_cast<char>('a' + i)));
      read[i] = slots.take(ids[i]);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(read[i].has_value()) << i;
    EXPECT_EQ(read[i]->size(), 256u << 10);
    EXPECT_EQ(read[i]->front(), static_cast<char>('a' + i));
  }
  EXPECT_EQ(slots.stats().bytes, 0u);
}

}  // namespace
}  // namespace lumeno
