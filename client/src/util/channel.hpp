#pragma once
// Hand-over between the client's threads.
//
// `channel<T>()` gives an unbounded multi-producer channel: any number of
// copies of the sender, one receiver. Items from one sender arrive in the
// order it sent them. When the last sender is gone, the receiver still gets
// what is queued and then sees the channel closed. A send after the receiver
// is gone is dropped quietly (the sender learns it from the result).
//
// `slot_channel<T>()` gives a channel with room for one value: the first
// send fills it, later sends are refused; the receiver waits for it with a
// deadline. A worker whose answer nobody waits for any more just drops it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace client::util::channel {

using Deadline = std::chrono::steady_clock::time_point;

enum class Status : std::uint8_t {
  ok,       // a value was received
  empty,    // nothing queued yet (a non-blocking receive)
  timeout,  // nothing arrived before the deadline
  closed,   // every sender is gone and nothing is left
};

template <class T>
struct Received {
  Status status = Status::empty;
  std::optional<T> value{};
  explicit operator bool() const { return status == Status::ok; }
};

namespace detail {

template <class T>
struct Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& o) : q_(o.q_) { join(); }
  Sender(Sender&& o) noexcept : q_(std::move(o.q_)) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) {
      leave();
      q_ = o.q_;
      join();
    }
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      leave();
      q_ = std::move(o.q_);
    }
    return *this;
  }
  ~Sender() { leave(); }

  // False when the receiver is gone (the value is dropped) or this sender was
  // moved from.
  bool send(T value) const {
    if (!q_) return false;
    {
      std::lock_guard lock(q_->mutex);
      if (!q_->receiver) return false;
      q_->items.push_back(std::move(value));
    }
    q_->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::Queue<T>> q) : q_(std::move(q)) {}

  void join() {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    ++q_->senders;
  }
  void leave() {
    if (!q_) return;
    bool last = false;
    {
      std::lock_guard lock(q_->mutex);
      last = --q_->senders == 0;
    }
    if (last) q_->ready.notify_all();
    q_.reset();
  }

  std::shared_ptr<detail::Queue<T>> q_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      leave();
      q_ = std::move(o.q_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { leave(); }

  // What is queued now, or empty (closed once drained and every sender is gone).
  Received<T> try_recv() {
    std::unique_lock lock(q_->mutex);
    return take(lock);
  }
  // Waits until a value arrives or the channel closes.
  Received<T> recv() {
    std::unique_lock lock(q_->mutex);
    q_->ready.wait(lock, [&] { return !q_->items.empty() || q_->senders == 0; });
    return take(lock);
  }
  // Waits at most until `deadline` on the monotonic clock.
  Received<T> recv_until(Deadline deadline) {
    std::unique_lock lock(q_->mutex);
    if (!q_->ready.wait_until(lock, deadline, [&] { return !q_->items.empty() || q_->senders == 0; }))
      return {Status::timeout, std::nullopt};
    return take(lock);
  }
  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> wait) {
    return recv_until(std::chrono::steady_clock::now() + wait);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::Queue<T>> q) : q_(std::move(q)) {}

  Received<T> take(std::unique_lock<std::mutex>&) {
    if (q_->items.empty()) return {q_->senders == 0 ? Status::closed : Status::empty, std::nullopt};
    Received<T> r{Status::ok, std::move(q_->items.front())};
    q_->items.pop_front();
    return r;
  }
  void leave() {
    if (!q_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(q_->mutex);
      q_->receiver = false;
      dropped.swap(q_->items);
    }
    q_.reset();
    // `dropped` is destroyed outside the lock: an item's destructor may send.
  }

  std::shared_ptr<detail::Queue<T>> q_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto q = std::make_shared<detail::Queue<T>>();
  return {Sender<T>(q), Receiver<T>(q)};
}

// ---------------------------------------------------------------- one slot

namespace detail {

template <class T>
struct Slot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool filled = false;  // a value was sent: the slot takes no other
  bool sender = true;
};

}  // namespace detail

template <class T>
class SlotReceiver;

template <class T>
class SlotSender {
 public:
  SlotSender(SlotSender&& o) noexcept = default;
  SlotSender& operator=(SlotSender&& o) noexcept {
    if (this != &o) {
      leave();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  SlotSender(const SlotSender&) = delete;
  SlotSender& operator=(const SlotSender&) = delete;
  ~SlotSender() { leave(); }

  // False when the slot already holds a value (this one is dropped).
  bool send(T value) const {
    if (!s_) return false;
    {
      std::lock_guard lock(s_->mutex);
      if (s_->filled) return false;
      s_->filled = true;
      s_->value.emplace(std::move(value));
    }
    s_->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<SlotSender<U>, SlotReceiver<U>> slot_channel();
  explicit SlotSender(std::shared_ptr<detail::Slot<T>> s) : s_(std::move(s)) {}
  void leave() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      s_->sender = false;
    }
    s_->ready.notify_all();
    s_.reset();
  }

  std::shared_ptr<detail::Slot<T>> s_;
};

template <class T>
class SlotReceiver {
 public:
  SlotReceiver(SlotReceiver&&) noexcept = default;
  SlotReceiver& operator=(SlotReceiver&&) noexcept = default;
  SlotReceiver(const SlotReceiver&) = delete;
  SlotReceiver& operator=(const SlotReceiver&) = delete;

  Received<T> try_recv() {
    std::unique_lock lock(s_->mutex);
    return take();
  }
  // Waits at most until `deadline` on the monotonic clock; closed when the
  // sender went away without sending.
  Received<T> recv_until(Deadline deadline) {
    std::unique_lock lock(s_->mutex);
    if (!s_->ready.wait_until(lock, deadline, [&] { return s_->filled || !s_->sender; }))
      return {Status::timeout, std::nullopt};
    return take();
  }
  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> wait) {
    return recv_until(std::chrono::steady_clock::now() + wait);
  }

 private:
  template <class U>
  friend std::pair<SlotSender<U>, SlotReceiver<U>> slot_channel();
  explicit SlotReceiver(std::shared_ptr<detail::Slot<T>> s) : s_(std::move(s)) {}
  // Called with the lock held. A slot holds one value over its whole life:
  // once it was sent, nothing more comes.
  Received<T> take() {
    if (s_->value) return {Status::ok, std::exchange(s_->value, std::optional<T>{})};
    return {s_->sender && !s_->filled ? Status::empty : Status::closed, std::nullopt};
  }

  std::shared_ptr<detail::Slot<T>> s_;
};

template <class T>
std::pair<SlotSender<T>, SlotReceiver<T>> slot_channel() {
  auto s = std::make_shared<detail::Slot<T>>();
  return {SlotSender<T>(s), SlotReceiver<T>(s)};
}

}  // namespace client::util::channel
