// The tablet, text-input and touch layers against a small compositor of the test's own, made
// with libwayland-server on a socket in a temporary runtime directory and run on its own
// thread: a scripted stylus with pressure, eraser end and buttons; touches down, moving and
// cancelled with their times; a delete-surrounding request.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <mutex>
#include <thread>

#include "interface/touch_input.h"
#include "platform/wayland_clipboard.h"
#include "platform/wayland_tablet.h"
#include "platform/wayland_text_input.h"
#include "platform/wayland_touch.h"
#include "support/selection_writer.h"
#include "support/temp_dir.h"
#include "support/wayland_client.h"
#include <tablet-unstable-v2-server.h>
#include <text-input-unstable-v3-server.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Serves as the destroy or release entry in the request tables below. Destroying the resource also
// runs its destructor if one was set, as source_gone is for data sources.
void destroy_resource(wl_client*, wl_resource* r) { wl_resource_destroy(r); }

// What the compositor knows of its one client.
struct Compositor {
  wl_display* display = nullptr;
  std::string socket;
  // Set when the client creates its surface; keyboard focus, pen proximity and touches are sent to
  // it.
  wl_resource* surface = nullptr;
  wl_resource* tablet_seat = nullptr;
  wl_resource* tablet = nullptr;
  // One entry for each touch object the client asked for, in order of asking.
  std::vector<wl_resource*> touches;
  wl_resource* text_input = nullptr;
  // The next event serial. It starts at 1, so a keyboard_serial of 0 means no focus was ever sent.
  uint32_t serial = 1;
  // The clipboard: our keyboard's enter serial, the client's data device, the selection it set
  // (its source, its types and the serial it gave) and the bytes a foreign offer hands out.
  uint32_t keyboard_serial = 0;
  wl_resource* data_device = nullptr;
  // Filled by source_offer while the client describes a source, and erased by source_gone when the
  // source is destroyed.
  std::map<wl_resource*, std::vector<std::string>> source_types;
  wl_resource* selection_source = nullptr;
  uint32_t selection_serial = 0;
  std::map<wl_resource*, std::map<std::string, std::string>> foreign;  // offer -> type -> bytes

  std::thread thread;
  // Read by the loop without the mutex, hence atomic.
  std::atomic<bool> stop{false};
  // Guards the pending steps and the state that request handlers write on the compositor's thread
  // and tests read on theirs. Script steps run without it.
  std::mutex mutex;
  std::vector<std::function<void()>> pending;  // run on the compositor's thread

  // Runs the script step on the compositor's thread and sends what it queued.
  void run(std::function<void()> step) {
    // Only queues the step and returns before it has run. A step that captures locals by reference
    // therefore needs its caller to wait for its effect before those locals go away.
    std::lock_guard lock(mutex);
    pending.push_back(std::move(step));
  }
  template <typename Pred>
  bool has(Pred pred) {
    // The predicate runs with the mutex held, and std::mutex is not recursive, so it must not call
    // has or run itself.
    std::lock_guard lock(mutex);
    return pred();
  }
};

// wl_surface: only destroy is ever asked for.
const struct wl_surface_interface kSurface = {destroy_resource};
void create_surface(wl_client* client, wl_resource* r, uint32_t id) {
  // The user data is the Compositor that was given to wl_global_create and passed on by the bind
  // function.
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  c->surface = wl_resource_create(client, &wl_surface_interface, 1, id);
  wl_resource_set_implementation(c->surface, &kSurface, c, nullptr);
}
void create_region(wl_client*, wl_resource*, uint32_t) {}
const struct wl_compositor_interface kCompositor = {create_surface, create_region};
// The bind functions follow one pattern: data is the fixture's Compositor, and it becomes the
// resource's user data so that the request handlers can find it.
void bind_compositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(r, &kCompositor, data, nullptr);
}

const struct wl_touch_interface kTouch = {destroy_resource};
// A pointer is offered with the seat but never sends an event, and its cursor requests are
// dropped.
const struct wl_pointer_interface kPointer = {
    [](wl_client*, wl_resource*, uint32_t, wl_resource*, int32_t, int32_t) {}, destroy_resource};
void get_pointer(wl_client* client, wl_resource* seat, uint32_t id) {
  wl_resource* p = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(p, &kPointer, nullptr, nullptr);
}
const struct wl_keyboard_interface kKeyboard = {destroy_resource};
// A keyboard gets no keymap and the focus on the client's surface at once.
void get_keyboard(wl_client* client, wl_resource* seat, uint32_t id) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(seat));
  std::lock_guard lock(c->mutex);
  wl_resource* k = wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(k, &kKeyboard, c, nullptr);
  // The keymap event must carry a file descriptor even when there is no keymap, so an empty file
  // with size 0 stands in. libwayland duplicates the descriptor when it queues the event, so it
  // can be closed right after.
  const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
  wl_keyboard_send_keymap(k, WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, none, 0);
  close(none);
  // An enter event needs a surface. Without one the keyboard gets no focus and keyboard_serial
  // keeps its value, which is why SetUp makes the surface before a test opens the clipboard.
  if (c->surface == nullptr) return;
  wl_array keys;
  wl_array_init(&keys);
  // Remembered so that the clipboard test can check that the client sets its selection with this
  // very serial.
  c->keyboard_serial = c->serial++;
  wl_keyboard_send_enter(k, c->keyboard_serial, c->surface, &keys);
  wl_array_release(&keys);
}
void get_touch(wl_client* client, wl_resource* seat, uint32_t id) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(seat));
  std::lock_guard lock(c->mutex);
  wl_resource* t = wl_resource_create(client, &wl_touch_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(t, &kTouch, c, nullptr);
  c->touches.push_back(t);
}
const struct wl_seat_interface kSeat = {get_pointer, get_keyboard, get_touch, destroy_resource};
void bind_seat(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(r, &kSeat, data, nullptr);
  // A client may ask for a touch, keyboard or pointer object only once the seat has announced it,
  // so this goes out as soon as the seat is bound.
  wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_TOUCH | WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
}

// The data device manager. A selection the client sets comes back to it as an offer of the
// same types, as a compositor hands it to every client; reading that offer asks the client's
// source. A foreign offer writes the bytes the test gave it.
void source_offer(wl_client*, wl_resource* r, const char* type) {
  // A source names its types one request at a time; they are collected in order until
  // set_selection offers them.
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  c->source_types[r].emplace_back(type);
}
// The destructor of a data source. It runs when the client destroys the source and also when the
// client disconnects, so selection_source never points at a freed resource. It takes the mutex, so
// a source must not be destroyed by code that already holds it.
void source_gone(wl_resource* r) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  c->source_types.erase(r);
  if (c->selection_source == r) c->selection_source = nullptr;
}
const struct wl_data_source_interface kSource = {source_offer, destroy_resource};
void offer_accept(wl_client*, wl_resource*, uint32_t, const char*) {}
// Serves a read of either kind of offer. A foreign offer is found in the map and its bytes are
// written here, or none if the type has no entry; otherwise the request goes on to the client's
// own source.
void offer_receive(wl_client*, wl_resource* r, const char* type, int32_t fd) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::string bytes;
  {
    std::lock_guard lock(c->mutex);
    if (auto it = c->foreign.find(r); it != c->foreign.end()) {
      if (auto t = it->second.find(type); t != it->second.end()) bytes = t->second;
    } else if (c->selection_source != nullptr) {
      // libwayland sends the source a duplicate of the descriptor. This side's copy goes on to the
      // writer below with no bytes to write.
      wl_data_source_send_send(c->selection_source, type, fd);
    }
  }
  // Written from a thread of its own, as another program would, while the client reads.
  test::write_selection_bytes(fd, std::move(bytes));
}
const struct wl_data_offer_interface kOffer = {offer_accept, offer_receive, destroy_resource};
// Announces an offer of these types as the client's selection; `bytes` by type for a foreign one.
wl_resource* send_selection(Compositor& c, const std::vector<std::string>& types,
                            std::optional<std::map<std::string, std::string>> bytes) {
  // The id 0 lets the server pick one, since the offer is created by an event and not by a client
  // request. The function does not lock, because set_selection calls it with the mutex already
  // held.
  wl_resource* offer = wl_resource_create(wl_resource_get_client(c.data_device), &wl_data_offer_interface,
                                          wl_resource_get_version(c.data_device), 0);
  wl_resource_set_implementation(offer, &kOffer, &c, nullptr);
  // Entered before the offer is announced. An offer without an entry here counts as the client's
  // own selection in offer_receive.
  if (bytes) c.foreign[offer] = std::move(*bytes);
  // The protocol fixes this order: the offer is introduced, then its types are listed, then it is
  // named as the selection.
  wl_data_device_send_data_offer(c.data_device, offer);
  for (const std::string& t : types) wl_data_offer_send_offer(offer, t.c_str());
  wl_data_device_send_selection(c.data_device, offer);
  return offer;
}
void start_drag(wl_client*, wl_resource*, wl_resource*, wl_resource*, wl_resource*, uint32_t) {}
void set_selection(wl_client*, wl_resource* r, wl_resource* source, uint32_t serial) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  // The source being replaced is told so, but setting the same source again does not cancel it.
  if (c->selection_source != nullptr && c->selection_source != source) wl_data_source_send_cancelled(c->selection_source);
  c->selection_source = source;
  c->selection_serial = serial;
  // A null source clears the selection, and no new offer follows.
  if (source != nullptr) send_selection(*c, c->source_types[source], std::nullopt);
}
const struct wl_data_device_interface kDevice = {start_drag, set_selection, destroy_resource};
void create_source(wl_client* client, wl_resource* r, uint32_t id) {
  wl_resource* s = wl_resource_create(client, &wl_data_source_interface, wl_resource_get_version(r), id);
  // The only resource here with a destructor, because the compositor's state refers to sources
  // that the client may drop at any time.
  wl_resource_set_implementation(s, &kSource, wl_resource_get_user_data(r), source_gone);
}
void get_data_device(wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  // Foreign offers are sent to this device, so tests wait until it exists before they script one.
  c->data_device = wl_resource_create(client, &wl_data_device_interface, wl_resource_get_version(r), id);
  wl_resource_set_implementation(c->data_device, &kDevice, c, nullptr);
}
const struct wl_data_device_manager_interface kDeviceManager = {create_source, get_data_device};
void bind_device_manager(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_data_device_manager_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(r, &kDeviceManager, data, nullptr);
}

void set_cursor(wl_client*, wl_resource*, uint32_t, wl_resource*, int32_t, int32_t) {}
const struct zwp_tablet_tool_v2_interface kTool = {set_cursor, destroy_resource};
const struct zwp_tablet_v2_interface kTablet = {destroy_resource};
const struct zwp_tablet_seat_v2_interface kTabletSeat = {destroy_resource};
// Answers with a tablet already plugged in: its resource is made by the server under id 0,
// announced on the seat and closed with done, which ends its description. Pens are added later by
// the test's script.
void get_tablet_seat(wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  c->tablet_seat = wl_resource_create(client, &zwp_tablet_seat_v2_interface, 1, id);
  wl_resource_set_implementation(c->tablet_seat, &kTabletSeat, c, nullptr);
  c->tablet = wl_resource_create(client, &zwp_tablet_v2_interface, 1, 0);
  wl_resource_set_implementation(c->tablet, &kTablet, c, nullptr);
  zwp_tablet_seat_v2_send_tablet_added(c->tablet_seat, c->tablet);
  zwp_tablet_v2_send_done(c->tablet);
}
const struct zwp_tablet_manager_v2_interface kTabletManager = {get_tablet_seat, destroy_resource};
void bind_tablet_manager(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &zwp_tablet_manager_v2_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(r, &kTabletManager, data, nullptr);
}

// The text-input requests are accepted and ignored. They still need entries in the table, because
// libwayland calls the handler through it for each request that arrives.
void ti_enable(wl_client*, wl_resource*) {}
void ti_disable(wl_client*, wl_resource*) {}
void ti_surrounding(wl_client*, wl_resource*, const char*, int32_t, int32_t) {}
void ti_cause(wl_client*, wl_resource*, uint32_t) {}
void ti_purpose(wl_client*, wl_resource*, uint32_t, uint32_t) {}
void ti_rect(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void ti_commit(wl_client*, wl_resource*) {}
const struct zwp_text_input_v3_interface kTextInput = {destroy_resource, ti_enable, ti_disable, ti_surrounding,
                                                       ti_cause,         ti_purpose, ti_rect,  ti_commit};
void get_text_input(wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
  auto* c = static_cast<Compositor*>(wl_resource_get_user_data(r));
  std::lock_guard lock(c->mutex);
  // Kept so that the script can send deletions to it; the test waits for it to be set.
  c->text_input = wl_resource_create(client, &zwp_text_input_v3_interface, 1, id);
  wl_resource_set_implementation(c->text_input, &kTextInput, c, nullptr);
}
const struct zwp_text_input_manager_v3_interface kTextInputManager = {destroy_resource, get_text_input};
void bind_text_input_manager(wl_client* client, void* data, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &zwp_text_input_manager_v3_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(r, &kTextInputManager, data, nullptr);
}

// Runs the compositor on its own thread and the client on the test's thread. Tests reach the
// compositor's state through run, which queues work for its thread, and has, which looks at it
// under the mutex; until keeps the client pumping in between.
class WaylandLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the socket is added and the client connects, since libwayland looks in this
    // directory on both sides.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    c.display = wl_display_create();
    ASSERT_NE(c.display, nullptr);
    // Picks the first free display name in the runtime directory.
    const char* name = wl_display_add_socket_auto(c.display);
    ASSERT_NE(name, nullptr);
    c.socket = name;
    // The globals are created before the thread starts, so only one thread at a time touches the
    // display; libwayland's server side is not made for concurrent use.
    wl_global_create(c.display, &wl_compositor_interface, 4, &c, bind_compositor);
    wl_global_create(c.display, &wl_seat_interface, 5, &c, bind_seat);
    // A second seat, which the layers leave alone.
    wl_global_create(c.display, &wl_seat_interface, 5, &c, bind_seat);
    wl_global_create(c.display, &zwp_tablet_manager_v2_interface, 1, &c, bind_tablet_manager);
    wl_global_create(c.display, &zwp_text_input_manager_v3_interface, 1, &c, bind_text_input_manager);
    wl_global_create(c.display, &wl_data_device_manager_interface, 3, &c, bind_device_manager);
    c.thread = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(c.display);
      while (!c.stop) {
        // Waits at most 5 ms for client requests, so that queued steps and the stop flag are
        // noticed even when the client is silent.
        wl_event_loop_dispatch(loop, 5);
        std::vector<std::function<void()>> steps;
        {
          std::lock_guard lock(c.mutex);
          // Takes the whole queue under the mutex and runs it after release, so a step may itself
          // lock, and the test can queue more meanwhile.
          steps.swap(c.pending);
        }
        for (auto& step : steps) step();
        // Events sent by handlers and steps only sit in a buffer until this flush.
        wl_display_flush_clients(c.display);
      }
    });
    // Comes after the thread has started, since the client's requests need a running compositor to
    // answer them.
    client = test::connect_wayland(c.socket);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(test::make_wayland_surface(client));
  }

  void TearDown() override {
    // The layers go first, as they were made on the client's connection; the compositor stops only
    // after the client has disconnected.
    tablet.reset();
    text.reset();
    touch.reset();
    test::disconnect_wayland(client);
    c.stop = true;
    // SetUp may have failed before the thread or the display existed, so both are checked. The
    // join must precede the display's destruction because the loop uses it.
    if (c.thread.joinable()) c.thread.join();
    if (c.display) wl_display_destroy(c.display);
  }

  // Pumps until the predicate holds (10 s at most).
  bool until(const std::function<bool()>& pred) {
    // The predicate is called over and over and does the pumping itself, so it may have side
    // effects and must not block for long.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::yield();
    }
    // One last look after the deadline, for a condition that came true just before it.
    return pred();
  }

  // Declared first and so destroyed last: the directory holding the socket outlives everything
  // that uses it.
  test::TempDir runtime;
  Compositor c;
  wl_display* client = nullptr;
  platform::TabletLayerPtr tablet;
  std::unique_ptr<platform::TextInputState> text;
  std::unique_ptr<platform::TouchHook> touch;
};

TEST_F(WaylandLayers, StylusWithPressureEraserEndAndButtons) {
  auto made = platform::create_tablet_layer(client);
  ASSERT_TRUE(made) << made.error();
  tablet = std::move(*made);
  // The script below uses the tablet and its seat, so both must exist on the compositor's side
  // first.
  ASSERT_TRUE(until([&] { return c.has([&] { return c.tablet != nullptr; }); }));

  std::vector<PenRecord> got;
  // Collects records over as many pumps as it takes, since one pump may deliver only part of the
  // script. It stops at the wanted count or when until gives up.
  auto pump = [&](size_t want) {
    return until([&] {
      auto r = platform::pump_tablet_layer(*tablet);
      if (!r) return false;
      got.insert(got.end(), r->begin(), r->end());
      return got.size() >= want;
    });
  };

  c.run([this] {
    auto tool = [&](uint32_t type, uint32_t serial_lo) {
      // A tool is announced like the tablet: made by the server, introduced on the seat,
      // described, and closed with done. The low half of the hardware serial, 7 or 8, is what the
      // records must show as tool_key.
      wl_resource* t = wl_resource_create(wl_resource_get_client(c.tablet_seat), &zwp_tablet_tool_v2_interface, 1, 0);
      wl_resource_set_implementation(t, &kTool, &c, nullptr);
      zwp_tablet_seat_v2_send_tool_added(c.tablet_seat, t);
      zwp_tablet_tool_v2_send_type(t, type);
      zwp_tablet_tool_v2_send_hardware_serial(t, 0, serial_lo);
      zwp_tablet_tool_v2_send_done(t);
      return t;
    };
    wl_resource* pen = tool(ZWP_TABLET_TOOL_V2_TYPE_PEN, 7);
    wl_resource* eraser = tool(ZWP_TABLET_TOOL_V2_TYPE_ERASER, 8);
    // Each frame closes a group of events that belong together. The records expected below follow
    // these groups.
    zwp_tablet_tool_v2_send_proximity_in(pen, c.serial++, c.tablet, c.surface);
    zwp_tablet_tool_v2_send_frame(pen, 10);
    zwp_tablet_tool_v2_send_down(pen, c.serial++);
    zwp_tablet_tool_v2_send_motion(pen, wl_fixed_from_double(12.5), wl_fixed_from_double(30));
    // Pressure runs from 0 to 65535, so 32768 is about 0.500008, within the 1e-4 allowed below.
    zwp_tablet_tool_v2_send_pressure(pen, 32768);
    zwp_tablet_tool_v2_send_frame(pen, 11);
    zwp_tablet_tool_v2_send_motion(pen, wl_fixed_from_double(14), wl_fixed_from_double(31));
    zwp_tablet_tool_v2_send_frame(pen, 12);
    zwp_tablet_tool_v2_send_button(pen, c.serial++, 0x14b, ZWP_TABLET_TOOL_V2_BUTTON_STATE_PRESSED);
    zwp_tablet_tool_v2_send_frame(pen, 13);
    // Release, up and leaving share one frame and must still come out as three records, in this
    // order.
    zwp_tablet_tool_v2_send_button(pen, c.serial++, 0x14b, ZWP_TABLET_TOOL_V2_BUTTON_STATE_RELEASED);
    zwp_tablet_tool_v2_send_up(pen);
    zwp_tablet_tool_v2_send_proximity_out(pen);
    zwp_tablet_tool_v2_send_frame(pen, 14);
    zwp_tablet_tool_v2_send_proximity_in(eraser, c.serial++, c.tablet, c.surface);
    zwp_tablet_tool_v2_send_motion(eraser, wl_fixed_from_double(1), wl_fixed_from_double(2));
    zwp_tablet_tool_v2_send_frame(eraser, 15);
    // No proximity-out is sent for the eraser; its removal alone must produce the final Out
    // record.
    zwp_tablet_tool_v2_send_removed(eraser);
  });
  // The frames give 1, 2, 1, 1, 3 and 2 records, and the removal gives one more: 11 in all.
  ASSERT_TRUE(pump(11)) << got.size();
  using K = PenRecordKind;
  const std::vector<K> kinds = {K::In, K::Down, K::Pose, K::Pose, K::Button, K::Button,
                                K::Up, K::Out,  K::In,   K::Pose, K::Out};
  // pump stops at 11 or more, so this also catches surplus records, and it keeps the indexing
  // below in range.
  ASSERT_EQ(got.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(got[i].kind, kinds[i]) << i;
  EXPECT_FLOAT_EQ(got[2].x, 12.5f);
  EXPECT_FLOAT_EQ(got[2].y, 30.0f);
  ASSERT_TRUE(got[2].raw_pressure);
  EXPECT_NEAR(*got[2].raw_pressure, 0.5f, 1e-4f);
  EXPECT_FALSE(got[3].raw_pressure);  // that frame carried no pressure
  EXPECT_TRUE(got[4].pressed);
  EXPECT_FALSE(got[5].pressed);
  EXPECT_EQ(got[4].button_id, stylus_button_id(0x14b));
  EXPECT_EQ(got[0].tool_key, 7u);
  EXPECT_FALSE(got[0].eraser);
  EXPECT_EQ(got[9].tool_key, 8u);
  EXPECT_TRUE(got[9].eraser);
  EXPECT_TRUE(got[10].eraser);  // removed: the eraser leaves
  // Down waits for its pose in the handling order.
  const auto ordered = order_pen_batch(got);
  // In order of arrival Down was at index 1 and its pose at 2; order_pen_batch must swap them, so
  // that the pen goes down where it is and not at an older position.
  EXPECT_EQ(ordered[1].kind, K::Pose);
  EXPECT_EQ(ordered[2].kind, K::Down);
}

TEST_F(WaylandLayers, TouchRecordsCarryTheCompositorTime) {
  // The records are reached through a free function and not the fixture, so they are drained
  // first; leftovers would upset the counts below.
  while (touch_records().take_time(0, TouchRecordPhase::None)) {}
  touch = platform::create_touch_hook(client);
  ASSERT_TRUE(until([&] {
    platform::pump_touch_hook(*touch);
    return c.has([&] { return !c.touches.empty(); });
  }));
  c.run([this] {
    wl_resource* t = c.touches.front();
    // The touch id is 3 and the times are 1000 and 1016 ms, chosen by the script so that they can
    // be told from the present time.
    wl_touch_send_down(t, c.serial++, 1000, c.surface, 3, wl_fixed_from_int(10), wl_fixed_from_int(10));
    wl_touch_send_motion(t, 1016, 3, wl_fixed_from_int(20), wl_fixed_from_int(10));
    wl_touch_send_frame(t);
    wl_touch_send_cancel(t);
  });
  // Waits for three records: the down, the motion and the cancel.
  ASSERT_TRUE(until([&] {
    platform::pump_touch_hook(*touch);
    return touch_records().size() >= 3;
  }));
  EXPECT_EQ(touch_records().take_time(3, TouchRecordPhase::Started), 1000u);
  EXPECT_EQ(touch_records().take_time(3, TouchRecordPhase::Moved), 1016u);
  // The cancel ends the search: a cancelled touch takes the present time.
  EXPECT_EQ(touch_records().take_time(3, TouchRecordPhase::Ended), std::nullopt);
  // The search for an end has also used up the cancel record, so nothing is left for a later touch
  // with the same id.
  EXPECT_EQ(touch_records().size(), 0u);
}

TEST_F(WaylandLayers, DeleteSurroundingRequestsAreSummed) {
  text = platform::create_text_input(client);
  // Both ends must be ready: the client's object, and the compositor's resource that the script
  // sends to.
  ASSERT_TRUE(until([&] {
    platform::text_input_step(*text);
    return text->text_input_object != nullptr && c.has([&] { return c.text_input != nullptr; });
  }));
  platform::offer_surrounding_text(*text);
  c.run([this] {
    // Three requests of one before the cursor and one of two after it must add up to 3 and 2;
    // keeping only the latest would give 0 and 2.
    for (int i = 0; i < 3; ++i) zwp_text_input_v3_send_delete_surrounding_text(c.text_input, 1, 0);
    zwp_text_input_v3_send_delete_surrounding_text(c.text_input, 0, 2);
    zwp_text_input_v3_send_commit_string(c.text_input, "ignored");
    // Text-input events are pending until done, which applies them together.
    zwp_text_input_v3_send_done(c.text_input, 1);
  });
  ASSERT_TRUE(until([&] {
    platform::text_input_step(*text);
    // The two after the cursor are sent last, so once they are counted the three before it are in
    // as well.
    return text->delete_after == 2;
  }));
  EXPECT_EQ(platform::take_text_input_deletes(*text), (std::pair<uint32_t, uint32_t>{3, 2}));
  // Taking the counts resets them, so the same deletion is not carried out twice.
  EXPECT_EQ(platform::take_text_input_deletes(*text), (std::pair<uint32_t, uint32_t>{0, 0}));
}

// Reads what a selection's owner writes for this type, as another program would.
std::string read_source(Compositor& c, const char* type) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  c.run([&c, type, w = fds[1]] {
    if (c.selection_source != nullptr) wl_data_source_send_send(c.selection_source, type, w);
    // The source gets its own duplicate of the write end. Unless this one is closed too, the read
    // below would never see the end of the data; with no source set, closing it makes the result
    // empty.
    close(w);
  });
  std::string out;
  char buf[4096];
  // Reads until end of file or an error and blocks meanwhile, so the source has to be served on a
  // thread other than this one.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

TEST_F(WaylandLayers, ClipboardReadsForeignOffersThroughAPipeWithinTheCap) {
  auto opened = platform::open_wayland_clipboard(client);
  ASSERT_TRUE(opened) << opened.error();
  std::shared_ptr<SystemClipboard> clip = *opened;
  // send_selection creates its offers on the data device, so the client must have asked for one
  // first.
  ASSERT_TRUE(until([&] { return c.has([&] { return c.data_device != nullptr; }); }));
  EXPECT_EQ(clip->get(ClipboardKind::Png, 1024), std::nullopt);  // nothing offered yet

  // A picture larger than a pipe holds, and a text, from another program.
  std::string png(300000, '\0');
  // The bytes differ from one position to the next, so a chunk lost or shifted between reads would
  // show in the comparison.
  for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
  c.run([&] {
    // The HTML type is listed without bytes: the clipboard has to pick the types it needs from
    // among others.
    send_selection(c, {"text/html", "image/png", "text/plain;charset=utf-8"},
                   std::map<std::string, std::string>{{"image/png", png}, {"text/plain;charset=utf-8", "Grüße"}});
  });
  std::optional<std::string> got;
  // The offer arrives at some later moment, so the read is repeated until it gives a value, which
  // the predicate keeps in got.
  ASSERT_TRUE(until([&] { return (got = clip->get(ClipboardKind::Png, 1u << 20)).has_value(); }));
  EXPECT_EQ(*got, png);
  EXPECT_EQ(clip->get(ClipboardKind::Text, 1024), "Grüße");
  // Over the cap the read stops and gives nothing.
  EXPECT_EQ(clip->get(ClipboardKind::Png, png.size() - 1), std::nullopt);

  // A text under the old X11 name only; no picture then.
  c.run([&] { send_selection(c, {"UTF8_STRING"}, std::map<std::string, std::string>{{"UTF8_STRING", "zwei"}}); });
  // Until the new selection arrives the old text may still be returned, so this waits for the
  // exact word and not just for any text.
  ASSERT_TRUE(until([&] { return clip->get(ClipboardKind::Text, 1024) == "zwei"; }));
  EXPECT_EQ(clip->get(ClipboardKind::Png, 1u << 20), std::nullopt);
}

TEST_F(WaylandLayers, ClipboardOffersOurPictureWithTheInputSerialUntilAnotherTakesIt) {
  auto opened = platform::open_wayland_clipboard(client);
  ASSERT_TRUE(opened) << opened.error();
  std::shared_ptr<SystemClipboard> clip = *opened;
  // An empty picture is refused.
  EXPECT_FALSE(clip->set_png(std::string()));
  const std::string png(200000, 'p');
  // The keyboard's focus is heard while opening: a copy can follow at once.
  ASSERT_TRUE(clip->set_png(png));
  // set_png returns without the compositor having handled the request, so its effect is awaited
  // here.
  ASSERT_TRUE(until([&] { return c.has([&] { return c.selection_source != nullptr; }); }));
  // The selection must carry the serial of the keyboard's enter event and offer the picture type
  // alone.
  EXPECT_TRUE(c.has([&] {
    return c.selection_serial == c.keyboard_serial && c.source_types[c.selection_source] == std::vector<std::string>{"image/png"};
  }));
  // Another program reads it, and so does the program itself (served by its own thread).
  EXPECT_EQ(read_source(c, "image/png"), png);
  std::optional<std::string> own;
  // Goes the full circle: set_selection echoed the source as an offer, and reading that offer
  // makes offer_receive ask the same source for the bytes.
  ASSERT_TRUE(until([&] { return (own = clip->get(ClipboardKind::Png, 1u << 20)).has_value(); }));
  EXPECT_EQ(*own, png);
  EXPECT_EQ(clip->get(ClipboardKind::Text, 1024), std::nullopt);

  // A copy elsewhere cancels our source, which the program then lets go.
  c.run([&] {
    // Plays the part of another program's copy: the old source is cancelled, then a foreign offer
    // becomes the selection.
    wl_data_source_send_cancelled(c.selection_source);
    send_selection(c, {"text/plain"}, std::map<std::string, std::string>{{"text/plain", "fremd"}});
  });
  // The step does not clear selection_source itself. It becomes null only through source_gone, so
  // this shows that the client destroyed its cancelled source.
  ASSERT_TRUE(until([&] { return c.has([&] { return c.selection_source == nullptr; }); }));
  ASSERT_TRUE(until([&] { return clip->get(ClipboardKind::Text, 1024) == "fremd"; }));
}

}  // namespace
}  // namespace tavrin
