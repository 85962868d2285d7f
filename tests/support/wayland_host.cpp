/*
 * Runs a small Wayland compositor on its own thread and plays the user and the other programs for
 * a client under test. Client requests arrive in the handler tables, which record what the client
 * made in one shared State. The public methods post steps to the same thread through State::call,
 * and those steps read the State or send input and selection events to the recorded resources.
 * run_loop alternates between the two, so State needs no lock beyond the one on its queue. Touch,
 * stylus and pointer motion go nowhere until the client has made an xdg_surface.
 */
#include "support/wayland_host.h"

#include "support/selection_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <tablet-unstable-v2-server.h>
#include <xdg-shell-server.h>

namespace tavrin::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One tablet seat of the client and the objects announced on it. A member turns null when the
// client destroys that object; the whole entry goes when the seat does.
struct TabletSeat {
  wl_resource* seat = nullptr;
  wl_resource* tablet = nullptr;
  wl_resource* pen = nullptr;
  wl_resource* eraser = nullptr;
};

// Everything the compositor knows. The resource pointers are borrowed: libwayland frees a resource
// when the client destroys it or disconnects, so a pointer kept here has to be dropped by that
// resource's destroy handler, or a later step would send an event through freed memory.
struct WaylandHost::State {
  wl_display* display = nullptr;
  wl_event_loop* loop = nullptr;
  std::string socket;
  int wake = -1;
  wl_event_source* wake_source = nullptr;  // the loop frees no source still added when it ends
  int32_t width = 0;
  int32_t height = 0;
  Clock::time_point started = Clock::now();
  uint32_t serial = 1;
  // The serials given to input events alone. Starting from 1, with one xdg_wm_base and one
  // keyboard bound before the window is configured, the ping takes 1, the configure 2, the
  // keyboard enter 3 and its modifiers 4, and only 3 is listed here.
  std::vector<uint32_t> input_serials;

  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex mutex;  // guards `pending` only: everything else lives on the compositor's thread
  std::vector<std::function<void()>> pending;

  // Surfaces: whether the next commit brings a buffer, its frame callbacks; callbacks of past commits.
  struct Surface {
    bool attached = false;
    std::vector<wl_resource*> frames;
  };
  std::map<wl_resource*, Surface> surfaces;
  std::vector<wl_resource*> frames_due;
  // The target of input: set when the client makes an xdg_surface, cleared when the wl_surface
  // itself is destroyed.
  wl_resource* toplevel_surface = nullptr;
  wl_resource* xdg_surface = nullptr;
  wl_resource* toplevel = nullptr;
  bool configured = false;  // the toplevel acknowledged its configure
  bool window_shown = false;
  std::string title;

  std::vector<wl_resource*> pointers;
  std::vector<wl_resource*> keyboards;
  std::vector<wl_resource*> touches;
  bool pointer_inside = false;
  bool keyboard_focus = false;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  std::string keymap_text;

  std::vector<TabletSeat> tablet_seats;

  std::vector<wl_resource*> data_devices;
  std::map<wl_resource*, std::vector<std::string>> source_types;
  wl_resource* selection_source = nullptr;
  uint32_t selection_serial = 0;
  // Not held together with selection_source: set_selection clears this one and offer_selection
  // clears the other.
  std::optional<std::map<std::string, std::string>> foreign_selection;  // another program's, while it holds
  // Offers made to the client: the foreign bytes by type, or none for the client's own selection.
  std::map<wl_resource*, std::optional<std::map<std::string, std::string>>> offers;

  // Milliseconds since the host was made, in the 32 bits that event timestamps have; they wrap
  // after about 49 days.
  uint32_t now_ms() const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  }
  uint32_t input_serial() {
    input_serials.push_back(serial);
    return serial++;
  }
  // Queues `step` and wakes the loop. The step is in the queue before the eventfd is written, so
  // the pass that the write wakes will find it.
  void post(std::function<void()> step) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(step));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
  }
  // Runs `step` on the compositor's thread and waits for its result.
  template <typename F>
  auto call(F step) -> decltype(step()) {
    using R = decltype(step());
    // std::function needs a copyable target and a std::promise can only be moved, so the lambda
    // holds it through a shared_ptr.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> result = promise->get_future();
    post([promise, step]() mutable {
      if constexpr (std::is_void_v<R>) {
        step();
        promise->set_value();
      } else {
        promise->set_value(step());
      }
    });
    // Blocks until the loop has run the step. On the compositor's own thread this would wait
    // forever, since that thread is the one that empties the queue, and so it would once the loop
    // has ended.
    return result.get();
  }
};

namespace {

using State = WaylandHost::State;

// Valid only for resources whose user data is the State, which make_resource sets; surface_frame
// sets it by hand for its callbacks.
State& state_of(wl_resource* r) { return *static_cast<State*>(wl_resource_get_user_data(r)); }

// Any request the host has nothing to do for.
template <typename... A>
using Handler = void (*)(A...);
// Converts to a function pointer with whatever parameters a slot of a request table has, so one
// kNoop fills slots of different signatures. libwayland picks a handler by the request's place in
// the protocol, so the entries of each table must stay in protocol order.
struct Noop {
  template <typename... A>
  operator Handler<A...>() const {
    return [](A...) {};
  }
};
constexpr Noop kNoop;

void destroy_resource(wl_client*, wl_resource* r) { wl_resource_destroy(r); }

void erase_from(std::vector<wl_resource*>& list, wl_resource* r) { std::erase(list, r); }

// Id 0 asks libwayland for a new server-side id, as for the tablets, tools and offers that the
// compositor introduces; other ids come from the client's request. `gone` runs whenever the
// resource ends, on a disconnect too. On null the client has already been told that memory ran
// out, so callers just stop.
wl_resource* make_resource(wl_client* client, const wl_interface* interface, int version, uint32_t id,
                           const void* implementation, State* s, wl_resource_destroy_func_t gone = nullptr) {
  wl_resource* r = wl_resource_create(client, interface, version, id);
  if (r == nullptr) {
    wl_client_post_no_memory(client);
    return nullptr;
  }
  wl_resource_set_implementation(r, implementation, s, gone);
  return r;
}

// --- Surfaces, regions, callbacks -------------------------------------------------------------

// The pixels are never looked at: a buffer is given back as soon as it is attached, so the
// client can draw the next frame into it, and no buffer outlives its attach in our books.
void surface_attach(wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
  state_of(r).surfaces[r].attached = buffer != nullptr;
  if (buffer != nullptr) wl_buffer_send_release(buffer);
}
void surface_frame(wl_client* client, wl_resource* r, uint32_t id) {
  wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
  if (cb == nullptr) return wl_client_post_no_memory(client);
  State& s = state_of(r);
  // A callback can end before its event is sent, when the client disconnects. It may then be
  // waiting in a surface's list or already in frames_due, so the handler looks in both.
  // wl_callback has no requests, hence the null implementation.
  wl_resource_set_implementation(cb, nullptr, &s, [](wl_resource* gone) {
    State& s = state_of(gone);
    erase_from(s.frames_due, gone);
    for (auto& [_, surface] : s.surfaces) erase_from(surface.frames, gone);
  });
  s.surfaces[r].frames.push_back(cb);
}
// A commit shows the buffer at once: its frame callbacks become due, so a client's swap never
// waits on us.
void surface_commit(wl_client*, wl_resource* r) {
  State& s = state_of(r);
  State::Surface& surface = s.surfaces[r];
  // An attach and commit before the client's ack_configure leaves window_shown false; another
  // attach and commit after it turns it true. From then on it holds until surface_gone clears it.
  if (surface.attached && r == s.toplevel_surface && s.configured) s.window_shown = true;
  // An attach counts for one commit only, so a later commit without a buffer does not pass for a
  // new one.
  surface.attached = false;
  s.frames_due.insert(s.frames_due.end(), surface.frames.begin(), surface.frames.end());
  surface.frames.clear();
}
const struct wl_surface_interface kSurface = {destroy_resource, surface_attach, kNoop, surface_frame, kNoop,
                                              kNoop,            surface_commit, kNoop, kNoop,         kNoop, kNoop};
void surface_gone(wl_resource* r) {
  State& s = state_of(r);
  auto it = s.surfaces.find(r);
  if (it != s.surfaces.end()) {
    // The list is moved out and the entry erased before any callback is destroyed: each one's
    // destroy handler erases it from the lists in `surfaces`, which would otherwise change the
    // vector this loop walks.
    const std::vector<wl_resource*> frames = std::move(it->second.frames);
    s.surfaces.erase(it);
    for (wl_resource* cb : frames) wl_resource_destroy(cb);
  }
  // Pointer and keyboard focus end with the surface, so a window made later gets fresh enter
  // events instead of motion on a surface it never entered.
  if (s.toplevel_surface == r) {
    s.toplevel_surface = nullptr;
    s.window_shown = false;
    s.pointer_inside = false;
    s.keyboard_focus = false;
  }
}
void create_surface(wl_client* client, wl_resource* r, uint32_t id) {
  State& s = state_of(r);
  wl_resource* surface =
      make_resource(client, &wl_surface_interface, wl_resource_get_version(r), id, &kSurface, &s, surface_gone);
  if (surface != nullptr) s.surfaces[surface] = {};
}
const struct wl_region_interface kRegion = {destroy_resource, kNoop, kNoop};
void create_region(wl_client* client, wl_resource* r, uint32_t id) {
  make_resource(client, &wl_region_interface, 1, id, &kRegion, &state_of(r));
}
const struct wl_compositor_interface kCompositor = {create_surface, create_region};
void bind_compositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
  make_resource(client, &wl_compositor_interface, static_cast<int>(version), id, &kCompositor, static_cast<State*>(data));
}

// Subsurfaces are accepted but their position and stacking are ignored. Their commits still go
// through surface_commit, so their frame callbacks are answered like those of the window.
const struct wl_subsurface_interface kSubsurface = {destroy_resource, kNoop, kNoop, kNoop, kNoop, kNoop};
void get_subsurface(wl_client* client, wl_resource* r, uint32_t id, wl_resource*, wl_resource*) {
  make_resource(client, &wl_subsurface_interface, 1, id, &kSubsurface, &state_of(r));
}
const struct wl_subcompositor_interface kSubcompositor = {destroy_resource, get_subsurface};
void bind_subcompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
  make_resource(client, &wl_subcompositor_interface, static_cast<int>(version), id, &kSubcompositor,
                static_cast<State*>(data));
}

// --- Output ---------------------------------------------------------------------------------

const struct wl_output_interface kOutput = {destroy_resource};
void bind_output(wl_client* client, void* data, uint32_t version, uint32_t id) {
  State& s = *static_cast<State*>(data);
  wl_resource* r = make_resource(client, &wl_output_interface, static_cast<int>(version), id, &kOutput, &s);
  if (r == nullptr) return;
  // The size is in millimetres and the refresh rate below in millihertz, so 60000 is 60 Hz.
  wl_output_send_geometry(r, 0, 0, 340, 210, WL_OUTPUT_SUBPIXEL_UNKNOWN, "tavrin", "test host",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, 1920, 1200, 60000);
  // Scale and done came with version 2 of wl_output; a client bound at version 1 does not know
  // these events.
  if (version >= 2) {
    wl_output_send_scale(r, 1);
    wl_output_send_done(r);
  }
}

// --- xdg shell ------------------------------------------------------------------------------

void toplevel_title(wl_client*, wl_resource* r, const char* title) { state_of(r).title = title; }
const struct xdg_toplevel_interface kToplevel = {destroy_resource, kNoop, toplevel_title, kNoop, kNoop,
                                                 kNoop,            kNoop, kNoop,          kNoop, kNoop,
                                                 kNoop,            kNoop, kNoop,          kNoop};
void send_keyboard_enter(State& s, wl_resource* keyboard);
void ack_configure(wl_client*, wl_resource* r, uint32_t) {
  State& s = state_of(r);
  // Only the first ack of the current xdg_surface counts, whatever serial it carries; acks of
  // other xdg_surfaces are ignored.
  if (r != s.xdg_surface || s.configured) return;
  s.configured = true;
  // The window is the active one: the keyboard's focus goes to it.
  s.keyboard_focus = true;
  // Keyboards that exist already get their enter here. One made later gets it from get_keyboard,
  // so either order of requests ends with each keyboard told of the focus once.
  for (wl_resource* k : s.keyboards) send_keyboard_enter(s, k);
}
void get_toplevel(wl_client* client, wl_resource* r, uint32_t id) {
  State& s = state_of(r);
  wl_resource* toplevel =
      make_resource(client, &xdg_toplevel_interface, wl_resource_get_version(r), id, &kToplevel, &s,
                    [](wl_resource* gone) {
                      // Another toplevel may have taken the place by now, so only the one still
                      // recorded clears it.
                      if (state_of(gone).toplevel == gone) state_of(gone).toplevel = nullptr;
                    });
  if (toplevel == nullptr) return;
  s.xdg_surface = r;
  s.toplevel = toplevel;
  wl_array states;
  wl_array_init(&states);
  *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) = XDG_TOPLEVEL_STATE_ACTIVATED;
  // The toplevel's size and states come first and the xdg_surface configure closes the set. The
  // client acks that second event, which leads to ack_configure and so to `configured`.
  xdg_toplevel_send_configure(toplevel, s.width, s.height, &states);
  wl_array_release(&states);
  xdg_surface_send_configure(r, s.serial++);
}
const struct xdg_popup_interface kPopup = {destroy_resource, kNoop, kNoop};
void get_popup(wl_client* client, wl_resource* r, uint32_t id, wl_resource*, wl_resource*) {
  make_resource(client, &xdg_popup_interface, wl_resource_get_version(r), id, &kPopup, &state_of(r));
}
const struct xdg_surface_interface kXdgSurface = {destroy_resource, get_toplevel, get_popup, kNoop, ack_configure};
void get_xdg_surface(wl_client* client, wl_resource* r, uint32_t id, wl_resource* surface) {
  State& s = state_of(r);
  wl_resource* xdg = make_resource(client, &xdg_surface_interface, wl_resource_get_version(r), id, &kXdgSurface, &s,
                                   [](wl_resource* gone) {
                                     State& s = state_of(gone);
                                     if (s.xdg_surface == gone) {
                                       s.xdg_surface = nullptr;
                                       // A later xdg_surface must be acked anew before its buffers
                                       // count as a shown window.
                                       s.configured = false;
                                     }
                                   });
  if (xdg != nullptr) s.toplevel_surface = surface;
}
const struct xdg_positioner_interface kPositioner = {destroy_resource, kNoop, kNoop, kNoop, kNoop, kNoop,
                                                     kNoop,            kNoop, kNoop, kNoop};
void create_positioner(wl_client* client, wl_resource* r, uint32_t id) {
  make_resource(client, &xdg_positioner_interface, wl_resource_get_version(r), id, &kPositioner, &state_of(r));
}
const struct xdg_wm_base_interface kWmBase = {destroy_resource, create_positioner, get_xdg_surface, kNoop};
void bind_wm_base(wl_client* client, void* data, uint32_t version, uint32_t id) {
  State& s = *static_cast<State*>(data);
  wl_resource* r = make_resource(client, &xdg_wm_base_interface, static_cast<int>(version), id, &kWmBase, &s);
  // The client's pong lands in a kNoop slot, so nothing here waits for it.
  if (r != nullptr) xdg_wm_base_send_ping(r, s.serial++);
}

// --- Seat: pointer and keyboard -------------------------------------------------------------

const struct wl_pointer_interface kPointer = {kNoop, destroy_resource};
void get_pointer(wl_client* client, wl_resource* seat, uint32_t id) {
  State& s = state_of(seat);
  wl_resource* p = make_resource(client, &wl_pointer_interface, wl_resource_get_version(seat), id, &kPointer, &s,
                                 [](wl_resource* gone) { erase_from(state_of(gone).pointers, gone); });
  if (p != nullptr) s.pointers.push_back(p);
}

// Tells one keyboard that the window has the focus, with no keys held and all modifiers clear.
// Without focus or a window it does nothing, which lets get_keyboard call it for every new
// keyboard. Only the enter takes an input serial; the modifiers event takes a plain one.
void send_keyboard_enter(State& s, wl_resource* keyboard) {
  if (!s.keyboard_focus || s.toplevel_surface == nullptr) return;
  wl_array keys;
  wl_array_init(&keys);
  wl_keyboard_send_enter(keyboard, s.input_serial(), s.toplevel_surface, &keys);
  wl_array_release(&keys);
  wl_keyboard_send_modifiers(keyboard, s.serial++, 0, 0, 0, 0);
}
const struct wl_keyboard_interface kKeyboard = {destroy_resource};
// Every keyboard gets the keymap, no key repeat, and the focus when the window has it.
void get_keyboard(wl_client* client, wl_resource* seat, uint32_t id) {
  State& s = state_of(seat);
  const int version = wl_resource_get_version(seat);
  wl_resource* k = make_resource(client, &wl_keyboard_interface, version, id, &kKeyboard, &s,
                                 [](wl_resource* gone) { erase_from(state_of(gone).keyboards, gone); });
  if (k == nullptr) return;
  s.keyboards.push_back(k);
  // The keymap travels as a file that the client maps, terminating zero included: a text of 100
  // bytes makes a file, and an announced size, of 101. After a short write no keymap is sent. The
  // event holds its own duplicate of the descriptor, so this one is closed either way.
  const int fd = memfd_create("tavrin-test-keymap", MFD_CLOEXEC);
  if (fd >= 0 && write(fd, s.keymap_text.c_str(), s.keymap_text.size() + 1) ==
                     static_cast<ssize_t>(s.keymap_text.size() + 1)) {
    wl_keyboard_send_keymap(k, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(s.keymap_text.size() + 1));
  }
  if (fd >= 0) close(fd);
  if (version >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION) wl_keyboard_send_repeat_info(k, 0, 0);
  send_keyboard_enter(s, k);
}
const struct wl_touch_interface kTouch = {destroy_resource};
void get_touch(wl_client* client, wl_resource* seat, uint32_t id) {
  State& s = state_of(seat);
  wl_resource* t = make_resource(client, &wl_touch_interface, wl_resource_get_version(seat), id, &kTouch, &s,
                                 [](wl_resource* gone) { erase_from(state_of(gone).touches, gone); });
  if (t != nullptr) s.touches.push_back(t);
}
const struct wl_seat_interface kSeat = {get_pointer, get_keyboard, get_touch, destroy_resource};
void bind_seat(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = make_resource(client, &wl_seat_interface, static_cast<int>(version), id, &kSeat,
                                 static_cast<State*>(data));
  if (r == nullptr) return;
  wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_TOUCH);
  if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(r, "seat0");
}

// A frame event closes a group of pointer events, but clients bound below the version that
// introduced it must not be sent one.
void pointer_frame(wl_resource* p) {
  if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
}

// --- Tablet ---------------------------------------------------------------------------------

const struct zwp_tablet_tool_v2_interface kTool = {kNoop, destroy_resource};
const struct zwp_tablet_v2_interface kTablet = {destroy_resource};
const struct zwp_tablet_seat_v2_interface kTabletSeat = {destroy_resource};

// Forgets a tablet object the client destroyed, wherever it was kept.
void tablet_object_gone(wl_resource* r) {
  for (TabletSeat& t : state_of(r).tablet_seats) {
    for (wl_resource** held : {&t.seat, &t.tablet, &t.pen, &t.eraser}) {
      if (*held == r) *held = nullptr;
    }
  }
  // An entry lives as long as its seat. A tool destroyed alone leaves a null that stylus skips,
  // and a tool that outlives its seat finds no entry here and changes nothing.
  std::erase_if(state_of(r).tablet_seats, [](const TabletSeat& t) { return t.seat == nullptr; });
}
// Makes one tool on the client's tablet seat. tool_added must come first, since it introduces the
// new object to the client; the type, serial and capability events then describe it, and done ends
// the description.
wl_resource* add_tool(State& s, wl_resource* seat, uint32_t type, uint32_t serial) {
  wl_resource* t = make_resource(wl_resource_get_client(seat), &zwp_tablet_tool_v2_interface,
                                 wl_resource_get_version(seat), 0, &kTool, &s, tablet_object_gone);
  if (t == nullptr) return nullptr;
  zwp_tablet_seat_v2_send_tool_added(seat, t);
  zwp_tablet_tool_v2_send_type(t, type);
  zwp_tablet_tool_v2_send_hardware_serial(t, 0, serial);
  zwp_tablet_tool_v2_send_capability(t, ZWP_TABLET_TOOL_V2_CAPABILITY_PRESSURE);
  zwp_tablet_tool_v2_send_done(t);
  return t;
}
// Each tablet seat gets the one tablet and the stylus's two ends as its tools.
void get_tablet_seat(wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
  State& s = state_of(r);
  TabletSeat t;
  t.seat = make_resource(client, &zwp_tablet_seat_v2_interface, wl_resource_get_version(r), id, &kTabletSeat, &s,
                         tablet_object_gone);
  if (t.seat == nullptr) return;
  t.tablet = make_resource(client, &zwp_tablet_v2_interface, wl_resource_get_version(r), 0, &kTablet, &s,
                           tablet_object_gone);
  if (t.tablet == nullptr) return;
  zwp_tablet_seat_v2_send_tablet_added(t.seat, t.tablet);
  zwp_tablet_v2_send_name(t.tablet, "tavrin test tablet");
  zwp_tablet_v2_send_id(t.tablet, 0x56a, 0x358);
  zwp_tablet_v2_send_done(t.tablet);
  // The two ends differ in type and in hardware serial, 7 and 8, so the client can tell them
  // apart. If one could not be made it stays null, and the seat is listed all the same.
  t.pen = add_tool(s, t.seat, ZWP_TABLET_TOOL_V2_TYPE_PEN, 7);
  t.eraser = add_tool(s, t.seat, ZWP_TABLET_TOOL_V2_TYPE_ERASER, 8);
  s.tablet_seats.push_back(t);
}
const struct zwp_tablet_manager_v2_interface kTabletManager = {get_tablet_seat, destroy_resource};
void bind_tablet_manager(wl_client* client, void* data, uint32_t version, uint32_t id) {
  make_resource(client, &zwp_tablet_manager_v2_interface, static_cast<int>(version), id, &kTabletManager,
                static_cast<State*>(data));
}

// --- Data device ----------------------------------------------------------------------------

void source_offer(wl_client*, wl_resource* r, const char* type) { state_of(r).source_types[r].emplace_back(type); }
// Without this, offer_receive and read_selection would go on asking a destroyed source for its
// data.
void source_gone(wl_resource* r) {
  State& s = state_of(r);
  s.source_types.erase(r);
  if (s.selection_source == r) {
    s.selection_source = nullptr;
    s.selection_serial = 0;
  }
}
const struct wl_data_source_interface kSource = {source_offer, destroy_resource, kNoop};

// The descriptor is this side's to deal with once the request arrives, so the paths that do not
// write to it close it.
void offer_receive(wl_client*, wl_resource* r, const char* type, int32_t fd) {
  State& s = state_of(r);
  auto it = s.offers.find(r);
  if (it == s.offers.end()) return void(close(fd));
  if (!it->second) {
    // The client's own selection: its source writes.
    if (s.selection_source != nullptr) wl_data_source_send_send(s.selection_source, type, fd);
    // The send event carries a duplicate for the source. This copy has to be closed, or the reader
    // would never see the end of the data. When the source is gone already, the close alone ends
    // the read with nothing in it.
    close(fd);
    return;
  }
  auto bytes = it->second->find(type);
  // A type that the foreign selection lacks is answered with empty bytes rather than refused.
  write_selection_bytes(fd, bytes == it->second->end() ? std::string() : bytes->second);
}
const struct wl_data_offer_interface kOffer = {kNoop, offer_receive, destroy_resource, kNoop, kNoop};

// Every data device of the client hears of the selection as a new offer of these types.
void announce_selection(State& s, const std::vector<wl_resource*>& devices, const std::vector<std::string>& types,
                        const std::optional<std::map<std::string, std::string>>& bytes) {
  // The client has to learn of the offer before its types, and of the types before the selection
  // event names the offer. The bytes are stored per offer, so an older offer goes on giving what
  // it was made with after offer_selection brings new ones.
  for (wl_resource* device : devices) {
    wl_resource* offer = make_resource(wl_resource_get_client(device), &wl_data_offer_interface,
                                       wl_resource_get_version(device), 0, &kOffer, &s,
                                       [](wl_resource* gone) { state_of(gone).offers.erase(gone); });
    if (offer == nullptr) continue;
    s.offers[offer] = bytes;
    wl_data_device_send_data_offer(device, offer);
    for (const std::string& t : types) wl_data_offer_send_offer(offer, t.c_str());
    wl_data_device_send_selection(device, offer);
  }
}
std::vector<std::string> types_of(const std::map<std::string, std::string>& bytes_by_type) {
  std::vector<std::string> types;
  for (const auto& [type, _] : bytes_by_type) types.push_back(type);
  return types;
}
// The client takes or clears the selection. The previous source is told that it lost it, unless
// the same source is set again. The serial is recorded and not checked; view() hands it out beside
// the input serials, so a test can compare them. A null source clears everything and announces
// nothing.
void set_selection(wl_client*, wl_resource* r, wl_resource* source, uint32_t serial) {
  State& s = state_of(r);
  if (s.selection_source != nullptr && s.selection_source != source) wl_data_source_send_cancelled(s.selection_source);
  s.selection_source = source;
  s.selection_serial = source != nullptr ? serial : 0;
  s.foreign_selection.reset();
  if (source != nullptr) announce_selection(s, s.data_devices, s.source_types[source], std::nullopt);
}
const struct wl_data_device_interface kDevice = {kNoop, set_selection, destroy_resource};
void create_source(wl_client* client, wl_resource* r, uint32_t id) {
  make_resource(client, &wl_data_source_interface, wl_resource_get_version(r), id, &kSource, &state_of(r),
                source_gone);
}
void get_data_device(wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
  State& s = state_of(r);
  wl_resource* device = make_resource(client, &wl_data_device_interface, wl_resource_get_version(r), id, &kDevice, &s,
                                      [](wl_resource* gone) { erase_from(state_of(gone).data_devices, gone); });
  if (device == nullptr) return;
  s.data_devices.push_back(device);
  // A device made later still hears of the selection that holds.
  if (s.selection_source != nullptr) {
    announce_selection(s, {device}, s.source_types[s.selection_source], std::nullopt);
  } else if (s.foreign_selection) {
    announce_selection(s, {device}, types_of(*s.foreign_selection), s.foreign_selection);
  }
}
const struct wl_data_device_manager_interface kDeviceManager = {create_source, get_data_device};
void bind_device_manager(wl_client* client, void* data, uint32_t version, uint32_t id) {
  make_resource(client, &wl_data_device_manager_interface, static_cast<int>(version), id, &kDeviceManager,
                static_cast<State*>(data));
}

// --- The loop -------------------------------------------------------------------------------

int wake_up(int fd, uint32_t, void*) {
  // Reading an eventfd returns the sum of the writes and resets it to zero, so three posts before
  // a pass make one wake-up, and run_loop then takes all three steps from the queue. Left unread,
  // it would stay readable and every dispatch would return at once.
  uint64_t n = 0;
  [[maybe_unused]] ssize_t r = read(fd, &n, sizeof n);
  return 0;
}

void run_loop(State& s) {
  while (!s.stop) {
    // The handlers of client requests run inside this call. It waits at most 4 ms, so `stop` and
    // the queue are looked at again even without a wake-up.
    wl_event_loop_dispatch(s.loop, 4);
    std::vector<std::function<void()>> steps;
    {
      std::lock_guard lock(s.mutex);
      // The steps are taken out under the lock and run without it, so other threads can go on
      // posting, and a step that itself posts does not deadlock; its new step waits for the next
      // pass.
      steps.swap(s.pending);
    }
    for (auto& step : steps) step();
    // Frames committed are shown at once.
    std::vector<wl_resource*> due;
    // Swapped out first, because destroying a callback runs the handler that erases it from
    // frames_due, which would change the list under this loop.
    due.swap(s.frames_due);
    for (wl_resource* cb : due) {
      wl_callback_send_done(cb, s.now_ms());
      wl_resource_destroy(cb);
    }
    // Sends the events that the handlers and steps above have queued. A call() has its result
    // before this point, so its return does not mean that the client has received anything yet.
    wl_display_flush_clients(s.display);
  }
}

// Builds the keymap, the key state that keys() works on and the text that each keyboard is sent.
// The comma in the returns sets `why` and then gives the value after it. What was made before a
// failure stays in the State, where the destructor releases it.
bool make_keymap(State& s, std::string& why) {
  s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (s.xkb == nullptr) return why = "xkbcommon gives no context", false;
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  s.keymap = xkb_keymap_new_from_names(s.xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (s.keymap == nullptr) return why = "xkbcommon cannot compile the us keymap (xkb-data missing?)", false;
  s.keys = xkb_state_new(s.keymap);
  // xkbcommon hands over a malloc'd string, so it is copied and then freed here.
  char* text = xkb_keymap_get_as_string(s.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (s.keys == nullptr || text == nullptr) return why = "xkbcommon cannot write the keymap", false;
  s.keymap_text = text;
  free(text);
  return true;
}

}  // namespace

// Each failure returns null with `why` set. The half-made host then goes through its own
// destructor, which is why State's handles start as null or -1 and are tested there.
std::unique_ptr<WaylandHost> WaylandHost::start(const std::filesystem::path& runtime_dir, int32_t width,
                                                int32_t height, std::string& why) {
  std::unique_ptr<WaylandHost> host(new WaylandHost);
  host->state_ = std::make_unique<State>();
  State& s = *host->state_;
  s.width = width;
  s.height = height;
  if (!make_keymap(s, why)) return nullptr;
  s.display = wl_display_create();
  if (s.display == nullptr) return why = "wl_display_create failed", nullptr;
  s.loop = wl_display_get_event_loop(s.display);
  // The socket goes where the client will look: XDG_RUNTIME_DIR as the client sees it.
  const std::string name = "wayland-tavrin-test";
  const std::string socket_path = (runtime_dir / name).string();
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the change, since setenv may free or overwrite the storage that getenv points
  // into.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  // wl_display_add_socket takes only a name and finds the directory in this variable, so it is set
  // for that one call and then put back, or unset if it was not set before. The environment is
  // shared by the whole process: another thread reading it in between sees runtime_dir.
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  const int added = wl_display_add_socket(s.display, name.c_str());
  if (previous) {
    setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  if (added != 0) return why = "cannot listen on " + socket_path, nullptr;
  s.socket = name;
  if (wl_display_init_shm(s.display) != 0) return why = "wl_display_init_shm failed", nullptr;
  // The number is the highest version offered. A client may bind a lower one, which is why the
  // handlers compare versions before they send newer events.
  wl_global_create(s.display, &wl_compositor_interface, 4, &s, bind_compositor);
  wl_global_create(s.display, &wl_subcompositor_interface, 1, &s, bind_subcompositor);
  wl_global_create(s.display, &wl_output_interface, 3, &s, bind_output);
  wl_global_create(s.display, &xdg_wm_base_interface, 3, &s, bind_wm_base);
  wl_global_create(s.display, &wl_seat_interface, 7, &s, bind_seat);
  wl_global_create(s.display, &zwp_tablet_manager_v2_interface, 1, &s, bind_tablet_manager);
  wl_global_create(s.display, &wl_data_device_manager_interface, 3, &s, bind_device_manager);
  // Non-blocking, so a read with nothing to fetch cannot stall the compositor's thread.
  s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wake < 0) return why = "eventfd failed", nullptr;
  s.wake_source = wl_event_loop_add_fd(s.loop, s.wake, WL_EVENT_READABLE, wake_up, &s);
  if (s.wake_source == nullptr) return why = "cannot watch the wake-up eventfd", nullptr;
  // Started last, so everything above could be set up without a lock. The thread keeps a reference
  // to the State, which sits on the heap and does not move with the host's pointer.
  s.thread = std::thread([&s] {
    // Linux allows thread names of at most 15 characters; a longer one would be refused.
    pthread_setname_np(pthread_self(), "wayland-host");
    run_loop(s);
  });
  return host;
}

// Ends the loop first and joins its thread, after which this thread alone touches the State. The
// empty step is there to wake the loop from its wait. A host that failed in start has no thread
// and skips the join.
WaylandHost::~WaylandHost() {
  if (!state_) return;
  State& s = *state_;
  s.stop = true;
  s.post([] {});
  if (s.thread.joinable()) s.thread.join();
  // The source is removed while the loop it belongs to, which is part of the display, still
  // exists.
  if (s.wake_source != nullptr) wl_event_source_remove(s.wake_source);
  if (s.display != nullptr) {
    // Destroying the clients runs the destroy handlers of their resources, and these use the
    // State's lists, so it must still be whole at this point.
    wl_display_destroy_clients(s.display);
    wl_display_destroy(s.display);
  }
  if (s.wake >= 0) close(s.wake);
  // These accept null, which is what a failed make_keymap leaves behind.
  xkb_state_unref(s.keys);
  xkb_keymap_unref(s.keymap);
  xkb_context_unref(s.xkb);
}

// Written by start before the thread runs and not changed afterwards, so it is read without going
// through call().
const std::string& WaylandHost::socket() const { return state_->socket; }

// Copies the State on the compositor's thread, so all the values belong to one moment between
// client requests. selection_types stays empty unless the client itself holds the selection.
HostView WaylandHost::view() {
  return state_->call([s = state_.get()] {
    HostView v;
    v.window_shown = s->window_shown;
    v.title = s->title;
    v.pointers = s->pointers.size();
    v.touches = s->touches.size();
    v.keyboards = s->keyboards.size();
    v.tablet_seats = s->tablet_seats.size();
    v.data_devices = s->data_devices.size();
    if (s->selection_source != nullptr) v.selection_types = s->source_types[s->selection_source];
    v.selection_serial = s->selection_serial;
    v.input_serials = s->input_serials;
    return v;
  });
}

// Plays the steps on every tablet seat, each closed by its own frame event. Nothing sleeps: the
// timestamps alone move on by 8 ms a step, so three steps started at 1000 are stamped 1008, 1016
// and 1024. Each seat that receives an In, Down or Button uses up an input serial of its own.
void WaylandHost::stylus(StylusTool tool, const std::vector<StylusStep>& steps) {
  state_->call([s = state_.get(), tool, steps] {
    uint32_t time = s->now_ms();
    for (const StylusStep& step : steps) {
      time += 8;
      for (TabletSeat& t : s->tablet_seats) {
        wl_resource* r = tool == StylusTool::Pen ? t.pen : t.eraser;
        // Passes over a seat whose chosen end or tablet the client has destroyed, and over all
        // seats while there is no window surface.
        if (r == nullptr || t.tablet == nullptr || s->toplevel_surface == nullptr) continue;
        using K = StylusStep::Kind;
        switch (step.kind) {
          case K::In:
            zwp_tablet_tool_v2_send_proximity_in(r, s->input_serial(), t.tablet, s->toplevel_surface);
            break;
          case K::Out:
            zwp_tablet_tool_v2_send_proximity_out(r);
            break;
          case K::Down:
            zwp_tablet_tool_v2_send_down(r, s->input_serial());
            break;
          case K::Up:
            zwp_tablet_tool_v2_send_up(r);
            break;
          case K::Motion:
            zwp_tablet_tool_v2_send_motion(r, wl_fixed_from_double(step.x), wl_fixed_from_double(step.y));
            if (step.pressure) {
              // Scales 0 to 1 onto the protocol's range of 0 to 65535, halves rounded up: 0.5
              // gives 32767.5 and is sent as 32768. A motion without pressure sends no pressure
              // event, so the client keeps the last one.
              zwp_tablet_tool_v2_send_pressure(r, static_cast<uint32_t>(std::lround(*step.pressure * 65535.0)));
            }
            break;
          case K::Button:
            zwp_tablet_tool_v2_send_button(r, s->input_serial(), step.button,
                                           step.pressed ? ZWP_TABLET_TOOL_V2_BUTTON_STATE_PRESSED
                                                        : ZWP_TABLET_TOOL_V2_BUTTON_STATE_RELEASED);
            break;
        }
        zwp_tablet_tool_v2_send_frame(r, time);
      }
    }
  });
}

// Plays the steps to every wl_touch, with a frame after each step, so two fingers going down
// arrive as two frames. The waits add up in the timestamps only: steps of 0, 16 and 16 ms started
// at 1000 are stamped 1000, 1016 and 1032.
void WaylandHost::touch(const std::vector<TouchStep>& steps) {
  state_->call([s = state_.get(), steps] {
    if (s->toplevel_surface == nullptr) return;
    uint32_t time = s->now_ms();
    for (const TouchStep& step : steps) {
      time += step.after_ms;
      // Motion events carry no serial, so a motion takes none from the counter. For the other
      // kinds one serial is shared by all wl_touch objects.
      const uint32_t serial = step.kind == TouchStep::Kind::Motion ? 0 : s->input_serial();
      for (wl_resource* t : s->touches) {
        switch (step.kind) {
          case TouchStep::Kind::Down:
            wl_touch_send_down(t, serial, time, s->toplevel_surface, step.id, wl_fixed_from_double(step.x),
                               wl_fixed_from_double(step.y));
            break;
          case TouchStep::Kind::Motion:
            wl_touch_send_motion(t, time, step.id, wl_fixed_from_double(step.x), wl_fixed_from_double(step.y));
            break;
          case TouchStep::Kind::Up: wl_touch_send_up(t, serial, time, step.id); break;
        }
        wl_touch_send_frame(t);
      }
    }
  });
}

// The first call sends an enter, which carries the position itself; later calls send motion, until
// the window's surface is destroyed and the next one is entered again.
void WaylandHost::pointer_to(double x, double y) {
  state_->call([s = state_.get(), x, y] {
    if (s->toplevel_surface == nullptr) return;
    const bool enter = !s->pointer_inside;
    s->pointer_inside = true;
    const uint32_t serial = enter ? s->input_serial() : 0;
    for (wl_resource* p : s->pointers) {
      if (enter) {
        wl_pointer_send_enter(p, serial, s->toplevel_surface, wl_fixed_from_double(x), wl_fixed_from_double(y));
      } else {
        wl_pointer_send_motion(p, s->now_ms(), wl_fixed_from_double(x), wl_fixed_from_double(y));
      }
      pointer_frame(p);
    }
  });
}

// A button event names no surface: the client applies it to the one the pointer last entered, so
// pointer_to has to come first.
void WaylandHost::pointer_button(uint32_t button, bool pressed) {
  state_->call([s = state_.get(), button, pressed] {
    const uint32_t serial = s->input_serial();
    for (wl_resource* p : s->pointers) {
      wl_pointer_send_button(p, serial, s->now_ms(), button,
                             pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
      pointer_frame(p);
    }
  });
}

// Presses the keys in the order given and releases them in reverse, as a chord is played: 29 and
// 46, Ctrl and C, give Ctrl down, C down, C up, Ctrl up, so C is struck while Ctrl is held.
void WaylandHost::keys(const std::vector<uint32_t>& codes) {
  state_->call([s = state_.get(), codes] {
    auto send = [s](uint32_t code, bool pressed) {
      // `code` is an evdev code and XKB numbers the same key 8 higher, so 29 is looked up as 37,
      // while the client is sent 29. The key state is updated before it is read, so the modifiers
      // event sent after the key already includes that key's effect.
      xkb_state_update_key(s->keys, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
      const uint32_t depressed = xkb_state_serialize_mods(s->keys, XKB_STATE_MODS_DEPRESSED);
      const uint32_t latched = xkb_state_serialize_mods(s->keys, XKB_STATE_MODS_LATCHED);
      const uint32_t locked = xkb_state_serialize_mods(s->keys, XKB_STATE_MODS_LOCKED);
      const uint32_t group = xkb_state_serialize_layout(s->keys, XKB_STATE_LAYOUT_EFFECTIVE);
      const uint32_t serial = s->input_serial();
      const uint32_t mods_serial = s->serial++;
      for (wl_resource* k : s->keyboards) {
        wl_keyboard_send_key(k, serial, s->now_ms(), code,
                             pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_keyboard_send_modifiers(k, mods_serial, depressed, latched, locked, group);
      }
    };
    for (uint32_t code : codes) send(code, true);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) send(*it, false);
  });
}

// Acts as another program that takes the selection: the client's source is cancelled and forgotten
// before the client's data devices are offered the new types.
void WaylandHost::offer_selection(const std::map<std::string, std::string>& bytes_by_type) {
  state_->call([s = state_.get(), bytes_by_type] {
    if (s->selection_source != nullptr) {
      wl_data_source_send_cancelled(s->selection_source);
      s->selection_source = nullptr;
      s->selection_serial = 0;
    }
    s->foreign_selection = bytes_by_type;
    announce_selection(*s, s->data_devices, types_of(bytes_by_type), bytes_by_type);
  });
}

// Only asks: the window stays until the client destroys it, and without a toplevel nothing is
// sent.
void WaylandHost::close_window() {
  state_->call([s = state_.get()] {
    if (s->toplevel != nullptr) xdg_toplevel_send_close(s->toplevel);
  });
}

// Reads the client's own selection as another program would paste it. Gives nothing when the
// client holds no selection, does not offer `type`, fails or runs past `limit`, and then drops
// what was read so far; a client that writes no bytes gives an empty string instead. The client
// must be able to handle its events while this waits.
std::optional<std::string> WaylandHost::read_selection(const std::string& type, std::chrono::milliseconds limit) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const bool asked = state_->call([s = state_.get(), type, w = fds[1]] {
    bool has = s->selection_source != nullptr;
    if (has) {
      const auto& types = s->source_types[s->selection_source];
      has = std::find(types.begin(), types.end(), type) != types.end();
    }
    if (has) wl_data_source_send_send(s->selection_source, type.c_str(), w);
    // Closed whether or not the client was asked. While this write end stayed open, the read below
    // would never come to an end of file.
    close(w);  // the event carries its own copy
    return has;
  });
  if (!asked) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  const auto end = Clock::now() + limit;
  char buf[65536];
  for (;;) {
    // The limit covers the whole transfer, not each chunk: with 1000 ms and a first chunk after
    // 600, the next poll waits at most 400.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      close(fds[0]);
      return std::nullopt;
    }
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0) {
      close(fds[0]);
      return std::nullopt;
    }
    // End of file: the client has closed its end, so the data is complete.
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  return out;
}

}  // namespace tavrin::test
