// The make-space band: colour, extent and label for making and closing space.
#include "interface/make_space_band.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

TEST(MakeSpaceBand, GreenWhenMakingOrangeWhenClosing) {
  set_ui_is_english(false);
  const ViewTransform view{10, 20, 0.5f};
  MakeSpaceDrag drag;
  drag.active = true;
  drag.line_y = 1000;
  drag.room = 400;

  drag.delta = 50;
  const MakeSpaceBand make = make_space_band(drag, 2100, view);
  EXPECT_EQ(make.line, rgb8(39, 174, 96));
  EXPECT_EQ(make.label, "⏷ 5 mm Platz");
  EXPECT_FLOAT_EQ(make.x0, 10);
  EXPECT_FLOAT_EQ(make.x1, 1060);
  EXPECT_FLOAT_EQ(make.y_start, 520);
  EXPECT_FLOAT_EQ(make.y_end, 545);

  drag.delta = -120;
  const MakeSpaceBand close = make_space_band(drag, 2100, view);
  EXPECT_EQ(close.line, rgb8(211, 84, 0));
  EXPECT_EQ(close.label, "⏶ 12 mm");
  EXPECT_FLOAT_EQ(close.y_end, 460);

  // Never further up than the space that can be removed.
  drag.delta = -900;
  const MakeSpaceBand limited = make_space_band(drag, 2100, view);
  EXPECT_EQ(limited.label, "⏶ 40 mm");
  EXPECT_FLOAT_EQ(limited.y_end, 320);

  set_ui_is_english(true);
  drag.delta = 50;
  EXPECT_EQ(make_space_band(drag, 2100, view).label, "⏷ 5 mm space");
  set_ui_is_english(false);
}

}  // namespace
}  // namespace tavrin
