/*
 * Turns a make-space drag into what is drawn on screen: the limited distance d sets the band's
 * height and the label's number, its sign the colours and the arrow.
 */
#include "interface/make_space_band.h"

#include <cmath>

#include "base/floats.h"
#include "i18n/i18n.h"

namespace tavrin {

MakeSpaceBand make_space_band(const MakeSpaceDrag& drag, float page_width, const ViewTransform& view) {
  // With room 50, a delta of -80 gives -50.
  const float d = fmax_nan(drag.delta, -drag.room);
  MakeSpaceBand band;
  band.x0 = view.offset_x;
  band.x1 = page_width * view.scale + view.offset_x;
  band.y_start = drag.line_y * view.scale + view.offset_y;
  band.y_end = (drag.line_y + d) * view.scale + view.offset_y;
  // Ten units make one millimetre: 124 gives 12, 125 gives 13.
  const int64_t mm = saturating_cast<int64_t>(round_half_away(d / 10.0f));
  if (d >= 0.0f) {
    band.fill = premul8(9, 40, 22, 50);
    band.line = rgb8(39, 174, 96);
    band.label = format_named(tr("⏷ {mm} mm Platz"), {{"mm", mm}});
  } else {
    band.fill = premul8(54, 30, 8, 60);
    band.line = rgb8(211, 84, 0);
    band.label = "⏶ " + std::to_string(mm < 0 ? -mm : mm) + " mm";
  }
  return band;
}

}  // namespace tavrin
