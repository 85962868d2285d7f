// An unbounded FIFO channel between threads, with disconnect semantics: a send fails once the
// receiver is gone, and a receive reports the end once every sender is gone and nothing is
// left. Senders may be copied (each copy counts); the receiver is unique.
//
// Dropping the receiver drops the messages still queued. No lock is held while a message is
// destroyed or while a waiting receiver sleeps.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrin {

namespace channel_detail {

template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T> class Sender;
template <typename T> class Receiver;
template <typename T> std::pair<Sender<T>, Receiver<T>> make_channel();

template <typename T>
class Sender {
 public:
  Sender() = default;  // connected to nothing: every send fails
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the message; false (and the message is dropped) when the receiver is gone.
  bool send(T message) {
    if (!state_) return false;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(message));
    }
    state_->ready.notify_one();
    return true;
  }

  // True while a receiver can still take messages.
  bool connected() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();

  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

enum class TryRecv : unsigned char { Message, Empty, Disconnected };

template <typename T>
class Receiver {
 public:
  Receiver() = default;  // connected to nothing: reports the end at once
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Waits without a time limit for the next message; none once every sender is gone and the
  // queue is empty.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ready.wait(lock, [this] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    T message = std::move(state_->queue.front());
    state_->queue.pop_front();
    return message;
  }

  // Takes the next message without waiting. Queued messages are still delivered after the
  // last sender is gone; Disconnected comes only when nothing is left.
  TryRecv try_recv(std::optional<T>& out) {
    out.reset();
    if (!state_) return TryRecv::Disconnected;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->queue.empty()) {
      out.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
      return TryRecv::Message;
    }
    return state_->senders == 0 ? TryRecv::Disconnected : TryRecv::Empty;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();

  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
    // `dropped` is destroyed here, outside the lock: a message may own a sender of this or
    // another channel.
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tavrin
