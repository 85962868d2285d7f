/*
 * Offers one PNG picture through the CLIPBOARD selection and reads what other programs offer
 * there. A worker thread owns the serving connection: it takes the selection when set_png asks and
 * answers requests until another program takes over. set_png hands the picture over under a mutex,
 * wakes the thread through a pipe and waits on a condition variable for the outcome. get runs on
 * the caller's thread over the second connection, so the two threads share no Display, only the
 * fields under the mutex and the stop flag.
 */
#include "platform/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
// Xlib names its result type with a macro that would hide ours.
#undef Status

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds the wait for the serving thread's claim, for an owner's first answer and for each further
// piece of an INCR transfer.
constexpr auto kReplyWait = std::chrono::seconds(1);

struct Atoms {
  Atom clipboard, targets, png, utf8, text_plain_utf8, incr, property;
  explicit Atoms(Display* d)
      : clipboard(XInternAtom(d, "CLIPBOARD", False)),
        targets(XInternAtom(d, "TARGETS", False)),
        png(XInternAtom(d, "image/png", False)),
        utf8(XInternAtom(d, "UTF8_STRING", False)),
        text_plain_utf8(XInternAtom(d, "text/plain;charset=utf-8", False)),
        incr(XInternAtom(d, "INCR", False)),
        property(XInternAtom(d, "TAVRIN_CLIPBOARD", False)) {}
};

// An InputOnly window shows nothing and must have border width and depth zero; it serves only as
// owner or requestor. PropertyChangeMask is what makes the server report new property values,
// which read_incr waits for.
Window make_window(Display* d) {
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  return XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                       &attrs);
}

// Waits until an event for the window is queued or the deadline passes.
bool wait_event(Display* d, Clock::time_point deadline) {
  // XPending also flushes requests and reads the socket, so it must come before poll: an event
  // already in Xlib's queue would not make the socket readable again. An event that is there
  // counts even after the deadline.
  while (XPending(d) == 0) {
    // The remainder is cut to whole milliseconds, so 0.4 ms left counts as passed. It is worked
    // out anew each round, since poll may return early or for data that holds no event.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

class X11Clipboard final : public SystemClipboard {
 public:
  X11Clipboard(Display* serve, Display* read) : serve_(serve), read_(read), serve_atoms_(serve), read_atoms_(read) {
    serve_window_ = make_window(serve_);
    read_window_ = make_window(read_);
    XFlush(serve_);
    XFlush(read_);
    // A pipe that could not be made is marked with -1, which the later writes, the poll and the
    // closing test for.
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // Started last, since the loop uses the window, the atoms and the pipe at once. From here on
    // serve_ belongs to the thread until it is joined.
    thread_ = std::thread([this] { serve_loop(); });
  }

  ~X11Clipboard() override {
    // The flag must be set before the byte is written, so that the thread sees it when poll wakes.
    // Pipe and connections are closed only after the join, as the loop uses them until then.
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : wake_) if (fd >= 0) close(fd);
    XCloseDisplay(serve_);
    XCloseDisplay(read_);
  }

  Status<std::string> set_png(std::string png) override {
    if (png.empty()) return make_error(std::string("empty picture"));
    {
      // The lock ends with this block, so the thread can enter take_claim as soon as it wakes.
      std::lock_guard lock(mutex_);
      png_ = std::move(png);
      claim_ = true;
    }
    // The serving thread takes the selection on its own connection.
    if (wake_[1] >= 0) (void)!write(wake_[1], "c", 1);
    std::unique_lock lock(mutex_);
    // The predicate also covers a thread that finished the claim before this wait began; its
    // notification would otherwise be missed.
    claimed_.wait_for(lock, kReplyWait, [this] { return !claim_; });
    // Two ways to fail: claim_ still set means the thread did not answer in time, owned_ unset
    // means the server names another owner.
    if (claim_ || !owned_) return make_error(std::string("the selection could not be taken"));
    return Unit{};
  }

  std::optional<std::string> get(ClipboardKind kind, uint64_t byte_cap) override {
    const Atoms& a = read_atoms_;
    if (kind == ClipboardKind::Png) return convert(a.png, byte_cap);
    // Text has two common target names; the second is asked for only when the first yields
    // nothing.
    if (std::optional<std::string> t = convert(a.utf8, byte_cap)) return t;
    return convert(a.text_plain_utf8, byte_cap);
  }

 private:
  // Asks the selection's owner for the target and reads the answer from our property.
  std::optional<std::string> convert(Atom target, uint64_t cap) {
    Display* d = read_;
    const Atoms& a = read_atoms_;
    if (XGetSelectionOwner(d, a.clipboard) == None) return std::nullopt;
    // Clears what an earlier transfer may have left, so that the value read later comes from this
    // request.
    XDeleteProperty(d, read_window_, a.property);
    XConvertSelection(d, a.clipboard, target, a.property, read_window_, CurrentTime);
    XFlush(d);
    const auto deadline = Clock::now() + kReplyWait;
    XEvent ev;
    for (;;) {
      if (!wait_event(d, deadline)) return std::nullopt;
      XNextEvent(d, &ev);
      // Other events are dropped here, among them the PropertyNotify for the owner's first write.
      // For INCR that matters: the marker's own notification comes before SelectionNotify and must
      // not be taken for a piece.
      if (ev.type == SelectionNotify && ev.xselection.requestor == read_window_) break;
    }
    // An owner that cannot deliver the target answers with no property.
    if (ev.xselection.property == None) return std::nullopt;
    Atom type = None;
    std::optional<std::string> first = take_property(d, &type, cap);
    if (!first) return std::nullopt;
    // With type INCR the property holds only an announcement. take_property has deleted it by now,
    // which is the signal for the owner to send the first piece.
    if (type != a.incr) return first;
    return read_incr(deadline, cap);
  }

  // Reads and deletes our property; none when it is missing or larger than the cap.
  std::optional<std::string> take_property(Display* d, Atom* type_out, uint64_t cap) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // Asks for zero bytes, so only the type and, in after, the full size come back; the cap is
    // checked before any content is transferred.
    if (XGetWindowProperty(d, read_window_, read_atoms_.property, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success) {
      return std::nullopt;
    }
    if (data) XFree(data);
    if (type == None) return std::nullopt;
    *type_out = type;
    if (after > cap) {
      // An oversized value is deleted unread, so it does not stay on the server.
      XDeleteProperty(d, read_window_, read_atoms_.property);
      return std::nullopt;
    }
    data = nullptr;
    // The length counts 4-byte units, rounded up: 10 bytes give (10 + 3) / 4 = 3 units. As this
    // covers the whole value, nothing remains and the server carries out the requested deletion,
    // which in an INCR transfer asks for the next piece.
    if (XGetWindowProperty(d, read_window_, read_atoms_.property, 0, static_cast<long>((after + 3) / 4), True,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
      return std::nullopt;
    }
    std::string out;
    if (data) {
      // Xlib hands out format 32 items as long, which takes 8 bytes on 64-bit Linux, not 4.
      const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
      out.assign(reinterpret_cast<const char*>(data), items * unit);
      XFree(data);
    }
    return out;
  }

  // Content sent in pieces: each new value of our property is one piece, an empty one ends.
  std::optional<std::string> read_incr(Clock::time_point deadline, uint64_t cap) {
    Display* d = read_;
    std::string all;
    for (;;) {
      XEvent ev;
      if (!wait_event(d, deadline)) return std::nullopt;
      XNextEvent(d, &ev);
      if (ev.type != PropertyNotify || ev.xproperty.window != read_window_ ||
          ev.xproperty.atom != read_atoms_.property || ev.xproperty.state != PropertyNewValue) {
        continue;
      }
      Atom type = None;
      // The subtraction cannot wrap, because all never exceeds the cap when a round begins. With a
      // cap of 100 and 70 bytes held, a piece of more than 30 is refused.
      std::optional<std::string> piece = take_property(d, &type, cap - all.size());
      if (!piece) return std::nullopt;
      if (piece->empty()) return all;
      all += *piece;
      if (all.size() > cap) return std::nullopt;
      // The wait starts over with each piece, so a large transfer may take longer than kReplyWait
      // in total as long as the owner keeps sending.
      deadline = Clock::now() + kReplyWait;
    }
  }

  void serve_loop() {
    pthread_setname_np(pthread_self(), "clipboard");
    Display* d = serve_;
    const Atoms& a = serve_atoms_;
    while (!stop_) {
      // Comes before the event loop: its round trip to the server can pull events into Xlib's
      // queue, and poll would not report those. They are handled before the thread sleeps.
      take_claim();
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionRequest) answer(ev.xselectionrequest);
        // Another program has taken the selection, so the picture is released and later requests
        // are refused.
        if (ev.type == SelectionClear && ev.xselectionclear.selection == a.clipboard) {
          std::lock_guard lock(mutex_);
          owned_ = false;
          png_.clear();
        }
      }
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Sleeps without limit until the server or the pipe has something. The byte's value is of no
      // account; reading it only empties the pipe, and the next round looks at stop_ and claim_.
      poll(p, wake_[0] >= 0 ? 2 : 1, -1);
      if (p[1].revents & POLLIN) {
        char buf[16];
        (void)!read(wake_[0], buf, sizeof buf);
      }
    }
  }

  void take_claim() {
    std::lock_guard lock(mutex_);
    if (!claim_) return;
    // The request itself reports no result, so the owner is asked for afterwards. claim_ is
    // cleared in either case to release set_png, and owned_ carries the outcome.
    XSetSelectionOwner(serve_, serve_atoms_.clipboard, serve_window_, CurrentTime);
    owned_ = XGetSelectionOwner(serve_, serve_atoms_.clipboard) == serve_window_;
    claim_ = false;
    claimed_.notify_all();
  }

  void answer(const XSelectionRequestEvent& req) {
    Display* d = serve_;
    const Atoms& a = serve_atoms_;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // None means refusal. It stays unless a branch below stores data, and the reply is sent either
    // way, so the requestor is not left waiting.
    reply.property = None;
    // Old clients name no property: the target's name is used then.
    const Atom property = req.property == None ? req.target : req.property;
    // Held while the picture is copied into the request, so set_png cannot replace it halfway.
    std::lock_guard lock(mutex_);
    if (owned_ && req.selection == a.clipboard) {
      if (req.target == a.targets) {
        // Format 32 data is passed to Xlib as an array of long-sized items, which Atom is.
        const Atom offered[] = {a.targets, a.png};
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.property = property;
      } else if (req.target == a.png && !png_.empty()) {
        XChangeProperty(d, req.requestor, property, a.png, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(png_.data()), static_cast<int>(png_.size()));
        reply.property = property;
      }
    }
    XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }

  Display* serve_;
  Display* read_;
  // Each set is interned over the connection it is used with, so neither thread touches the
  // other's Display.
  Atoms serve_atoms_;
  Atoms read_atoms_;
  Window serve_window_ = 0;
  Window read_window_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  // Guards claim_, owned_ and png_, and goes with claimed_.
  std::mutex mutex_;
  std::condition_variable claimed_;
  bool claim_ = false;  // set_png asks the thread to take the selection
  bool owned_ = false;
  std::string png_;
  std::thread thread_;
};

}  // namespace

// Both connections pass to the clipboard object, whose destructor closes them; if the second
// cannot be opened, the first is closed here.
Result<std::shared_ptr<SystemClipboard>, std::string> open_x11_clipboard() {
  Display* serve = XOpenDisplay(nullptr);
  if (serve == nullptr) return make_error(std::string("no X display"));
  Display* read = XOpenDisplay(nullptr);
  if (read == nullptr) {
    XCloseDisplay(serve);
    return make_error(std::string("no X display"));
  }
  return std::shared_ptr<SystemClipboard>(std::make_shared<X11Clipboard>(serve, read));
}

}  // namespace tavrin
