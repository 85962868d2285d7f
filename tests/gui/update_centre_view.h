// The update centre as the GUI tests see it: where its widgets stand in the 1280 × 850 window
// (tool bar on the left, the further-functions area beside it, the centre at the top centre),
// the colours that tell its states, and opening it from the status row's update button.
#pragma once

#include <string>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {

inline constexpr int kStatusRowY = 629;          // the status row at the further-functions area's foot
inline constexpr int kStatusButtonRight = 358;   // its update button's right edge
inline constexpr Point kCheckButton{525, 226};
inline constexpr Point kStarredAsset{566, 422};  // the first artefact of the release
inline constexpr Point kInstallButton{569, 350};

inline const Rgb kGreen{46, 204, 113};
inline const Rgb kRecommended{110, 195, 255};
inline const Rgb kNotes{210, 210, 210};
inline const Rgb kUpdateDot{52, 152, 219};

// The left edge of the status row's update button, which stands at the row's right end and is
// as wide as its text; 0 while the row is not drawn.
inline int status_button_left(const std::string& s) {
  const int y = kStatusRowY - 11;  // inside the button, above its text
  if (!near(pixel(s, kWidth, kStatusButtonRight - 4, y), kButtonFill, 3)) return 0;
  int x = kStatusButtonRight - 4;
  while (x > 100 && near(pixel(s, kWidth, x - 1, y), kButtonFill, 3)) --x;
  return x;
}

// The update centre's state section (below its check button) in the green of "✔ …": up to date,
// or the downloaded file.
inline bool state_row_green(const std::string& s) { return count_colour(s, 440, 280, 840, 295, kGreen, 4) > 30; }

// The release view: its first artefact starred in blue, and the notes under "Änderungen:".
inline bool release_shown(const std::string& s) {
  return count_colour(s, 440, 412, 700, 432, kRecommended, 6) > 40 && count_colour(s, 440, 350, 600, 365, kNotes, 4) > 10;
}

// The tool bar's menu button carries the dot of an update to install.
inline bool update_dot(const std::string& s) { return near(pixel(s, kWidth, 23, 637), kUpdateDot, 4); }

}  // namespace tavrin::gui_test
