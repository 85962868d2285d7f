/*
 * Checks how much of the window must be redrawn for the next frame, given what was shown last and
 * what comes next. The table starts each case from the same two frames, which differ only in the
 * live stroke's rectangle, lets a small function alter the inputs and compares what frame_damage
 * returns. A result without a value stands for the whole window, an empty rectangle for nothing to
 * draw. A second test pins rect_union, whose arithmetic the expected rectangles follow.
 */
#include "render/frame_damage.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

// Both frames of a case come from here with equal ink, interface and size, so a difference beyond
// the live rectangle was put there by the case itself.
ShownFrame frame_with_live(std::optional<PixelRect> live) {
  ShownFrame f;
  f.known = true;
  f.ink_passes = 7;
  f.ink_texture = 3;
  f.ui_picture = 0xabcdef;
  f.width = 1280;
  f.height = 850;
  f.live = live;
  return f;
}

TEST(FrameDamage, WholeWindowOrRectangle) {
  const PixelRect before{100, 200, 50, 40};
  // Together with the rectangle above this spans x 100 to 180 and y 190 to 240, hence the {100,
  // 190, 80, 50} of the first case.
  const PixelRect now{120, 190, 60, 30};
  struct Case {
    const char* name;
    std::function<void(FrameDamageInputs&)> set;
    std::optional<PixelRect> damage;
  };
  const Case cases[] = {
      {"the live stroke grew: both rectangles", [](FrameDamageInputs&) {}, PixelRect{100, 190, 80, 50}},
      {"the stroke began: its rectangle", [](FrameDamageInputs& i) { i.shown.live.reset(); }, now},
      {"the stroke ended without ink added: where it was", [](FrameDamageInputs& i) { i.next.live.reset(); }, before},
      {"nothing changed: nothing drawn",
       [](FrameDamageInputs& i) { i.shown.live.reset(); i.next.live.reset(); }, PixelRect{0, 0, 0, 0}},
      {"a surface that loses its pixels", [](FrameDamageInputs& i) { i.preserved = false; }, std::nullopt},
      {"nothing presented since the surface was configured", [](FrameDamageInputs& i) { i.shown.known = false; },
       std::nullopt},
      {"a preview or a drag over the canvas", [](FrameDamageInputs& i) { i.cache_and_live_only = false; },
       std::nullopt},
      {"ink drawn into the cache (a finished stroke, a fill step)", [](FrameDamageInputs& i) { ++i.next.ink_passes; },
       std::nullopt},
      {"a page drawn ahead swapped into the cache", [](FrameDamageInputs& i) { i.next.ink_texture = 4; },
       std::nullopt},
      {"the interface changed, its pieces not known", [](FrameDamageInputs& i) { i.next.ui_picture = 0xabcdee; },
       std::nullopt},
      {"one piece of the interface changed (a caret moved on): where it was and where it is, with the stroke",
       [](FrameDamageInputs& i) {
         // Pieces 1 and 3 are equal on both sides and add nothing; piece 3 would otherwise push
         // the lower edge to 610. The middle piece turns from 2 into 4 and reaches x 360, so with
         // the stroke the damage runs from (100, 190) to (360, 420).
         i.shown.ui_parts = {{1, {0, 0, 50, 850}}, {2, {300, 400, 40, 20}}, {3, {600, 600, 10, 10}}};
         i.next.ui_parts = {{1, {0, 0, 50, 850}}, {4, {300, 400, 60, 20}}, {3, {600, 600, 10, 10}}};
         i.next.ui_picture = 0xabcdee;
       },
       PixelRect{100, 190, 260, 230}},
      {"a piece moved without changing what it paints",
       [](FrameDamageInputs& i) {
         i.shown.live.reset();
         i.next.live.reset();
         i.shown.ui_parts = {{2, {300, 400, 40, 20}}};
         i.next.ui_parts = {{2, {310, 400, 40, 20}}};
         i.next.ui_picture = 0xabcdee;
       },
       PixelRect{300, 400, 50, 20}},
      {"a window of the interface came", [](FrameDamageInputs& i) {
         i.shown.ui_parts = {{1, {0, 0, 50, 850}}};
         i.next.ui_parts = {{1, {0, 0, 50, 850}}, {5, {200, 200, 300, 300}}};
         i.next.ui_picture = 0xabcdee;
       },
       std::nullopt},
      {"the picture changed though no piece did", [](FrameDamageInputs& i) {
         // Equal pieces cannot explain a different picture, so no rectangle can be trusted to
         // cover the change.
         i.shown.ui_parts = i.next.ui_parts = {{1, {0, 0, 50, 850}}};
         i.next.ui_picture = 0xabcdee;
       },
       std::nullopt},
      {"a changed piece over a canvas that changed too", [](FrameDamageInputs& i) {
         i.shown.ui_parts = {{2, {300, 400, 40, 20}}};
         i.next.ui_parts = {{4, {300, 400, 40, 20}}};
         i.next.ui_picture = 0xabcdee;
         ++i.next.ink_passes;
       },
       std::nullopt},
      {"the interface went", [](FrameDamageInputs& i) { i.next.ui_picture.reset(); }, std::nullopt},
      {"an interface came", [](FrameDamageInputs& i) { i.shown.ui_picture.reset(); }, std::nullopt},
      {"the window was resized", [](FrameDamageInputs& i) { i.next.width = 1000; }, std::nullopt},
      {"the window was resized in height", [](FrameDamageInputs& i) { i.next.height = 600; }, std::nullopt},
  };
  for (const Case& c : cases) {
    FrameDamageInputs in;
    in.preserved = true;
    in.cache_and_live_only = true;
    in.shown = frame_with_live(before);
    in.next = frame_with_live(now);
    in.next.known = false;  // not read
    c.set(in);
    EXPECT_EQ(frame_damage(in), c.damage) << c.name;
  }
}

TEST(FrameDamage, UnionOfRectangles) {
  EXPECT_EQ(rect_union({0, 0, 10, 10}, {5, 5, 10, 10}), (PixelRect{0, 0, 15, 15}));
  EXPECT_EQ(rect_union({5, 5, 2, 2}, {0, 0, 20, 20}), (PixelRect{0, 0, 20, 20}));
  EXPECT_EQ(rect_union({0, 0, 0, 0}, {3, 4, 5, 6}), (PixelRect{3, 4, 5, 6}));
  // A zero width makes a rectangle empty whatever its height; counted, it would stretch the result
  // to x 9 and y 16.
  EXPECT_EQ(rect_union({3, 4, 5, 6}, {9, 9, 0, 7}), (PixelRect{3, 4, 5, 6}));
  EXPECT_EQ(rect_union({0, 0, 0, 0}, {0, 0, 0, 0}), (PixelRect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavrin
