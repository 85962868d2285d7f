/*
 * Checks the way from raw pen records to the steps that follow from them. Ordering a batch lets a
 * touch start where the next pose places it; pen_record_step takes one record at a time and
 * returns actions, depending on the pen state it updates, a context with tool, scale and hit
 * tests, and the list of learned buttons. That state carries over, so the order of records within
 * a run matters. Most step tests render the actions as words and compare one string, which pins
 * their order as well as their content.
 */
#include "interface/pen_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace tavrin {
namespace {

// Fields not set here keep PenRecord's defaults, so these records share one tool key unless a test
// changes it.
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

// Only a Down whose very next record is a Pose changes places with it. With a Button in between it
// stays put, and of two Downs before a Pose only the second moves behind it.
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
  // With one button known, three more fill the list to four, each appended at the end, so its row
  // is the size minus one.
  for (uint64_t id = 11; id <= 13; ++id) {
    ButtonPress p = press_stylus_button(buttons, id);
    EXPECT_TRUE(p.learned);
    EXPECT_EQ(p.action, StylusAction::Erase);
    EXPECT_EQ(p.row, buttons.size() - 1);
  }
  // The list is full: the press still erases, but there is no row to light and nothing is stored.
  ButtonPress fifth = press_stylus_button(buttons, 14);
  EXPECT_FALSE(fifth.learned);
  EXPECT_EQ(fifth.action, StylusAction::Erase);
  EXPECT_EQ(fifth.row, std::nullopt);
  EXPECT_EQ(buttons.size(), kMaxStylusButtons);
}


// The pen's steps for a run of records, as words: the step's name, and for those that carry
// one, the position and the pressure.
std::string words(const std::vector<pen::Action>& actions) {
  // Indexed by a.index(), so the names must stand in the order of the variant's alternatives; the
  // assertion below checks only their number.
  static const char* names[] = {"Arrived",     "Left",          "Pointer",         "Hover",         "StrokeBegin",
                                "StrokeExtend", "StrokeEnd",     "StrokeAbandon",   "EraseAt",       "EraseEnd",
                                "PanStart",    "PanBy",         "PanEnd",          "SelectPress",   "SelectMove",
                                "SelectRelease", "ClearSelection", "PlaceText",     "MakeSpaceBegin", "MakeSpaceMove",
                                "MakeSpaceEnd", "ChooseTool",    "AcceptSuggestion", "ButtonsLearned", "LightButton",
                                "RawPressure"};
  static_assert(std::size(names) == std::variant_size_v<pen::Action>);
  std::string out;
  char buf[64];
  for (const pen::Action& a : actions) {
    if (!out.empty()) out += ' ';
    out += names[a.index()];
    if (const auto* p = std::get_if<pen::Pointer>(&a)) {
      static const char* kinds[] = {"Move", "Press", "Release", "Gone"};
      out += std::string(".") + kinds[static_cast<int>(p->kind)];
    } else if (const auto* b = std::get_if<pen::StrokeBegin>(&a)) {
      std::snprintf(buf, sizeof buf, "(%g,%g p%g)", b->at.x, b->at.y, b->pressure);
      out += buf;
    } else if (const auto* e = std::get_if<pen::StrokeExtend>(&a)) {
      std::snprintf(buf, sizeof buf, "(%g,%g p%g)", e->at.x, e->at.y, e->pressure);
      out += buf;
    } else if (const auto* end = std::get_if<pen::StrokeEnd>(&a)) {
      out += end->last_point ? "(lift)" : "(gone)";
    } else if (const auto* t = std::get_if<pen::ChooseTool>(&a)) {
      // The tool appears as its enum number: in the expected strings 0 is the pen, 1 the
      // highlighter and 4 the selection tool.
      out += "(" + std::to_string(static_cast<int>(t->tool)) + ")";
    } else if (const auto* l = std::get_if<pen::LightButton>(&a)) {
      out += l->row ? "(" + std::to_string(*l->row) + ")" : std::string("(-)");
    } else if (const auto* pan = std::get_if<pen::PanBy>(&a)) {
      std::snprintf(buf, sizeof buf, "(%g,%g)", pan->delta.x, pan->delta.y);
      out += buf;
    } else if (const auto* f = std::get_if<pen::PanEnd>(&a)) {
      out += f->fling ? "(fling)" : "";
    }
  }
  return out;
}

// Without a pressure raw_pressure stays empty, as for a pose that reports none: no RawPressure
// step results and the pen keeps the pressure it had.
PenRecord pose(float x, float y, std::optional<float> pressure = std::nullopt) {
  PenRecord r = rec(PenRecordKind::Pose, x);
  r.y = y;
  r.raw_pressure = pressure;
  return r;
}
PenRecord eraser(PenRecord r) {
  r.eraser = true;
  return r;
}
PenRecord button(uint64_t id, bool pressed) {
  PenRecord r = rec(PenRecordKind::Button);
  r.button_id = id;
  r.pressed = pressed;
  return r;
}

// Holds what outlives a single record: pen state, context and buttons. A second call to run goes
// on from where the first one stopped, so a test that needs a fresh pen makes a new PenRun.
struct PenRun {
  PenState pen;
  PenContext context;
  std::vector<StylusButton> buttons;
  PenRun() {
    // Positions in the steps are scaled: a pose at 20,30 gives 40,60. The curve below is the
    // identity, so a raw pressure of 0.25 stays 0.25.
    context.scale = 2.0f;
    context.curve = PressureCurve{1.0f, 0.0f};
    context.on_interface = [](Vec2 at) { return at.x < 10.0f; };  // a toolbar along the left edge
    context.on_suggestion = [](Vec2 at) { return at.x > 500.0f; };
    // The selection test gets the scaled position: a pose at y 600 becomes 1200 and hits, though
    // 600 alone would not.
    context.on_selection = [](Vec2 at) { return at.y > 1000.0f; };
  }
  std::string run(const std::vector<PenRecord>& records) {
    std::vector<pen::Action> all;
    for (const PenRecord& r : records) {
      std::vector<pen::Action> step = pen_record_step(pen, r, context, buttons);
      all.insert(all.end(), step.begin(), step.end());
    }
    return words(all);
  }
};

// What a touch does is settled at Down: a tip pressed on the interface keeps sending pointer steps
// after it has moved to x 50, and no stroke starts there. The p0.5 in cases without a pressure is
// the pen's starting value. PanBy(-20,0) is the move from 600 to 590, ten units to the left, times
// the scale of 2.
TEST(PenStep, WhatTheTipDoes) {
  using K = PenRecordKind;
  const PenRecord down = rec(K::Down), up = rec(K::Up), in = rec(K::In), out = rec(K::Out);
  struct Case {
    const char* name;
    Tool tool;
    bool read_only;
    bool has_selection;
    std::vector<PenRecord> records;
    const char* steps;
  } cases[] = {
      {"draws with the pose's pressure, lifted with a last point", Tool::Pen, false, false,
       {in, pose(20, 30, 0.25f), down, pose(21, 30)},
       "Arrived RawPressure Pointer.Move Hover StrokeBegin(40,60 p0.25) StrokeExtend(42,60 p0.25)"},
      {"a lift ends the stroke at its place", Tool::Pen, false, false, {pose(20, 30), down, up, out},
       "Arrived Pointer.Move Hover StrokeBegin(40,60 p0.5) StrokeEnd(lift) Left"},
      {"leaving while down ends the stroke without a last point", Tool::Pen, false, false, {pose(20, 30), down, out},
       "Arrived Pointer.Move Hover StrokeBegin(40,60 p0.5) Left StrokeEnd(gone)"},
      {"the eraser end erases whatever the tool", Tool::Pen, false, false,
       {pose(20, 30), eraser(down), pose(22, 30), up},
       "Arrived Pointer.Move Hover EraseAt Hover EraseAt EraseEnd"},
      {"the eraser tool erases", Tool::Eraser, false, false, {pose(20, 30), down}, "Arrived Pointer.Move Hover EraseAt"},
      {"a tip on the interface clicks it, and keeps to it", Tool::Pen, false, false, {pose(2, 30), down, pose(50, 30), up},
       "Arrived Pointer.Move Pointer.Move Pointer.Press Pointer.Move Pointer.Release"},
      {"leaving while on the interface releases and hides its pointer", Tool::Pen, false, false, {pose(2, 30), down, out},
       "Arrived Pointer.Move Pointer.Move Pointer.Press Left Pointer.Release Pointer.Gone"},
      {"a tap on the math result takes it", Tool::Pen, false, false, {pose(600, 30), down, up},
       "Arrived Pointer.Move AcceptSuggestion Pointer.Release"},
      {"read-only: the tap on the math result pans, and a swipe flings", Tool::Pen, true, false,
       {pose(600, 30), down, pose(590, 30), up}, "Arrived Pointer.Move PanStart PanBy(-20,0) PanEnd(fling)"},
      {"on the selection the pen works it", Tool::Pen, false, true, {pose(20, 600), down, pose(20, 610), up},
       "Arrived Pointer.Move Hover ChooseTool(4) SelectPress SelectMove SelectRelease ChooseTool(0)"},
      {"off the selection it goes and the pen draws", Tool::Highlighter, false, true, {pose(20, 30), down},
       "Arrived Pointer.Move Hover ClearSelection StrokeBegin(40,60 p0.5)"},
      {"the text tool places a box once", Tool::Text, false, false, {pose(20, 30), down, pose(25, 30), up},
       "Arrived Pointer.Move Hover PlaceText Pointer.Move"},
      {"make space drags until the lift", Tool::MakeSpace, false, false, {pose(20, 30), down, pose(20, 40), up},
       "Arrived Pointer.Move Hover MakeSpaceBegin Pointer.Move MakeSpaceMove MakeSpaceEnd"},
      {"an Out of another tool only ends the proximity", Tool::Pen, false, false,
       {pose(20, 30), down, [] { PenRecord o = rec(K::Out); o.tool_key = 9; return o; }()},
       "Arrived Pointer.Move Hover StrokeBegin(40,60 p0.5) Left"},
  };
  for (const Case& c : cases) {
    PenRun run;
    run.context.tool = c.tool;
    run.context.read_only = c.read_only;
    run.context.has_selection = c.has_selection;
    EXPECT_EQ(run.run(c.records), c.steps) << c.name;
  }
}

TEST(PenStep, PressureFollowsTheCurveAndStaysWithoutOne) {
  PenRun run;
  run.context.curve = PressureCurve{2.0f, 0.2f};
  // The part above the threshold is stretched to the full range before the exponent applies: (0.6
  // - 0.2) / (1 - 0.2) is 0.5, squared 0.25. The cases share one run and depend on their order:
  // the missing pressure in the second keeps the 0.25 of the first. NAN counts as no pressure at
  // all.
  struct Case {
    std::optional<float> raw;
    float curved;
  } cases[] = {{0.6f, 0.25f}, {std::nullopt, 0.25f}, {0.1f, 0.0f}, {1.0f, 1.0f}, {NAN, 0.0f}};
  for (const Case& c : cases) {
    run.run({pose(1, 1, c.raw)});
    EXPECT_FLOAT_EQ(run.pen.pressure, c.curved) << (c.raw ? *c.raw : -1.0f);
  }
}

TEST(PenStep, StylusButtons) {
  using K = PenRecordKind;
  const PenRecord down = rec(K::Down), up = rec(K::Up);
  {
    // The first press of an unknown button learns it as Erase, lights its row and erases while
    // held; in the middle of a stroke the stroke goes.
    PenRun run;
    // Letting the button go ends the erasing although the tip is still down; the remaining pose
    // yields only a pointer move and the lift nothing, so the abandoned stroke does not resume.
    EXPECT_EQ(run.run({pose(20, 30), down, button(7, true), pose(22, 30), button(7, false), pose(24, 30), up}),
              "Arrived Pointer.Move Hover StrokeBegin(40,60 p0.5) ButtonsLearned LightButton(0) StrokeAbandon "
              "Hover EraseAt LightButton(-) EraseEnd Pointer.Move");
    ASSERT_EQ(run.buttons.size(), 1u);
    EXPECT_EQ(run.buttons[0].id, 7u);
    EXPECT_EQ(run.buttons[0].action, StylusAction::Erase);
  }
  {
    // A button mapped to the highlighter lends it for the touch; the pen is back after the lift.
    PenRun run;
    run.buttons = {{5, StylusAction::Highlighter}};
    // The press alone only lights the row. The tool changes at Down, before StrokeBegin, and
    // changes back after StrokeEnd, so the whole stroke is made with the lent tool.
    EXPECT_EQ(run.run({pose(20, 30), button(5, true), down, up}),
              "Arrived Pointer.Move LightButton(0) Hover ChooseTool(1) StrokeBegin(40,60 p0.5) StrokeEnd(lift) "
              "ChooseTool(0)");
  }
  {
    // A fifth button erases but is not learned; Nothing keeps the tool.
    PenRun run;
    run.buttons = {{1, StylusAction::Nothing}, {2, StylusAction::Pen}, {3, StylusAction::Pen}, {4, StylusAction::Pen}};
    EXPECT_EQ(run.run({pose(20, 30), button(9, true), down}), "Arrived Pointer.Move LightButton(-) Hover EraseAt");
    EXPECT_EQ(run.buttons.size(), 4u);
    // A new run is needed because the first still has its tip down and button 9 held.
    PenRun nothing;
    nothing.buttons = run.buttons;
    EXPECT_EQ(nothing.run({pose(20, 30), button(1, true), down}),
              "Arrived Pointer.Move LightButton(0) Hover StrokeBegin(40,60 p0.5)");
  }
  {
    // Leaving while a button is held lets it go and puts back the lent tool.
    PenRun run;
    run.buttons = {{5, StylusAction::Select}};
    // Out has to close things in order: the selection drag is released while the selection tool is
    // still chosen, then the pen returns, then the light goes out.
    EXPECT_EQ(run.run({pose(20, 30), button(5, true), down, rec(K::Out)}),
              "Arrived Pointer.Move LightButton(0) Hover ChooseTool(4) SelectPress Left SelectRelease ChooseTool(0) "
              "LightButton(-)");
    EXPECT_FALSE(run.pen.held_button);
  }
}

}  // namespace
}  // namespace tavrin
