// The pen tablet on Wayland (tablet protocol, version 2), on an event queue of its own on the
// window's connection: the tools in range become plain pen records (in, out, down, up, pose
// with position and pressure, button) that the idle step pumps and handles. The tool's key is
// its hardware serial where the tablet reports one, otherwise its object; the eraser end (an
// eraser tool) is flagged on every record. Tablets and pads are not needed and not listened to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "interface/pen_input.h"

struct wl_display;

namespace tavrin::platform {

// How the layer names itself in the start-up lines.
inline constexpr std::string_view kTabletLayerName = "wl-tablet-v2: ";
// Why the layer does not start on an X11 window.
inline constexpr std::string_view kTabletUnsupportedDisplay = "handle doesn't contain a supported display type";

struct TabletLayer;
struct TabletLayerDeleter {
  void operator()(TabletLayer* layer) const;
};
using TabletLayerPtr = std::unique_ptr<TabletLayer, TabletLayerDeleter>;

// Binds the seat and the tablet manager announced on the display (one round trip on our queue).
// Fails when the compositor offers no tablet manager or no seat.
Result<TabletLayerPtr, std::string> create_tablet_layer(wl_display* display);

// Reads what arrived and gives the tool events since the last pump, in arrival order (a pose
// at the end of its frame); fails when the connection broke.
Result<std::vector<PenRecord>, std::string> pump_tablet_layer(TabletLayer& layer);

}  // namespace tavrin::platform
