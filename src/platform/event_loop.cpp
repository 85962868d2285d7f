#include "platform/event_loop.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <string_view>
#include <vector>

#include "platform/pointer_capture.h"
#include "platform/sdl_context.h"
#include "platform/x11_errors.h"
#include "shell/frame_pacing.h"

namespace tavrin::platform {
namespace {

std::atomic<bool> loop_created{false};

void force_hint(const char* name, const char* value) { SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE); }

WindowRecord* find_window(SdlContext& context, uint32_t id) {
  auto it = context.windows.find(id);
  return it == context.windows.end() ? nullptr : &it->second;
}

Modifiers modifiers_of(uint16_t mod) {
  Modifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.control = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.super = (mod & KMOD_GUI) != 0;
  return m;
}

MouseButton mouse_button(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return MouseButton::Other;
  }
}

double current_scale(SDL_Window* w) {
  int lw = 0, lh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(w, &lw, &lh);
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  return lw > 0 ? static_cast<double>(pw) / lw : 1.0;
}

// Turns SDL's events into the handler's calls. SDL reports pointer positions in logical
// pixels and touches relative to the window; the handler gets physical pixels.
class Dispatcher {
 public:
  Dispatcher(SdlContext& context, ActiveEventLoop& loop, ApplicationHandler& handler)
      : context_(context), loop_(loop), handler_(handler) {}

  void dispatch(const SDL_Event& e) {
    if (e.type == context_.redraw_event_type) return;  // the flag is read when redraws are delivered
    handler_.raw_event(e);
    switch (e.type) {
      case SDL_WINDOWEVENT: window_event(e.window); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const uint32_t id = e.key.windowID;
        update_modifiers(id, e.key.keysym.mod);
        send(id, KeyboardInput{e.type == SDL_KEYDOWN, e.key.repeat != 0, e.key.keysym.sym,
                               static_cast<uint32_t>(e.key.keysym.scancode)});
        break;
      }
      case SDL_TEXTINPUT: send(e.text.windowID, TextCommitted{e.text.text}); break;
      case SDL_TEXTEDITING: send(e.edit.windowID, TextPreedit{e.edit.text, e.edit.start, e.edit.length}); break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        if (auto* w = find_window(context_, e.motion.windowID)) {
          const auto s = static_cast<float>(w->scale_factor);
          send(e.motion.windowID, CursorMoved{e.motion.x * s, e.motion.y * s});
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
        const WindowId target = pressed ? e.button.windowID : release_window(capture_, e.button.windowID);
        follow_button(capture_, target, e.button.button, pressed);
        update_capture();
        send(target, MouseInput{pressed, mouse_button(e.button.button)});
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        send(e.wheel.windowID, MouseWheel{e.wheel.preciseX * flip, e.wheel.preciseY * flip});
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: touch(e.tfinger, e.type); break;
      case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
          std::filesystem::path path(e.drop.file);
          SDL_free(e.drop.file);
          send(e.drop.windowID, DroppedFile{std::move(path)});
        }
        break;
      case SDL_DROPTEXT:
        if (e.drop.file != nullptr) SDL_free(e.drop.file);
        break;
      case SDL_APP_WILLENTERBACKGROUND: handler_.suspended(loop_); break;
      case SDL_APP_DIDENTERFOREGROUND: handler_.resumed(loop_); break;
      default: break;  // SDL_QUIT follows the last window's close, which is handled per window
    }
  }

  // One RedrawRequested for each window whose flag is up and whose frame is due. A window
  // whose frame comes later keeps its flag up (no further wake-up event is pushed for it); the
  // result is the earliest such instant, for the loop's sleep.
  std::optional<Instant> deliver_redraws() {
    const Instant now = std::chrono::steady_clock::now();
    std::optional<Instant> later;
    std::vector<WindowId> due;
    for (auto& [id, record] : context_.windows) {
      if (!record.redraw->pending.load()) continue;
      const Instant at = frame_due(FramePacingInputs{now, record.last_frame, record.refresh_period, record.swap_waits});
      if (at > now) {
        if (!later || at < *later) later = at;
        continue;
      }
      if (record.redraw->pending.exchange(false)) due.push_back(id);
    }
    for (WindowId id : due) {
      if (loop_.exiting()) return later;
      WindowRecord* w = find_window(context_, id);
      if (w == nullptr) continue;
      w->last_frame = now;
      handler_.window_event(loop_, id, RedrawRequested{});
    }
    return later;
  }

 private:
  void send(uint32_t id, WindowEvent event) {
    if (find_window(context_, id) == nullptr) return;
    handler_.window_event(loop_, id, std::move(event));
  }

  void update_modifiers(uint32_t id, uint16_t mod) {
    const Modifiers now = modifiers_of(mod);
    if (now == modifiers_) return;
    modifiers_ = now;
    send(id, ModifiersChanged{now});
  }

  void scale_check(WindowRecord& w, uint32_t id) {
    const double scale = current_scale(w.sdl);
    if (scale == w.scale_factor) return;
    w.scale_factor = scale;
    send(id, ScaleFactorChanged{scale});
  }

  void update_capture() {
    const bool want = capture_wanted(capture_inputs(capture_));
    if (want == capture_on_) return;
    capture_on_ = want;
    set_auto_capture(want);
  }

  void window_event(const SDL_WindowEvent& e) {
    if (e.event == SDL_WINDOWEVENT_LEAVE) {
      follow_leave(capture_, e.windowID);
      update_capture();
    }
    WindowRecord* w = find_window(context_, e.windowID);
    if (w == nullptr) return;
    switch (e.event) {
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED: w->redraw->pending.store(true); break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        scale_check(*w, e.windowID);
        if ((w = find_window(context_, e.windowID)) == nullptr) return;
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(w->sdl, &pw, &ph);
        send(e.windowID, Resized{static_cast<uint32_t>(std::max(pw, 0)), static_cast<uint32_t>(std::max(ph, 0))});
        break;
      }
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        w->refresh_period = display_refresh_period(w->sdl);
        scale_check(*w, e.windowID);
        break;
      case SDL_WINDOWEVENT_CLOSE: send(e.windowID, CloseRequested{}); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        update_modifiers(e.windowID, static_cast<uint16_t>(SDL_GetModState()));
        send(e.windowID, Focused{true});
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST: send(e.windowID, Focused{false}); break;
      case SDL_WINDOWEVENT_ENTER: send(e.windowID, CursorEntered{}); break;
      case SDL_WINDOWEVENT_LEAVE: send(e.windowID, CursorLeft{}); break;
      default: break;
    }
  }

  void touch(const SDL_TouchFingerEvent& f, uint32_t type) {
    WindowRecord* w = find_window(context_, f.windowID);
    if (w == nullptr) return;
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(w->sdl, &pw, &ph);
    Touch t;
    // The window system's own number of the touch point (on Wayland the compositor's id, widened
    // with its sign): the touch hook records its events under the same number, and a device in
    // the high bits would keep every record from being found.
    t.id = static_cast<uint64_t>(f.fingerId);
    t.phase = type == SDL_FINGERDOWN ? TouchPhase::Started : type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
    t.x = f.x * static_cast<float>(pw);
    t.y = f.y * static_cast<float>(ph);
    if (touch_force_reported()) t.force = f.pressure;
    send(f.windowID, t);
  }

  // SDL's X11 and Wayland back ends read no force from a touch (Wayland's touch events carry
  // none) and fill in a fixed 1.0; only a back end that measures it reports one.
  static bool touch_force_reported() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    const std::string_view d(driver);
    return d != "x11" && d != "wayland";
  }

  SdlContext& context_;
  ActiveEventLoop& loop_;
  ApplicationHandler& handler_;
  Modifiers modifiers_;
  PointerCapture capture_;
  bool capture_on_ = false;  // as EventLoop::create left SDL's hint
};

// Waits for one event as the control flow says; false when none came.
bool wait_for_event(const Wakeup& flow, SDL_Event& e) {
  if (!flow.wait_until) return SDL_WaitEvent(&e) == 1;
  const auto now = std::chrono::steady_clock::now();
  if (flow.at <= now) return false;
  // Round up, so the loop does not wake a little early and spin once more.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(flow.at - now).count();
  return SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(ms, INT_MAX))) == 1;
}

// The control flow's wake-up, or the earlier instant a paced frame is due.
Wakeup with_paced_frame(Wakeup flow, std::optional<Instant> frame_at) {
  if (frame_at && (!flow.wait_until || *frame_at < flow.at)) flow = Wakeup{true, *frame_at, flow.reason};
  return flow;
}

}  // namespace

std::chrono::nanoseconds display_refresh_period(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return refresh_period(0);
  return refresh_period(mode.refresh_rate);
}

void RedrawSignal::request() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!alive || pending.exchange(true)) return;
  SDL_Event e{};
  e.type = event_type;
  e.user.windowID = window;
  SDL_PushEvent(&e);
}

void RedrawSignal::close() {
  std::lock_guard<std::mutex> lock(mutex);
  alive = false;
}

SdlContext::~SdlContext() {
  for (SDL_Cursor*& c : cursors) {
    if (c != nullptr) SDL_FreeCursor(c);
    c = nullptr;
  }
  SDL_Quit();
}

WindowSystem ActiveEventLoop::window_system() const { return context_->system; }

namespace {

constexpr int kVideoInitAttempts = 5;
constexpr std::chrono::milliseconds kVideoInitFirstPause{40};  // then doubled: 40 + 80 + 160 + 320 ms

}  // namespace

Result<EventLoop, std::string> EventLoop::create(std::optional<WindowSystem> forced, const WindowSystemEnv& env) {
  if (loop_created.exchange(true)) {
    return make_error(std::string("EventLoop can't be recreated: there is one event loop per process"));
  }
  auto system = resolve_window_system(forced, env);
  if (!system) return make_error(system.error());

  const char* driver = *system == WindowSystem::Wayland ? "wayland" : "x11";
  if (*system == WindowSystem::X11) install_x11_error_handler();
  // A display can refuse a connection for a moment, mostly just after another client left it:
  // a few tries over less than a second before the start gives up. SDL_Quit clears the hints,
  // so every try sets them again.
  for (int attempt = 0;; ++attempt) {
    force_hint(SDL_HINT_VIDEODRIVER, driver);
    // A notes window is an ordinary desktop window: leave the compositor and the screen saver
    // on, take no signals, and keep touch and mouse apart (touch is handled as touch).
    force_hint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    force_hint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    force_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    force_hint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    force_hint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    force_hint(SDL_HINT_APP_NAME, "tavrin");
    // No grab for a press inside the window: the pointer must be free for the next press in
    // another window at once (the dispatcher turns it on for a stroke that leaves the window).
    set_auto_capture(false);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) break;
    std::string why = SDL_GetError();
    SDL_Quit();
    if (attempt + 1 >= kVideoInitAttempts) return make_error("the window system cannot be opened: " + why);
    std::this_thread::sleep_for(kVideoInitFirstPause * (1 << attempt));
  }
  EventLoop loop;
  loop.context_ = std::make_shared<SdlContext>();
  loop.context_->system = *system;
  loop.context_->redraw_event_type = SDL_RegisterEvents(1);
  return loop;
}

EventLoop::~EventLoop() = default;

Status<std::string> EventLoop::run(ApplicationHandler& handler) {
  ActiveEventLoop active(context_);
  Dispatcher dispatcher(*context_, active, handler);
  handler.resumed(active);
  SDL_Event e;
  while (!active.exiting()) {
    while (!active.exiting() && SDL_PollEvent(&e) == 1) dispatcher.dispatch(e);
    if (active.exiting()) break;
    active.input_read_at_ = std::chrono::steady_clock::now();
    const std::optional<Instant> paced = dispatcher.deliver_redraws();
    if (active.exiting()) break;
    handler.about_to_wait(active);
    if (active.exiting()) break;
    if (wait_for_event(with_paced_frame(active.control_flow(), paced), e)) dispatcher.dispatch(e);
  }
  // No thread wakes the loop any more: on X11 a wake-up is an event sent to the window from
  // another connection, and one still under way when the window is destroyed names a window
  // that is gone. Closed here, the whole teardown lies between the last one and the window's end.
  for (auto& [id, record] : context_->windows) record.redraw->close();
  return Unit{};
}

}  // namespace tavrin::platform
