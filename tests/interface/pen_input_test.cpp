#include "interface/pen_input.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

PenRecord rec(PenRecordKind kind, float x = 0) {
  PenRecord r;
  r.kind = kind;
  r.x = x;
  return r;
}

std::string kinds(const std::vector<PenRecord>& records) {
  static const char* names[] = {"In", "Out", "Down", "Up", "Pose", "Button"};
  std::string out;
  for (const PenRecord& r : records) out += std::string(out.empty() ? "" : " ") + names[static_cast<int>(r.kind)];
  return out;
}

TEST(PenBatch, DownWaitsForThePoseThatPlacesIt) {
  using K = PenRecordKind;
  struct Case {
    std::vector<PenRecord> batch;
    const char* order;
  } cases[] = {
      {{rec(K::Down), rec(K::Pose, 5)}, "Pose Down"},
      {{rec(K::Down), rec(K::Up)}, "Down Up"},
      {{rec(K::In), rec(K::Down), rec(K::Button), rec(K::Pose)}, "In Down Button Pose"},
      {{rec(K::Down), rec(K::Down), rec(K::Pose)}, "Down Pose Down"},
      {{rec(K::Pose), rec(K::Down)}, "Pose Down"},
      {{rec(K::Down), rec(K::Pose), rec(K::Pose)}, "Pose Down Pose"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(order_pen_batch(c.batch)), c.order);
  // The stroke starts at the pose's place.
  const auto ordered = order_pen_batch({rec(K::Down), rec(K::Pose, 7)});
  EXPECT_EQ(ordered[0].x, 7.0f);
}

TEST(StylusButtons, IdsAreStableAndDistinct) {
  // Stored in ui.json: a change here forgets every learned button.
  EXPECT_EQ(stylus_button_id(0x14b), 0x3eadb765bb92b699ull);
  EXPECT_EQ(stylus_button_id(0x14c), 0x8b281c2afe0e8672ull);
  EXPECT_NE(stylus_button_id(0), stylus_button_id(1));
}

TEST(StylusButtons, UnknownButtonsAreLearnedAsEraseUpToFour) {
  std::vector<StylusButton> buttons{{10, StylusAction::Highlighter}};
  ButtonPress known = press_stylus_button(buttons, 10);
  EXPECT_EQ(known.action, StylusAction::Highlighter);
  EXPECT_EQ(known.row, 0u);
  EXPECT_FALSE(known.learned);
  for (uint64_t id = 11; id <= 13; ++id) {
    ButtonPress p = press_stylus_button(buttons, id);
    EXPECT_TRUE(p.learned);
    EXPECT_EQ(p.action, StylusAction::Erase);
    EXPECT_EQ(p.row, buttons.size() - 1);
  }
  ButtonPress fifth = press_stylus_button(buttons, 14);
  EXPECT_FALSE(fifth.learned);
  EXPECT_EQ(fifth.action, StylusAction::Erase);
  EXPECT_EQ(fifth.row, std::nullopt);
  EXPECT_EQ(buttons.size(), kMaxStylusButtons);
}

}  // namespace
}  // namespace tavrin
