// The toast: opacity over time, its colours, its label, and the frames its fade asks for.
#include "interface/toast.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(ToastFade, OpacityOverTime) {
  struct Case {
    float elapsed;
    uint8_t opacity;
  };
  for (const Case& c : {Case{0.0f, 255}, Case{3.0f, 255}, Case{3.5f, 127}, Case{3.999f, 0}, Case{4.0f, 0},
                        Case{10.0f, 0}}) {
    EXPECT_EQ(toast_opacity(c.elapsed), c.opacity) << c.elapsed;
  }
  const ToastClock::time_point t0{std::chrono::seconds(100)};
  const Toast toast{"x", t0};
  EXPECT_EQ(toast_elapsed(toast, t0 - 1s), 0.0f);  // a clock behind the toast
  EXPECT_FLOAT_EQ(toast_elapsed(toast, t0 + 3500ms), 3.5f);
}

TEST(ToastColours, PremultipliedAtOpacity) {
  const ToastColours full = toast_colours(255);
  EXPECT_EQ(full.outline, (Rgba8{46, 204, 113, 255}));
  EXPECT_EQ(full.fill, (Rgba8{18, 23, 28, 235}));
  EXPECT_EQ(full.label, (Rgba8{220, 255, 230, 255}));
  EXPECT_EQ(full.shadow, (Rgba8{0, 0, 0, 130}));
  EXPECT_EQ(toast_colours(128).label, (Rgba8{110, 128, 115, 128}));
  EXPECT_EQ(toast_colours(0).label, (Rgba8{0, 0, 0, 0}));
}

TEST(ToastLabel, CheckMarkForReportsWarningForFailures) {
  Toast ok{"", {}};
  EXPECT_EQ(toast_label_text(ok), "✔ ");
  ok.text = "Gespeichert";
  EXPECT_EQ(toast_label_text(ok), "✔ Gespeichert");
  // A failure shows neither the success mark nor the success outline.
  std::optional<Toast> failed;
  set_error_toast(failed, "Einstellung nicht gespeichert: kaputt", {});
  ASSERT_TRUE(failed && failed->error);
  EXPECT_EQ(toast_label_text(*failed), "⚠ Einstellung nicht gespeichert: kaputt");
  // A failure text with its own warning sign keeps just that one.
  set_error_toast(failed, "⚠ In anderer Instanz geöffnet", {});
  EXPECT_EQ(toast_label_text(*failed), "⚠ In anderer Instanz geöffnet");
  const ToastColours c = toast_colours(255, true);
  EXPECT_NE(c.outline, toast_colours(255).outline);
  EXPECT_EQ(c.outline, (Rgba8{235, 87, 87, 255}));
}

TEST(ToastFrames, NoneBeforeTheFadeThenEveryFrame) {
  const ToastClock::time_point t{std::chrono::seconds(50)};
  std::optional<Toast> toast;
  std::optional<ToastClock::time_point> redraw_at;
  EXPECT_FALSE(toast_wants_frame(toast, t, redraw_at));
  EXPECT_FALSE(redraw_at);

  set_toast(toast, "a", t);
  EXPECT_FALSE(toast_wants_frame(toast, t + 1s, redraw_at));
  ASSERT_TRUE(redraw_at);
  EXPECT_EQ(*redraw_at, t + 3s);
  // An earlier instant already set stays.
  redraw_at = t + 2s;
  EXPECT_FALSE(toast_wants_frame(toast, t + 1s, redraw_at));
  EXPECT_EQ(*redraw_at, t + 2s);
  // From the start of the fade every frame asks for the next.
  EXPECT_TRUE(toast_wants_frame(toast, t + 3s, redraw_at));
  EXPECT_TRUE(toast_wants_frame(toast, t + 3900ms, redraw_at));

  // A new toast during the fade moves the fade to 3 s after it.
  set_toast(toast, "b", t + 3500ms);
  std::optional<ToastClock::time_point> later;
  EXPECT_FALSE(toast_wants_frame(toast, t + 3600ms, later));
  EXPECT_EQ(*later, t + 6500ms);
  EXPECT_EQ(toast->text, "b");
}

}  // namespace
}  // namespace tavrin
