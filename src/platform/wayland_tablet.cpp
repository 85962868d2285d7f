/*
 * Turns tablet protocol events into PenRecords. Creation binds the first seat and the tablet
 * manager in one round trip, then asks for the tablet seat, whose events announce the tools. Each
 * tool gets a Tool entry as its listener data, and the handlers append to the one records vector
 * in the layer. A pump dispatches the queue, which runs those handlers, and then hands the
 * collected records to the caller. Motion and pressure are gathered until the frame event, while
 * the other recorded events are appended at once.
 */
#include "platform/wayland_tablet.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

#include "platform/wayland_queue.h"
#include <tablet-unstable-v2-client.h>

namespace tavrin::platform {

namespace {

// What is remembered about one tool between its events. The back pointer leads the handlers to the
// layer's records, so the layer has to outlive its tools' proxies.
struct Tool {
  TabletLayer* layer = nullptr;
  zwp_tablet_tool_v2* proxy = nullptr;
  uint64_t key = 0;
  bool eraser = false;
  // The pose gathered in the current frame.
  bool moved = false;
  float x = 0.0f, y = 0.0f;
  // NaN means that no pressure event has come in the current frame; 0 would be a real reading.
  float pressure = NAN;
};

}  // namespace

struct TabletLayer {
  WaylandQueue q;
  wl_seat* seat = nullptr;
  zwp_tablet_manager_v2* manager = nullptr;
  zwp_tablet_seat_v2* tablet_seat = nullptr;
  std::list<Tool> tools;  // stable addresses: each is its proxy's listener data
  // The tablets and pads the compositor announced: proxies of ours, destroyed with the layer
  // (a tablet also when it is removed); nothing is read from them.
  std::vector<zwp_tablet_v2*> tablets;
  std::vector<zwp_tablet_pad_v2*> pads;
  std::vector<PenRecord> records;
};

namespace {

// Fills in only the kind and the tool's identity; position, pressure and button keep the defaults
// of PenRecord unless the caller sets them.
PenRecord record(const Tool& t, PenRecordKind kind) {
  PenRecord r;
  r.kind = kind;
  r.tool_key = t.key;
  r.eraser = t.eraser;
  return r;
}

void push(Tool* t, PenRecordKind kind) { t->layer->records.push_back(record(*t, kind)); }

void on_type(void* data, zwp_tablet_tool_v2*, uint32_t type) {
  static_cast<Tool*>(data)->eraser = type == ZWP_TABLET_TOOL_V2_TYPE_ERASER;
}
// Joins the two halves into one 64-bit key, replacing the provisional one: hi 1 and lo 2 give
// 0x100000002. Records pushed before this event would carry the provisional key.
void on_serial(void* data, zwp_tablet_tool_v2*, uint32_t hi, uint32_t lo) {
  static_cast<Tool*>(data)->key = (uint64_t{hi} << 32) | lo;
}
void on_wacom_id(void*, zwp_tablet_tool_v2*, uint32_t, uint32_t) {}
void on_capability(void*, zwp_tablet_tool_v2*, uint32_t) {}
void on_done(void*, zwp_tablet_tool_v2*) {}
// The Out record is pushed first because it is built from the tool's entry. Removing the entry
// frees what t points to, so nothing may use t after that. An Out is recorded here even when the
// tool had already left proximity, so a reader can see two in a row.
void on_removed(void* data, zwp_tablet_tool_v2* proxy) {
  Tool* t = static_cast<Tool*>(data);
  push(t, PenRecordKind::Out);
  zwp_tablet_tool_v2_destroy(proxy);
  t->layer->tools.remove_if([t](const Tool& other) { return &other == t; });
}
void on_proximity_in(void* data, zwp_tablet_tool_v2*, uint32_t, zwp_tablet_v2*, wl_surface*) {
  push(static_cast<Tool*>(data), PenRecordKind::In);
}
void on_proximity_out(void* data, zwp_tablet_tool_v2*) { push(static_cast<Tool*>(data), PenRecordKind::Out); }
void on_down(void* data, zwp_tablet_tool_v2*, uint32_t) { push(static_cast<Tool*>(data), PenRecordKind::Down); }
void on_up(void* data, zwp_tablet_tool_v2*) { push(static_cast<Tool*>(data), PenRecordKind::Up); }
// Only stores the position, converted from 24.8 fixed point (2560 becomes 10.0); on_frame makes
// the record. A Down in the same frame is appended at once and so comes before the pose of that
// frame.
void on_motion(void* data, zwp_tablet_tool_v2*, wl_fixed_t x, wl_fixed_t y) {
  Tool* t = static_cast<Tool*>(data);
  t->moved = true;
  t->x = static_cast<float>(wl_fixed_to_double(x));
  t->y = static_cast<float>(wl_fixed_to_double(y));
}
void on_pressure(void* data, zwp_tablet_tool_v2*, uint32_t p) {
  Tool* t = static_cast<Tool*>(data);
  t->moved = true;
  // The protocol's range of 0 to 65535 becomes 0 to 1, so 32768 gives about 0.5.
  t->pressure = static_cast<float>(p) / 65535.0f;
}
void on_distance(void*, zwp_tablet_tool_v2*, uint32_t) {}
void on_tilt(void*, zwp_tablet_tool_v2*, wl_fixed_t, wl_fixed_t) {}
void on_rotation(void*, zwp_tablet_tool_v2*, wl_fixed_t) {}
void on_slider(void*, zwp_tablet_tool_v2*, int32_t) {}
void on_wheel(void*, zwp_tablet_tool_v2*, wl_fixed_t, int32_t) {}
void on_button(void* data, zwp_tablet_tool_v2*, uint32_t, uint32_t button, uint32_t state) {
  Tool* t = static_cast<Tool*>(data);
  PenRecord r = record(*t, PenRecordKind::Button);
  r.button_id = stylus_button_id(button);
  r.pressed = state == ZWP_TABLET_TOOL_V2_BUTTON_STATE_PRESSED;
  t->layer->records.push_back(r);
}
void on_frame(void* data, zwp_tablet_tool_v2*, uint32_t) {
  Tool* t = static_cast<Tool*>(data);
  // A frame with only tilt, distance or button events, for example, adds no pose.
  if (!t->moved) return;
  PenRecord r = record(*t, PenRecordKind::Pose);
  // The position is kept from frame to frame, so a frame with pressure alone repeats the last
  // known x and y.
  r.x = t->x;
  r.y = t->y;
  if (!std::isnan(t->pressure)) r.raw_pressure = t->pressure;
  t->layer->records.push_back(r);
  t->moved = false;
  t->pressure = NAN;  // a frame without a pressure event carries none
}

// The entries are matched by position to the protocol's event order, so a handler moved here would
// receive another event's arguments or not fit the type.
const zwp_tablet_tool_v2_listener kToolListener = {
    on_type,      on_serial, on_wacom_id, on_capability, on_done,     on_removed, on_proximity_in,
    on_proximity_out, on_down, on_up,     on_motion,     on_pressure, on_distance, on_tilt,
    on_rotation,  on_slider, on_wheel,    on_button,     on_frame,
};

void on_tablet_name(void*, zwp_tablet_v2*, const char*) {}
void on_tablet_id(void*, zwp_tablet_v2*, uint32_t, uint32_t) {}
void on_tablet_path(void*, zwp_tablet_v2*, const char*) {}
void on_tablet_done(void*, zwp_tablet_v2*) {}
void on_tablet_removed(void* data, zwp_tablet_v2* proxy) {
  std::vector<zwp_tablet_v2*>& tablets = static_cast<TabletLayer*>(data)->tablets;
  // The proxy leaves the list before it is destroyed, otherwise the deleter would destroy it a
  // second time.
  tablets.erase(std::remove(tablets.begin(), tablets.end(), proxy), tablets.end());
  zwp_tablet_v2_destroy(proxy);
}
const zwp_tablet_v2_listener kTabletListener = {on_tablet_name, on_tablet_id, on_tablet_path, on_tablet_done,
                                                on_tablet_removed};

void on_tablet_added(void* data, zwp_tablet_seat_v2*, zwp_tablet_v2* proxy) {
  TabletLayer* layer = static_cast<TabletLayer*>(data);
  layer->tablets.push_back(proxy);
  zwp_tablet_v2_add_listener(proxy, &kTabletListener, layer);
}
void on_tool_added(void* data, zwp_tablet_seat_v2*, zwp_tablet_tool_v2* proxy) {
  TabletLayer* layer = static_cast<TabletLayer*>(data);
  // The reference stays valid while other tools come and go, which a vector would not promise.
  Tool& t = layer->tools.emplace_back();
  t.layer = layer;
  t.proxy = proxy;
  t.key = reinterpret_cast<uintptr_t>(proxy);  // until the tool names its serial
  zwp_tablet_tool_v2_add_listener(proxy, &kToolListener, &t);
}
void on_pad_added(void* data, zwp_tablet_seat_v2*, zwp_tablet_pad_v2* proxy) {
  static_cast<TabletLayer*>(data)->pads.push_back(proxy);
}
const zwp_tablet_seat_v2_listener kSeatListener = {on_tablet_added, on_tool_added, on_pad_added};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  TabletLayer* layer = static_cast<TabletLayer*>(data);
  const std::string_view i(interface);
  // The first seat announced wins and later ones are passed over. Binding at version 1 keeps the
  // seat to the events and requests of that version.
  if (i == wl_seat_interface.name && layer->seat == nullptr) {
    layer->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (i == zwp_tablet_manager_v2_interface.name && layer->manager == nullptr) {
    layer->manager =
        static_cast<zwp_tablet_manager_v2*>(wl_registry_bind(registry, name, &zwp_tablet_manager_v2_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

// Releases the objects from the leaves up: tools, tablets and pads, then the tablet seat, the
// manager and the seat. The flush sends the destroy requests, and the queue goes after the proxies
// that were attached to it. The null checks let a layer that was only partly set up pass through
// here too.
void TabletLayerDeleter::operator()(TabletLayer* layer) const {
  for (Tool& t : layer->tools) zwp_tablet_tool_v2_destroy(t.proxy);
  for (zwp_tablet_v2* t : layer->tablets) zwp_tablet_v2_destroy(t);
  for (zwp_tablet_pad_v2* p : layer->pads) zwp_tablet_pad_v2_destroy(p);
  if (layer->tablet_seat) zwp_tablet_seat_v2_destroy(layer->tablet_seat);
  if (layer->manager) zwp_tablet_manager_v2_destroy(layer->manager);
  if (layer->seat) wl_seat_destroy(layer->seat);
  wl_display_flush(layer->q.display);
  close_wayland_queue(layer->q);
  delete layer;
}

Result<TabletLayerPtr, std::string> create_tablet_layer(wl_display* display) {
  if (display == nullptr) return make_error(std::string(kTabletUnsupportedDisplay));
  // The owning pointer exists before the first step that can fail, so each later error return
  // cleans up through the deleter.
  TabletLayerPtr layer(new TabletLayer);
  layer->q = open_wayland_queue(display);
  wl_registry_add_listener(layer->q.registry, &kRegistryListener, layer.get());
  // The round trip waits until the globals already announced have been through on_global, so the
  // null checks below are meaningful.
  if (wl_display_roundtrip_queue(display, layer->q.queue) < 0) {
    return make_error(std::string("the Wayland connection failed"));
  }
  if (layer->manager == nullptr || layer->seat == nullptr) {
    return make_error(std::string("the compositor offers no tablet manager"));
  }
  layer->tablet_seat = zwp_tablet_manager_v2_get_tablet_seat(layer->manager, layer->seat);
  zwp_tablet_seat_v2_add_listener(layer->tablet_seat, &kSeatListener, layer.get());
  // Sends the request without waiting for an answer; the tools already known to the compositor
  // arrive during later pumps.
  wl_display_flush(display);
  return layer;
}

Result<std::vector<PenRecord>, std::string> pump_tablet_layer(TabletLayer& layer) {
  if (pump_wayland_queue(layer.q) < 0) return make_error(std::string("the Wayland connection failed"));
  std::vector<PenRecord> out;
  // Hands the records over without copying them and leaves the layer's vector empty for the next
  // pump. After a failed pump this is not reached.
  out.swap(layer.records);
  return out;
}

}  // namespace tavrin::platform
