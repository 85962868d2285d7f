/*
 * Offers a PNG picture to other Wayland programs and reads the picture or text they offer, over an
 * event queue of its own on a display connection the caller keeps. Opening binds the seat and the
 * data device manager with blocking round trips; after that one thread alone dispatches the queue,
 * so the listeners run there. Copies and reads from other threads meet it in the offers, the
 * selection, the sources and the input serial, all under one mutex. A read first has that thread
 * make a round trip, then takes the bytes from a pipe with the mutex free, because the owner may
 * be this same object, whose thread needs the mutex to answer.
 */
#include "platform/wayland_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wayland_queue.h"

namespace tavrin::platform {
namespace {

using Clock = std::chrono::steady_clock;
// How long a read waits for the owner's next piece, and a write for the reader's.
constexpr int kPieceWaitMs = 1000;
// Passed to libwayland through data(), which works only because the view covers a whole literal
// and so ends in a zero byte.
constexpr std::string_view kPng = "image/png";
// The text types asked for, best first.
constexpr std::string_view kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

class WaylandClipboard;

// Writes all of `bytes` to the reader's pipe, giving up when the reader stalls or has gone.
void write_to_reader(int fd, const std::string& bytes) {
  // On a blocking pipe, a write larger than the free space would sleep past the poll's limit,
  // holding up the clipboard thread and the join in the destructor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;  // EPIPE: the reader closed its end
    // Reached when the pipe is full. The wait starts anew for each piece, so a slow reader may
    // take more than a second in all, but one that takes nothing for a second loses the rest.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kPieceWaitMs) <= 0) break;
  }
  close(fd);
}

class WaylandClipboard final : public SystemClipboard {
 public:
  ~WaylandClipboard() override {
    // The thread is joined before anything is destroyed, since its listeners use these proxies and
    // maps. It sleeps in poll without a timeout, so the flag alone would go unseen; the byte wakes
    // it.
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (auto& [offer, _] : offers_) wl_data_offer_destroy(offer);
    for (auto& [source, _] : sources_) wl_data_source_destroy(source);
    for (auto& [sync, _] : catch_ups_) wl_callback_destroy(sync);
    if (device_) wl_data_device_destroy(device_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (pointer_) wl_pointer_destroy(pointer_);
    if (manager_) wl_data_device_manager_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    // The proxies above are attached to this queue and go before it. The flush then sends their
    // destroy requests, as the connection itself is not closed here.
    close_wayland_queue(q_);
    if (q_display_) wl_display_flush(q_display_);
    for (int fd : wake_) if (fd >= 0) close(fd);
  }

  // Runs on the caller's thread, which dispatches the queue itself until the thread starts as the
  // last step. After an error the destructor releases what was made so far, hence its checks for
  // null and -1.
  Result<bool, std::string> open(wl_display* display) {
    q_display_ = display;
    q_ = open_wayland_queue(display);
    wl_registry_add_listener(q_.registry, &kRegistryListener, this);
    if (wl_display_roundtrip_queue(display, q_.queue) < 0) return make_error(std::string("connection broke"));
    if (seat_ == nullptr) return make_error(std::string("no wl_seat"));
    if (manager_ == nullptr) return make_error(std::string("no wl_data_device_manager"));
    device_ = wl_data_device_manager_get_data_device(manager_, seat_);
    wl_data_device_add_listener(device_, &kDeviceListener, this);
    // The seat's capabilities make our keyboard and pointer, whose focus brings the first
    // serial; the device brings the present selection. A copy may follow at once.
    for (int i = 0; i < 2; ++i) {
      if (wl_display_roundtrip_queue(display, q_.queue) < 0) return make_error(std::string("connection broke"));
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) return make_error(std::string("no pipe: ") + std::strerror(errno));
    thread_ = std::thread([this] { serve_loop(); });
    return true;
  }

  // Only announces the picture; the bytes leave later, in on_send, each time a program asks for
  // them.
  Status<std::string> set_png(std::string png) override {
    if (png.empty()) return make_error(std::string("empty picture"));
    // Held until the source is in the map and the selection is set, so on_send and on_cancelled
    // cannot run their lookups on a half-registered source.
    std::lock_guard lock(mutex_);
    if (serial_ == 0) return make_error(std::string("no input event yet to set the selection with"));
    wl_data_source* source = wl_data_device_manager_create_data_source(manager_);
    wl_data_source_add_listener(source, &kSourceListener, this);
    wl_data_source_offer(source, kPng.data());
    sources_[source] = std::make_shared<const std::string>(std::move(png));
    // The source we offered before is cancelled by the compositor and dropped then.
    wl_data_device_set_selection(device_, source, serial_);
    // EAGAIN means the socket is full, not broken: the requests stay buffered and go out with a
    // later flush.
    if (wl_display_flush(q_display_) < 0 && errno != EAGAIN) return make_error(std::string("connection broke"));
    return Unit{};
  }

  // Gives nothing when there is no selection, no wanted type, a failed pipe or read, a stalled
  // owner, or more than `byte_cap` bytes. An owner that closes the pipe without writing gives an
  // empty string.
  std::optional<std::string> get(ClipboardKind kind, uint64_t byte_cap) override {
    catch_up();
    int fds[2];
    {
      // The type is chosen and the request made under one lock, because on_selection may destroy
      // this offer on the other thread as soon as the lock is free.
      std::lock_guard lock(mutex_);
      if (selection_ == nullptr) return std::nullopt;
      const std::vector<std::string>& types = offers_[selection_];
      auto has = [&](std::string_view t) {
        for (const std::string& s : types) if (s == t) return true;
        return false;
      };
      std::string_view type;
      if (kind == ClipboardKind::Png) {
        if (has(kPng)) type = kPng;
      } else {
        // The order of our list decides, not the owner's: an offer of text/plain followed by
        // UTF8_STRING is read as UTF8_STRING.
        for (std::string_view t : kTextTypes) {
          if (has(t)) {
            type = t;
            break;
          }
        }
      }
      if (type.empty() || pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
      wl_data_offer_receive(selection_, std::string(type).c_str(), fds[1]);
    }
    // libwayland sends a duplicate of the descriptor. Our own write end must be closed, or the
    // read would never see the end of the data after the owner closes its copy.
    close(fds[1]);
    wl_display_flush(q_display_);
    std::optional<std::string> out = read_capped(fds[0], byte_cap);
    close(fds[0]);
    return out;
  }

 private:
  // A selection that another program took just before the input that asks for it (a paste
  // right after the copy, or the focus that brings both) must be known to the read: our thread
  // makes a round trip on its queue, whose answer comes after every event sent before it, and
  // the read waits for it (at most a piece's wait, then it takes what is known).
  void catch_up() {
    std::unique_lock lock(mutex_);
    // The count is raised before the byte is written, so the woken thread is sure to find the new
    // request.
    const uint64_t token = ++catch_up_asked_;
    lock.unlock();
    (void)!write(wake_[1], "c", 1);
    lock.lock();
    // The wait releases the mutex, which the thread needs both to send the round trip and to
    // record its answer.
    caught_up_.wait_for(lock, std::chrono::milliseconds(kPieceWaitMs),
                        [&] { return catch_up_done_ >= token || stop_; });
  }
  // On our thread, the only one that dispatches our queue, so the answer cannot come before
  // its listener is set.
  void start_catch_up(wl_display* d) {
    std::lock_guard lock(mutex_);
    // The thread also wakes for ordinary events. One round trip serves every request counted so
    // far: with 4 sent and reads 5 and 6 waiting, a single sync carries 6 and releases both.
    if (catch_up_asked_ == catch_up_sent_) return;
    catch_up_sent_ = catch_up_asked_;
    // The callback inherits its queue from the proxy that creates it. Setting the queue on a
    // wrapper puts the answer on ours from the start and leaves the shared display object's own
    // queue alone.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(d));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), q_.queue);
    wl_callback* sync = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    catch_ups_[sync] = catch_up_sent_;
    wl_callback_add_listener(sync, &kSyncListener, this);
  }
  static void on_sync_done(void* data, wl_callback* sync, uint32_t) {
    auto* c = static_cast<WaylandClipboard*>(data);
    {
      std::lock_guard lock(c->mutex_);
      // The answered count only grows, so a read whose token has been reached stays released.
      c->catch_up_done_ = std::max(c->catch_up_done_, c->catch_ups_[sync]);
      c->catch_ups_.erase(sync);
    }
    wl_callback_destroy(sync);
    c->caught_up_.notify_all();
  }

  // Reads until the owner closes its end. The time limit applies to each piece, not to the whole
  // transfer.
  static std::optional<std::string> read_capped(int fd, uint64_t byte_cap) {
    std::string out;
    char buf[65536];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, kPieceWaitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;  // the owner never answered
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return out;
      // Too much data gives nothing rather than a cut-off result: with a cap of 100000, a piece of
      // 65536 is kept, and a next one of 40000 would make 105536 and ends the read.
      if (out.size() + static_cast<uint64_t>(n) > byte_cap) return std::nullopt;
      out.append(buf, static_cast<size_t>(n));
    }
  }

  void serve_loop() {
    pthread_setname_np(pthread_self(), "clipboard");
    // A reader that closes its pipe early must not end the program.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    wl_display* d = q_display_;
    while (!stop_) {
      // Preparing fails while the queue still holds undispatched events; they are handled first,
      // as sleeping in poll would leave them waiting.
      while (wl_display_prepare_read_queue(d, q_.queue) != 0) {
        if (wl_display_dispatch_queue_pending(d, q_.queue) < 0) return;
      }
      wl_display_flush(d);
      pollfd p[2] = {{wl_display_get_fd(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 2, -1) > 0 && (p[0].revents & POLLIN) != 0) {
        // Reading sorts the events into the queues they belong to; those of other queues are left
        // for whoever dispatches them.
        if (wl_display_read_events(d) < 0) return;
      } else {
        // Every prepared read must end in a read or a cancel, or other threads reading the same
        // connection would wait for this one.
        wl_display_cancel_read(d);
      }
      if ((p[0].revents & (POLLERR | POLLHUP)) != 0) return;
      if ((p[1].revents & POLLIN) != 0) {
        char drained[64];
        (void)!read(wake_[0], drained, sizeof drained);
      }
      if (wl_display_dispatch_queue_pending(d, q_.queue) < 0) return;
      // This only buffers the sync request; the flush at the top of the next round sends it before
      // the thread sleeps.
      start_catch_up(d);
      timespec none{0, 0};
      // A write to a closed pipe leaves the blocked SIGPIPE pending on this thread. It is taken
      // off here, with a zero timeout so that the loop does not wait when there is none.
      while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {}
    }
  }

  // Registry, seat, input serials.
  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* c = static_cast<WaylandClipboard*>(data);
    const std::string_view i(interface);
    // The first seat and manager are kept and later ones ignored. Both are set before the thread
    // starts, so they can be used without the lock.
    if (i == "wl_seat" && c->seat_ == nullptr) {
      c->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
      wl_seat_add_listener(c->seat_, &kSeatListener, c);
    } else if (i == "wl_data_device_manager" && c->manager_ == nullptr) {
      c->manager_ =
          static_cast<wl_data_device_manager*>(wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
    }
  }
  static void on_global_remove(void*, wl_registry*, uint32_t) {}
  static void on_capabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::lock_guard lock(c->mutex_);
    // Capabilities can be announced repeatedly; the null check keeps a second announcement from
    // making a second keyboard.
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && c->keyboard_ == nullptr) {
      c->keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(c->keyboard_, &kKeyboardListener, c);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && c->pointer_ == nullptr) {
      c->pointer_ = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(c->pointer_, &kPointerListener, c);
    }
  }
  // A selection must be set with the serial of an input event, so the focus, key and button
  // handlers leave theirs here for set_png. Zero stands for none yet.
  void heard(uint32_t serial) {
    std::lock_guard lock(mutex_);
    serial_ = serial;
  }
  // The received descriptor is ours to close even though the keymap is not used.
  static void on_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
  static void on_key_enter(void* d, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) {
    static_cast<WaylandClipboard*>(d)->heard(serial);
  }
  static void on_key_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void on_key(void* d, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t) {
    static_cast<WaylandClipboard*>(d)->heard(serial);
  }
  static void on_modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void on_pointer_enter(void* d, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
    static_cast<WaylandClipboard*>(d)->heard(serial);
  }
  static void on_pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
  static void on_motion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
  static void on_button(void* d, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t) {
    static_cast<WaylandClipboard*>(d)->heard(serial);
  }
  static void on_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

  // Offers and the selection.
  static void on_offer_type(void* data, wl_data_offer* offer, const char* type) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::lock_guard lock(c->mutex_);
    c->offers_[offer].emplace_back(type);
  }
  static void on_data_offer(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* c = static_cast<WaylandClipboard*>(data);
    {
      std::lock_guard lock(c->mutex_);
      // Enters the offer with no types yet; on_offer_type fills them in. The listener is set
      // within this callback, before the thread can dispatch the type events that follow.
      c->offers_[offer];
    }
    wl_data_offer_add_listener(offer, &kOfferListener, c);
  }
  // Drag and drop is SDL's: the offers a drag brings to our device are only let go.
  void drop_offer(wl_data_offer* offer) {
    std::lock_guard lock(mutex_);
    // The current selection is never dropped here, since get still reads from it; on_selection
    // lets it go when it is replaced.
    if (offer == nullptr || offer == selection_) return;
    if (offers_.erase(offer) > 0) wl_data_offer_destroy(offer);
  }
  static void on_drag_enter(void* data, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                            wl_data_offer* offer) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::lock_guard lock(c->mutex_);
    c->drag_ = offer;
  }
  static void on_drag_leave(void* data, wl_data_device*) {
    auto* c = static_cast<WaylandClipboard*>(data);
    wl_data_offer* offer = nullptr;
    {
      std::lock_guard lock(c->mutex_);
      // The inner block ends before drop_offer, which locks the same non-recursive mutex.
      offer = std::exchange(c->drag_, nullptr);
    }
    c->drop_offer(offer);
  }
  static void on_drag_motion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
  // After a drop the remembered offer is null, so a leave that follows finds nothing to do.
  static void on_drop(void* data, wl_data_device* device) { on_drag_leave(data, device); }
  static void on_selection(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::lock_guard lock(c->mutex_);
    // The replaced offer is destroyed under the lock that get holds while using it. A null `offer`
    // means that nothing is selected any more, and get then returns nothing.
    if (c->selection_ != nullptr && c->selection_ != offer && c->offers_.erase(c->selection_) > 0) {
      wl_data_offer_destroy(c->selection_);
    }
    c->selection_ = offer;
  }

  // Our own picture.
  static void on_target(void*, wl_data_source*, const char*) {}
  static void on_send(void* data, wl_data_source* source, const char* type, int32_t fd) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::shared_ptr<const std::string> png;
    {
      // The shared pointer keeps the picture alive without copying it, so the slow write runs with
      // the mutex free and does not block set_png or get.
      std::lock_guard lock(c->mutex_);
      if (auto it = c->sources_.find(source); it != c->sources_.end() && kPng == type) png = it->second;
    }
    if (png) {
      write_to_reader(fd, *png);
    } else {
      close(fd);
    }
  }
  // Comes when another selection replaces ours, including one from a later set_png, so two sources
  // can be in the map for a while.
  static void on_cancelled(void* data, wl_data_source* source) {
    auto* c = static_cast<WaylandClipboard*>(data);
    std::lock_guard lock(c->mutex_);
    c->sources_.erase(source);
    wl_data_source_destroy(source);
  }

  // Only the events of version 1 come; the rest of each listener stays empty.
  static constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};
  // Filled in by member name, so each handler stays with its event however many later events the
  // installed header declares.
  static inline const wl_seat_listener kSeatListener = [] {
    wl_seat_listener l{};
    l.capabilities = on_capabilities;
    return l;
  }();
  static inline const wl_keyboard_listener kKeyboardListener = [] {
    wl_keyboard_listener l{};
    l.keymap = on_keymap;
    l.enter = on_key_enter;
    l.leave = on_key_leave;
    l.key = on_key;
    l.modifiers = on_modifiers;
    return l;
  }();
  static inline const wl_pointer_listener kPointerListener = [] {
    wl_pointer_listener l{};
    l.enter = on_pointer_enter;
    l.leave = on_pointer_leave;
    l.motion = on_motion;
    l.button = on_button;
    l.axis = on_axis;
    return l;
  }();
  static inline const wl_data_offer_listener kOfferListener = [] {
    wl_data_offer_listener l{};
    l.offer = on_offer_type;
    return l;
  }();
  static inline const wl_data_device_listener kDeviceListener = {on_data_offer, on_drag_enter, on_drag_leave,
                                                                 on_drag_motion, on_drop, on_selection};
  static constexpr wl_callback_listener kSyncListener = {on_sync_done};
  static inline const wl_data_source_listener kSourceListener = [] {
    wl_data_source_listener l{};
    l.target = on_target;
    l.send = on_send;
    l.cancelled = on_cancelled;
    return l;
  }();

  wl_display* q_display_ = nullptr;
  WaylandQueue q_;
  wl_seat* seat_ = nullptr;
  wl_data_device_manager* manager_ = nullptr;
  wl_data_device* device_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;

  std::mutex mutex_;  // what the thread's listeners and the UI thread's reads share
  // An offer is destroyed exactly when its entry is erased, or in the destructor.
  std::map<wl_data_offer*, std::vector<std::string>> offers_;  // announced, with their types
  wl_data_offer* selection_ = nullptr;
  wl_data_offer* drag_ = nullptr;
  uint32_t serial_ = 0;  // of the latest input event
  std::map<wl_data_source*, std::shared_ptr<const std::string>> sources_;
  // Round trips the reads asked for, sent and answered (counted), and the sent ones by callback.
  uint64_t catch_up_asked_ = 0;
  uint64_t catch_up_sent_ = 0;
  uint64_t catch_up_done_ = 0;
  std::map<wl_callback*, uint64_t> catch_ups_;
  std::condition_variable caught_up_;

  std::thread thread_;
  // Atomic because the destructor sets it without taking the mutex.
  std::atomic<bool> stop_{false};
  // The thread polls the read end [0]; catch_up and the destructor write to [1].
  int wake_[2] = {-1, -1};
};

}  // namespace

Result<std::shared_ptr<SystemClipboard>, std::string> open_wayland_clipboard(wl_display* display) {
  if (display == nullptr) return make_error(std::string("no Wayland display"));
  auto clipboard = std::make_shared<WaylandClipboard>();
  // On failure the half-opened object is destroyed on return, which releases whatever it had
  // bound.
  if (Result<bool, std::string> opened = clipboard->open(display); !opened) return make_error(opened.error());
  return std::shared_ptr<SystemClipboard>(std::move(clipboard));
}

}  // namespace tavrin::platform
