// Channels between the client's threads, and named threads.

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/src/util/channel.hpp"
#include "client/src/util/thread.hpp"

namespace channel_test {
namespace {

namespace ch = client::util::channel;
using ch::Status;
using std::chrono::steady_clock;

// Two threads each send 5000 pairs (producer, index); however the two streams interleave, each
// producer's indexes must arrive as 0, 1, 2 and so on.
TEST(Channel, TwoProducersItemsArriveInEachProducersOrder) {
  auto [tx, rx] = ch::channel<std::pair<int, int>>();
  constexpr int N = 5000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    // Copying tx into each lambda joins the queue as another sender, so the channel stays open
    // until both producers' copies are gone.
    producers.emplace_back([p, tx = tx] {
      for (int i = 0; i < N; ++i) tx.send({p, i});
    });
  }
  { auto gone = std::move(tx); }  // only the producers' copies are left
  // next[p] is the index expected next from producer p; after the loop both must equal N.
  std::array<int, 2> next{0, 0};
  for (;;) {
    auto r = rx.recv();
    // Closed comes only once every sender has left and the queue is empty, so this is the loop's
    // one exit.
    if (r.status == Status::closed) break;
    ASSERT_EQ(r.status, Status::ok);
    auto [p, i] = *r.value;
    ASSERT_EQ(i, next[static_cast<std::size_t>(p)]) << "producer " << p;
    ++next[static_cast<std::size_t>(p)];
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(next[0], N);
  EXPECT_EQ(next[1], N);
}

TEST(Channel, ClosedOnlyAfterTheQueueIsDrained) {
  auto [tx, rx] = ch::channel<std::string>();
  // Nothing queued while a sender is alive gives empty, not closed.
  EXPECT_EQ(rx.try_recv().status, Status::empty);
  tx.send("a");
  tx.send("b");
  { auto gone = std::move(tx); }
  // The last sender left with two items still queued; both still come out, in order.
  EXPECT_EQ(*rx.try_recv().value, "a");
  EXPECT_EQ(*rx.recv().value, "b");
  EXPECT_EQ(rx.try_recv().status, Status::closed);
  EXPECT_EQ(rx.recv().status, Status::closed);
  // The wait predicate already holds because senders is zero, so wait_until returns at once.
  EXPECT_EQ(rx.recv_for(std::chrono::hours(1)).status, Status::closed);  // at once, not after an hour
}

TEST(Channel, ABlockedReceiverWakesForAValueAndForTheLastSenderLeaving) {
  auto [tx, rx] = ch::channel<int>();
  std::thread t([tx = std::move(tx)]() mutable {
    tx.send(7);
    // Moving tx into a local makes it leave when the body returns, and that leave's notify_all
    // wakes the second recv below.
    auto gone = std::move(tx);
  });
  EXPECT_EQ(*rx.recv().value, 7);
  EXPECT_EQ(rx.recv().status, Status::closed);
  t.join();
}

TEST(Channel, DeadlineReceiveReturnsAtItsDeadline) {
  auto [tx, rx] = ch::channel<int>();
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(20);
  const auto r = rx.recv_until(deadline);
  EXPECT_EQ(r.status, Status::timeout);
  // A predicated wait_until gives false only once the deadline has passed.
  EXPECT_GE(steady_clock::now(), deadline);
  // A deadline already past still hands over what is queued.
  tx.send(3);
  // The predicate is checked before any waiting, so a queued item is taken even with the deadline
  // a second behind.
  EXPECT_EQ(*rx.recv_until(steady_clock::now() - std::chrono::seconds(1)).value, 3);
}

TEST(Channel, SendAfterTheReceiverIsGoneIsDroppedQuietly) {
  auto [tx, rx] = ch::channel<std::vector<int>>();
  tx.send({1, 2});
  { auto gone = std::move(rx); }
  // The receiver's leave cleared its flag and dropped the queued {1, 2}, so this send queues
  // nothing and returns false.
  EXPECT_FALSE(tx.send({3}));
}

TEST(SlotChannel, HoldsOneValue) {
  auto [tx, rx] = ch::slot_channel<int>();
  EXPECT_EQ(rx.try_recv().status, Status::empty);
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(5)).status, Status::timeout);
  EXPECT_TRUE(tx.send(1));
  // filled is already set, so the second value is refused while the first is still untaken.
  EXPECT_FALSE(tx.send(2));
  EXPECT_EQ(*rx.recv_for(std::chrono::seconds(1)).value, 1);
  // take emptied value but filled stays true, so any later send is refused and try_recv reports
  // closed.
  EXPECT_FALSE(tx.send(3));  // taken: the slot does not fill again
  EXPECT_EQ(rx.try_recv().status, Status::closed);
}

TEST(SlotChannel, TimedReceiveTakesAValueSentFromAnotherThreadOrSeesItsSenderGo) {
  {
    auto [tx, rx] = ch::slot_channel<std::string>();
    std::thread t([tx = std::move(tx)] { tx.send("report"); });
    EXPECT_EQ(*rx.recv_for(std::chrono::seconds(30)).value, "report");
    t.join();
  }
  {
    auto [tx, rx] = ch::slot_channel<std::string>();
    std::thread t([tx = std::move(tx)] {});
    // The body ends without sending; the sender's destructor clears its flag and notifies, so the
    // wait ends with closed long before 30 seconds.
    EXPECT_EQ(rx.recv_for(std::chrono::seconds(30)).status, Status::closed);
    t.join();
  }
  {
    // Nobody waits any more: the answer is dropped, not an error.
    auto [tx, rx] = ch::slot_channel<int>();
    { auto gone = std::move(rx); }
    // Nothing in SlotReceiver marks the slot when it is destroyed, so send fills it and returns
    // true.
    EXPECT_TRUE(tx.send(1));
  }
}

std::string own_thread_name() {
  std::array<char, 32> buf{};
  pthread_getname_np(pthread_self(), buf.data(), buf.size());
  return buf.data();
}

TEST(SpawnNamed, TheThreadCarriesItsNameFromItsFirstStatement) {
  // The last name is 22 bytes; spawn_named cuts it to MAX_NAME, 15, before naming the thread.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"corvanth-sim", "corvanth-sim"},
      {"corvanth-save", "corvanth-save"},
      {"corvanth-ws", "corvanth-ws"},
      {"corvanth-much-too-long", "corvanth-much-t"},  // cut to 15 bytes
  };
  for (const auto& [asked, kept] : cases) {
    std::string seen;
    auto t = client::util::thread::spawn_named(asked, [&] { seen = own_thread_name(); });
    ASSERT_TRUE(t.has_value());
    t->join();
    EXPECT_EQ(seen, kept);
  }
}

TEST(SpawnNamed, AnEscapingExceptionEndsOnlyItsThreadAndTheCountFollowsTheBodies) {
  namespace th = client::util::thread;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  // The body blocks on started, so the counts below are read while it is surely still running.
  auto t = th::spawn_named("corvanth-test", [started] {
    started.wait();
    throw std::runtime_error("broken");
  });
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(th::live_threads("corvanth-test"), 1);
  EXPECT_GE(th::live_threads(), 1);
  go.set_value();
  t->join();  // still here: the exception did not end the process
  // The wrapper caught and reported the exception, then lowered the count; join orders that before
  // this read.
  EXPECT_EQ(th::live_threads("corvanth-test"), 0);
  // A detached thread counts until its body returns, even by an exception.
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  ASSERT_TRUE(th::spawn_detached("corvanth-test", [&done] {
    done.set_value();
    throw 7;
  }));
  finished.wait();
  // The count drops only after the body throws, which follows set_value, so the test polls for up
  // to about two seconds.
  for (int i = 0; i < 2000 && th::live_threads("corvanth-test") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(th::live_threads("corvanth-test"), 0);
}

}  // namespace
}  // namespace channel_test
