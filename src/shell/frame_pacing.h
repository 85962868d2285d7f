// When a requested redraw is drawn. Pointer and pen samples come faster than a display shows
// frames (about 100 a second from a mouse, up to 1000 from a tablet); where the window's swap
// does not wait for the display (a software surface, a swap interval of 0), nothing else keeps
// the loop from drawing a whole frame for every sample. A redraw asked for sooner than one
// refresh period after the last frame is drawn once that period has passed; the events that
// come meanwhile are handled as they arrive, only the drawing waits.
//
// Where the swap waits for the display already, frames are drawn at once: a second wait would
// add latency. The first frame after an idle while is drawn at once as well.
#pragma once

#include <chrono>
#include <optional>

#include "base/clock.h"

namespace tavrin {

// The refresh period used when the display does not say its rate.
inline constexpr int kFallbackRefreshHz = 60;

// A redraw this close to its instant is drawn now: the loop's sleep has millisecond steps.
inline constexpr std::chrono::microseconds kPacingSlack{1000};

struct FramePacingInputs {
  Instant now;
  std::optional<Instant> last_frame;  // when the window's last frame began; none: never drawn
  std::chrono::nanoseconds period{0};
  bool swap_waits = false;  // the window's last present waited for the display
};

// One refresh of a display of `refresh_hz`; of kFallbackRefreshHz when that is not known (0 or
// less).
std::chrono::nanoseconds refresh_period(int refresh_hz);

// The instant the redraw is drawn: `now` or later.
Instant frame_due(const FramePacingInputs& in);

// Whether a present that took `swap_time` waited for the display: a swap that copies or queues
// the frame returns well within a refresh period.
bool swap_waited(std::chrono::nanoseconds swap_time, std::chrono::nanoseconds period);

struct SwapFacts {
  int swap_interval = 0;           // set on the window's surface; 0: the swap never waits
  bool software_renderer = false;  // the frames are rasterised on the processor
  std::chrono::nanoseconds swap_time{0};  // of the last present
  std::chrono::nanoseconds period{0};     // of the display's refresh
};

// Whether the window's presents wait for the display. A software renderer's swap finishes
// drawing the frame and copies it to the window: however long that takes, it is no wait for
// the display, so its frames are always paced.
bool swap_waits_for_display(const SwapFacts& facts);

}  // namespace tavrin
