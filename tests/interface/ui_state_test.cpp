// The settings as the interface works with them: the eraser radius a stored number gives.
#include "interface/ui_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin {
namespace {

TEST(EraserRadiusInUse, NonFiniteIsThreeMillimetresAndTheRestIsHeldToOneToFifteen) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float stored;
    float in_use;
  } cases[] = {{inf, 3.0f}, {-inf, 3.0f}, {std::nanf(""), 3.0f}, {-2.0f, 1.0f}, {0.0f, 1.0f},
               {0.5f, 1.0f}, {1.0f, 1.0f},  {4.5f, 4.5f},          {15.0f, 15.0f}, {40.0f, 15.0f}};
  for (const auto& c : cases) EXPECT_EQ(eraser_radius_in_use(c.stored), c.in_use) << c.stored;
}

// "eraser_radius_mm": 1e39 reads as infinity; the interface works with 3 mm, and the record
// reports the change, so the next save writes a number the reader takes.
TEST(EraserRadiusInUse, AnOverflowingSettingIsNotUsedNorWrittenBack) {
  Result<UiSettings, JsonError> read = parse_ui_settings(R"({"eraser_radius_mm":1e39})");
  ASSERT_TRUE(read.ok()) << read.error().display();
  ASSERT_TRUE(std::isinf(read->eraser_radius_mm));
  UiSettings settings = *read;
  EXPECT_TRUE(keep_settings_usable(settings));
  EXPECT_EQ(settings.eraser_radius_mm, 3.0f);
  EXPECT_FALSE(keep_settings_usable(settings)) << "a usable record is left as it is";
}

}  // namespace
}  // namespace tavrin
