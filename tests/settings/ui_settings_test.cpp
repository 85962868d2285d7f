/*
 * Feeds literal JSON texts, hand-built records and real files through the settings reader, writer
 * and normaliser, and compares whole records together with the German report lines. Reading tests
 * go through read_text, which returns the record and the reported lines, and build the expected
 * record by changing defaults(). Writing tests go the other way round: record to JSON, back
 * through the reader, then compare with the record normalised. The last two tests cover the file
 * system and a path that JSON cannot hold. The report wording and the order of the members are
 * part of what is checked, so a change to either has to be made here too.
 */
#include "settings/ui_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The exact bytes the writer gives for an untouched record: members in declaration order, no white
// space between tokens, floats in short form such as 0.12, and optionals without a value as null.
// The comparison is byte for byte, so adding, renaming or moving a member means changing this text
// as well.
constexpr const char* kDefaultJson =
    R"({"sidebar_side":"Left","paper_theme":"white","adapt_ink_colors":true,"pattern_color":"light",)"
    R"("pressure_curve":{"exponent":1.0,"threshold":0.0},"continuous_scroll":true,)"
    R"("pen_presets":[{"color":[0.12,0.12,0.14,1.0],"width_mm":0.5},{"color":[0.15,0.35,0.85,1.0],"width_mm":0.5},)"
    R"({"color":[0.85,0.2,0.2,1.0],"width_mm":0.5},{"color":[0.18,0.65,0.35,1.0],"width_mm":0.8}],)"
    R"("more_pen_presets":[{"color":[0.55,0.25,0.75,1.0],"width_mm":0.5},{"color":[0.95,0.55,0.1,1.0],"width_mm":0.5},)"
    R"({"color":[0.45,0.45,0.48,1.0],"width_mm":0.5}],"active_pen":0,)"
    R"("highlighter_colors":[[1.0,0.95,0.1,0.35],[0.2,0.9,0.3,0.35],[0.25,0.7,1.0,0.35],[1.0,0.3,0.65,0.35]],)"
    R"("active_highlighter":0,"text_colors":[[0.12,0.12,0.14,1.0],[0.15,0.35,0.85,1.0],[0.85,0.2,0.2,1.0],)"
    R"([0.18,0.65,0.35,1.0],[0.45,0.45,0.48,1.0]],"active_text_color":0,"stylus_buttons":[],"language":null,)"
    R"("eraser_radius_mm":3.0,"storage_dir":null,"math_assist":false,"touch_draw":false,"saved_colors":[],)"
    R"("page_background":null,"open_tabs":[]})";

// Never opened here: the text is handed over directly and the path only appears in the report.
// kFirstLinePrefix repeats it, so the two must change together.
const char* kPath = "/cfg/ui.json";
const std::string kFirstLinePrefix = "[Einstellungen] '/cfg/ui.json' ist ungültig (";
const std::string kFirstLineSuffix = "), unlesbare Werte werden ersetzt.\n";

// The line reported for one member that fell back to its default. It follows the first line and
// never stands alone in these tests.
std::string member_line(const char* key) {
  return std::string("[Einstellungen] '") + key + "' ist ungültig, verwende Standardwert.\n";
}

// Reads a text as the file at kPath and keeps what was reported.
struct Read {
  UiSettings settings;
  // One entry for each reported line, with its newline kept, so that entries compare directly with
  // member_line().
  std::vector<std::string> lines;
};

// Lets the reader report into a stream held in memory. The stream sets buf and size only on a
// flush or close, so it must be closed before they are used, and the buffer is malloc memory that
// the caller has to free.
Read read_text(std::string_view text) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  Read r;
  r.settings = read_ui_settings_text(text, kPath, out);
  std::fclose(out);
  std::string all(buf, size);
  std::free(buf);
  // Cuts the report after each newline: "a\nb\n" gives "a\n" and "b\n", and an empty report gives
  // an empty list.
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\n', start);
    r.lines.push_back(all.substr(start, end - start + 1));
    start = end + 1;
  }
  return r;
}

// Checks both ends of the line and leaves the reason in between open. The length test comes first
// because line.size() - kFirstLineSuffix.size() would wrap round for a shorter line.
bool is_first_line(const std::string& line) {
  return line.rfind(kFirstLinePrefix, 0) == 0 && line.size() > kFirstLineSuffix.size() &&
         line.compare(line.size() - kFirstLineSuffix.size(), kFirstLineSuffix.size(), kFirstLineSuffix) == 0;
}

// The starting point for expected records. It is normalised because the reader's result is too;
// tests then change only the members that a text is meant to set.
UiSettings defaults() {
  UiSettings s;
  normalize_ui_settings(s);
  return s;
}

TEST(UiSettings, DefaultRecordIsWrittenAsOneCompactLine) {
  auto text = ui_settings_json(UiSettings{});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kDefaultJson);
  EXPECT_EQ(defaults(), UiSettings{});  // the defaults are within every range
  Read back = read_text(*text);
  EXPECT_TRUE(back.lines.empty());
  EXPECT_EQ(back.settings, UiSettings{});
}

// Shows the two stages of reading. A text that fails as a whole gives the first line; if it is
// still a JSON object, its members are then read one by one, and each bad one gives a line and its
// default. So a good "Right" survives beside the bad "sepia", while trailing text, a byte-order
// mark or a top-level array of the wrong form lose everything.
TEST(UiSettings, ReadingReportsTable) {
  struct Case {
    const char* name;
    std::string text;
    bool first_line;                  // the whole-text read failed
    std::vector<std::string> members;  // per-member lines after it
    std::function<void(UiSettings&)> expect;  // changes from the defaults
  };
  // A first line without member lines has two causes: nothing could be taken from the text, or,
  // with a duplicate key, the whole-text read failed but each member was fine by itself and the
  // later value won. Unknown keys are skipped without a report, whatever their value holds. Null
  // suits an optional such as language but is an error for a float.
  const Case cases[] = {
      {"empty object", "{}", false, {}, [](UiSettings&) {}},
      {"empty file", "", true, {}, [](UiSettings&) {}},
      {"white space only", " \n\t\r ", true, {}, [](UiSettings&) {}},
      {"one bad member",
       R"({"sidebar_side":"Right","paper_theme":"sepia"})",
       true,
       {member_line("paper_theme")},
       [](UiSettings& s) { s.sidebar_side = SidebarSide::Right; }},
      {"two bad members in key order",
       R"({"touch_draw":1,"active_pen":-1,"math_assist":true})",
       true,
       {member_line("active_pen"), member_line("touch_draw")},
       [](UiSettings& s) { s.math_assist = true; }},
      {"unknown key", R"({"zoom":[1,2,{}],"math_assist":true})", false, {},
       [](UiSettings& s) { s.math_assist = true; }},
      {"duplicate key keeps the later value",
       R"({"paper_theme":"pink","paper_theme":"cream"})",
       true,
       {},
       [](UiSettings& s) { s.paper_theme = PaperTheme::Cream; }},
      {"trailing text", R"({"math_assist":true} x)", true, {}, [](UiSettings&) {}},
      {"byte-order mark", "\xEF\xBB\xBF{\"math_assist\":true}", true, {}, [](UiSettings&) {}},
      {"top level not an object", "[true]", true, {}, [](UiSettings&) {}},
      {"enum as an object", R"({"sidebar_side":{"Right":null}})", false, {},
       [](UiSettings& s) { s.sidebar_side = SidebarSide::Right; }},
      {"null for a float", R"({"eraser_radius_mm":null})", true, {member_line("eraser_radius_mm")},
       [](UiSettings&) {}},
      {"null language", R"({"language":null})", false, {}, [](UiSettings&) {}},
      {"language and background",
       R"({"language":"English","page_background":"DotGrid","storage_dir":"/n","open_tabs":["a","b"]})",
       false,
       {},
       [](UiSettings& s) {
         // A set optional is written as the bare value, without a wrapper, so these four arrive
         // from one text with nothing reported.
         s.language = Language::English;
         s.page_background = Background::DotGrid;
         s.storage_dir = "/n";
         s.open_tabs = {"a", "b"};
       }},
      {"fraction for an index", R"({"active_highlighter":1.0})", true, {member_line("active_highlighter")},
       [](UiSettings&) {}},
      {"three main pens", R"({"pen_presets":[{"color":[0,0,0,1],"width_mm":1},{"color":[0,0,0,1],"width_mm":1},)"
                          R"({"color":[0,0,0,1],"width_mm":1}]})",
       true, {member_line("pen_presets")}, [](UiSettings&) {}},
      {"a main pen without width",
       R"({"pen_presets":[{"color":[0,0,0,1]},{"color":[0,0,0,1],"width_mm":1},)"
       R"({"color":[0,0,0,1],"width_mm":1},{"color":[0,0,0,1],"width_mm":1}]})",
       true, {member_line("pen_presets")}, [](UiSettings&) {}},
      {"a bad further pen", R"({"more_pen_presets":[{"color":[1,1,1,1],"width_mm":1},{"color":[1,1]}]})", true,
       {member_line("more_pen_presets")}, [](UiSettings&) {}},
      {"stylus button", R"({"stylus_buttons":[{"id":331,"action":"Pen"},[332,"Erase"]]})", false, {},
       [](UiSettings& s) { s.stylus_buttons = {{331, StylusAction::Pen}, {332, StylusAction::Erase}}; }},
  };
  for (const Case& c : cases) {
    const Read r = read_text(c.text);
    // Must stop the test on a mismatch, because the checks below index into r.lines. Two bad
    // members, for example, mean 1 + 2 = 3 lines.
    ASSERT_EQ(r.lines.size(), (c.first_line ? 1 : 0) + c.members.size()) << c.name;
    if (c.first_line) {
      EXPECT_TRUE(is_first_line(r.lines[0])) << c.name << ": " << r.lines[0];
      // Member lines start at index 1 and follow the record's order, not the text's: touch_draw
      // comes first in its text but is reported after active_pen.
      for (size_t i = 0; i < c.members.size(); ++i) EXPECT_EQ(r.lines[i + 1], c.members[i]) << c.name;
    }
    UiSettings want = defaults();
    c.expect(want);
    // Comparing the whole record also catches a member that changed although the text did not ask
    // for it.
    EXPECT_EQ(r.settings, want) << c.name;
  }
}

// Pins the reason between the parentheses, which is_first_line() leaves open. Nothing was consumed
// from the empty text, hence column 0.
TEST(UiSettings, EndOfInputErrorIsQuotedInTheFirstLine) {
  const Read r = read_text("");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            "[Einstellungen] '/cfg/ui.json' ist ungültig (EOF while parsing a value at line 1 column 0), "
            "unlesbare Werte werden ersetzt.\n");
}

// Values in an array are taken by position, at the top level and inside pens, so the declaration
// order of the members is part of the accepted format. Moving a member would make such a text read
// into the wrong places.
TEST(UiSettings, ArrayFormReadsLikeTheObjectForm) {
  // The default record's values in declaration order, the last member changed.
  std::string text = "[\"Right\",\"cream\",false,\"blue\",[2.0],false,"
                     "[[[0.1,0.1,0.1,1],0.5],[[0.1,0.1,0.1,1],0.5],[[0.1,0.1,0.1,1],0.5],[[0.1,0.1,0.1,1],0.5]],"
                     "[],2,[[1,1,0,1],[1,1,0,1],[1,1,0,1],[1,1,0,1]],1,"
                     "[[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1]],3,[],\"German\",4.5,null,true,true,"
                     "[[1,0,0]],\"Lined\",[\"x\"]]";
  const Read r = read_text(text);
  EXPECT_TRUE(r.lines.empty());
  const UiSettings& s = r.settings;
  EXPECT_EQ(s.sidebar_side, SidebarSide::Right);
  EXPECT_EQ(s.pattern_color, PatternColor::Blue);
  // The text gives only [2.0]: the exponent is set and the missing threshold keeps its default of
  // 0.
  EXPECT_EQ(s.pressure_curve, (PressureCurve{2.0f, 0.0f}));
  EXPECT_EQ(s.pen_presets[3], (PenPreset{{0.1f, 0.1f, 0.1f, 1.0f}, 0.5f}));
  EXPECT_EQ(s.more_pen_presets.size(), 3u);  // filled from the defaults
  // The default slots hold the four main pens first, so index 4 is the first of the further pens.
  EXPECT_EQ(s.more_pen_presets[0], kDefaultPenSlots[4]);
  // The text says alpha 1; normalisation puts every highlighter colour back to 0.35.
  EXPECT_EQ(s.highlighter_colors[0], (Rgba{1, 1, 0, 0.35f}));
  EXPECT_EQ(s.active_text_color, 3u);
  EXPECT_EQ(s.language, Language::German);
  EXPECT_EQ(s.eraser_radius_mm, 4.5f);
  EXPECT_EQ(s.saved_colors, (std::vector<Rgb>{{1, 0, 0}}));
  EXPECT_EQ(s.page_background, Background::Lined);
  EXPECT_EQ(s.open_tabs, (std::vector<std::string>{"x"}));
  // A shorter array keeps the defaults of the missing trailing members.
  EXPECT_EQ(read_text("[\"Right\"]").settings.sidebar_side, SidebarSide::Right);
  // An array that fails gives all defaults.
  const Read bad = read_text("[\"Up\"]");
  // Just the first line: an array has no keys by which single members could be rescued or named.
  ASSERT_EQ(bad.lines.size(), 1u);
  EXPECT_EQ(bad.settings, defaults());
}

TEST(UiSettings, NormalisationTable) {
  struct Case {
    const char* text;
    std::function<bool(const UiSettings&)> check;
  };
  // Indices are limited to the last existing slot. Four main and three further pens make seven, so
  // 9 becomes 6; with four highlighters 7 becomes 3, and with five text colours 5 becomes 4.
  const Case cases[] = {
      {R"({"active_pen":9})", [](const UiSettings& s) { return s.active_pen == 6; }},
      {R"({"active_highlighter":7,"active_text_color":5})",
       [](const UiSettings& s) { return s.active_highlighter == 3 && s.active_text_color == 4; }},
      {R"({"pen_presets":[{"color":[0,0,0,1],"width_mm":0.05},{"color":[0,0,0,1],"width_mm":12},)"
       R"({"color":[2,-1,0.5,0.2],"width_mm":1},{"color":[1e39,0,0,1],"width_mm":1e39}]})",
       [](const UiSettings& s) {
         // Widths are held to 0.15 to 5 mm and pen alpha is set to 1. In the last slot both
         // numbers are infinite: red becomes 0, not the upper limit 1, and the width becomes that
         // slot's default of 0.8, not 5.
         return s.pen_presets[0].width_mm == 0.15f && s.pen_presets[1].width_mm == 5.0f &&
                s.pen_presets[2].color == Rgba{1, 0, 0.5f, 1} && s.pen_presets[3].color == Rgba{0, 0, 0, 1} &&
                s.pen_presets[3].width_mm == 0.8f;
       }},
      {R"({"pressure_curve":{"exponent":10,"threshold":-1}})",
       [](const UiSettings& s) { return s.pressure_curve == PressureCurve{3.0f, 0.0f}; }},
      {R"({"pressure_curve":{"exponent":1e39,"threshold":0.9}})",
       [](const UiSettings& s) { return s.pressure_curve == PressureCurve{1.0f, 0.5f}; }},
      {R"({"pressure_curve":{"threshold":0.25}})",
       [](const UiSettings& s) { return s.pressure_curve == PressureCurve{1.0f, 0.25f}; }},
      {R"({"more_pen_presets":[{"color":[1,1,1,1],"width_mm":1},{"color":[1,1,1,1],"width_mm":2},)"
       R"({"color":[1,1,1,1],"width_mm":3},{"color":[1,1,1,1],"width_mm":4},{"color":[1,1,1,1],"width_mm":5}]})",
       [](const UiSettings& s) { return s.more_pen_presets.size() == 3 && s.more_pen_presets[2].width_mm == 3.0f; }},
      {R"({"more_pen_presets":[{"color":[1,1,1,1],"width_mm":1}]})",
       [](const UiSettings& s) {
         // A short list is filled from the same positions of the defaults: the given pen keeps
         // slot 0, and slots 1 and 2 get the second and third default, not the first two. In the
         // case before, a list of five is cut to its first three.
         return s.more_pen_presets.size() == 3 && s.more_pen_presets[0].width_mm == 1.0f &&
                s.more_pen_presets[1] == PenPreset{{0.95f, 0.55f, 0.1f, 1.0f}, 0.5f} &&
                s.more_pen_presets[2] == PenPreset{{0.45f, 0.45f, 0.48f, 1.0f}, 0.5f};
       }},
      {R"({"highlighter_colors":[[1,0,0,1],[1e39,0,0,1],[0,1,0,0.1],[0,0,1,0.9]]})",
       [](const UiSettings& s) {
         // Alpha becomes 0.35 whether the text gave 1, 0.1 or 0.9. An infinite component costs
         // this slot its whole colour: green and blue come from the default as well.
         return s.highlighter_colors[0] == Rgba{1, 0, 0, 0.35f} &&
                s.highlighter_colors[1] == kDefaultHighlighterColours[1] && s.highlighter_colors[2][3] == 0.35f;
       }},
      {R"({"text_colors":[[1,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,-1e39,0,0]]})",
       [](const UiSettings& s) {
         // Text colours are made opaque, and as with highlighters an infinite component brings
         // back the slot's whole default colour.
         return s.text_colors[0] == Rgba{1, 0, 0, 1} && s.text_colors[4] == kDefaultTextColours[4];
       }},
      {R"({"stylus_buttons":[[1,"Pen"],[2,"Pen"],[3,"Pen"],[4,"Pen"],[5,"Pen"]]})",
       [](const UiSettings& s) { return s.stylus_buttons.size() == 4 && s.stylus_buttons[3].id == 4; }},
      {R"({"saved_colors":[[2,0,0],[1e39,0.5,0.5],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],)"
       R"([0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]]})",
       [](const UiSettings& s) {
         // Only the first twelve saved colours are kept. There is no default slot to fall back on
         // here, so a colour with an infinite component becomes black, even though its green and
         // blue were a valid 0.5.
         return s.saved_colors.size() == 12 && s.saved_colors[0] == Rgb{1, 0, 0} && s.saved_colors[1] == Rgb{0, 0, 0};
       }},
      {R"({"eraser_radius_mm":-2})", [](const UiSettings& s) { return s.eraser_radius_mm == -2.0f; }},
  };
  // Normalising must not report anything: lines are for values that could not be read, not for
  // values that were adjusted. The last case shows that the eraser radius has no range at this
  // level, as -2 comes through unchanged.
  for (const Case& c : cases) {
    const Read r = read_text(c.text);
    EXPECT_TRUE(r.lines.empty()) << c.text;
    EXPECT_TRUE(c.check(r.settings)) << c.text;
  }
}

// JSON has no token for infinity, and a null would be refused for a float on the next start. The
// writer therefore has to put out a number too large for a float, which is read as infinite again.
TEST(UiSettings, InfiniteEraserRadiusStaysInfiniteThroughWriteAndRead) {
  const Read r = read_text(R"({"eraser_radius_mm":1e39})");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(std::isinf(r.settings.eraser_radius_mm));
  auto text = ui_settings_json(r.settings);
  ASSERT_TRUE(text);
  // storage_dir directly follows the radius in the written text, so this pattern appears exactly
  // when the radius was written as null.
  EXPECT_EQ(text->find("null,\"storage_dir\""), std::string::npos) << *text;
  const Read next = read_text(*text);
  // The streamed lines[0] is evaluated only when the check fails, that is, when there is a line to
  // show.
  EXPECT_TRUE(next.lines.empty()) << next.lines[0];
  EXPECT_EQ(next.settings, r.settings);
}

// Member forms the reader refuses: each makes only its own member take the default.
TEST(UiSettings, WrongFormsAreBadMembers) {
  struct Case {
    const char* key;
    // Raw JSON, spliced into the text as it stands; strings bring their own quotes.
    const char* value;
  };
  // Near misses of the accepted forms. An index must be a plain whole number, so 1e0 and -0 are
  // refused although their value would fit, and 18446744073709551616 is 2^64, one more than a
  // uint64_t holds. Names are case-sensitive. The highlighter and text colour lists must have
  // exactly four and five entries, unlike the lists that are cut or filled by normalising.
  const Case cases[] = {
      {"adapt_ink_colors", "1"},
      {"continuous_scroll", "\"true\""},
      {"math_assist", "null"},
      {"active_pen", "\"1\""},
      {"active_pen", "1e0"},
      {"active_pen", "-0"},
      {"active_text_color", "18446744073709551616"},
      {"eraser_radius_mm", "\"3\""},
      {"eraser_radius_mm", "[3]"},
      {"sidebar_side", "\"right\""},
      {"sidebar_side", "{\"Right\":1}"},
      {"language", "\"german\""},
      {"page_background", "\"Grid\""},
      {"storage_dir", "7"},
      {"open_tabs", "[\"a\",1]"},
      {"open_tabs", "\"a\""},
      {"highlighter_colors", "[[1,0,0,1],[1,0,0,1],[1,0,0,1],[1,0,0]]"},
      {"text_colors", "[[1,0,0,1],[1,0,0,1],[1,0,0,1],[1,0,0,1]]"},
      {"saved_colors", "[[1,0,0,1]]"},
      {"saved_colors", "[[1,0,null]]"},
      {"pressure_curve", "{\"exponent\":null}"},
      {"stylus_buttons", "[{\"id\":3}]"},
      {"stylus_buttons", "[{\"id\":3,\"action\":\"Radieren\"}]"},
  };
  for (const Case& c : cases) {
    // A valid math_assist goes first as a witness: it has to survive the bad member behind it.
    const std::string text = std::string(R"({"math_assist":true,")") + c.key + "\":" + c.value + "}";
    const Read r = read_text(text);
    UiSettings want = defaults();
    // When math_assist is itself the bad member, the text holds the key twice and the later, bad
    // value decides, so the default is expected and not the true before it.
    if (std::string(c.key) != "math_assist") want.math_assist = true;
    // One line for the whole text and one for the bad member; a third would mean that a neighbour
    // was lost too.
    ASSERT_EQ(r.lines.size(), 2u) << text;
    EXPECT_TRUE(is_first_line(r.lines[0])) << text;
    EXPECT_EQ(r.lines[1], member_line(c.key)) << text;
    EXPECT_EQ(r.settings, want) << text;
  }
}

// What the writer writes, the reader takes without a word, and it reads back as the record
// normalised: extreme numbers included. Out-of-range components are clamped one by one and
// never cost their neighbours (or the other slots) their values.
TEST(UiSettings, ExtremeRecordsSurviveWriteAndRead) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  // The smallest float above zero. It checks that the written digits do not round it away to 0.
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* name;
    std::function<void(UiSettings&)> change;
  };
  const Case cases[] = {
      {"defaults", [](UiSettings&) {}},
      {"infinite everywhere",
       [&](UiSettings& s) {
         s.pressure_curve = {inf, -inf};
         for (PenPreset& p : s.pen_presets) p = {{inf, 0.5f, 0.5f, 1}, -inf};
         // A single pen, so that the reader also has to fill the list while it repairs the
         // infinite values.
         s.more_pen_presets = {{{0.5f, -inf, 0.5f, 1}, inf}};
         s.highlighter_colors[2] = {0.1f, 0.2f, inf, 0.35f};
         s.text_colors[4] = {-inf, 0, 0, 1};
         s.saved_colors = {{inf, 0, 0}, {0.25f, 0.5f, 0.75f}};
         s.eraser_radius_mm = -inf;
       }},
      {"not a number everywhere",
       [&](UiSettings& s) {
         s.pressure_curve = {nan, nan};
         s.pen_presets[1] = {{0.2f, 0.2f, 0.2f, nan}, nan};
         s.highlighter_colors[0] = {nan, 0, 0, 0.35f};
         s.saved_colors = {{0, nan, 0}};
       }},
      {"largest and smallest",
       [&](UiSettings& s) {
         s.pressure_curve = {big, -big};
         s.pen_presets[0] = {{big, -big, tiny, -0.0f}, big};
         s.pen_presets[2] = {{0.3f, 0.7f, 2.0f, 5}, tiny};
         // Four pens, one more than is kept, so cutting and clamping meet in one list.
         s.more_pen_presets = {{{-tiny, 1, 1, 1}, -big}, {{1, 1, 1, 1}, 1}, {{1, 1, 1, 1}, 2}, {{1, 1, 1, 1}, 3}};
         // More digits than a float can hold: the text must give back the same float, not the same
         // decimal digits.
         s.text_colors[0] = {-0.0f, 1.5f, 0.123456789f, 0};
         s.eraser_radius_mm = -big;
         s.saved_colors.assign(20, Rgb{tiny, big, -big});
       }},
      {"largest indices and lists",
       [&](UiSettings& s) {
         // The largest uint64_t would lose its low digits if it passed through a floating-point
         // number on the way.
         s.active_pen = s.active_highlighter = s.active_text_color = std::numeric_limits<uint64_t>::max();
         s.stylus_buttons.assign(9, StylusButton{std::numeric_limits<uint64_t>::max(), StylusAction::Nothing});
         // Characters that need escaping in JSON (quote, backslash, newline) and text outside
         // ASCII.
         s.open_tabs = {"", "a\"b\\c\n", "nötes ✍"};
         s.storage_dir = "";
         s.language = Language::English;
         s.page_background = Background::Grid5mm;
         s.eraser_radius_mm = 0.0f;
       }},
  };
  for (const Case& c : cases) {
    UiSettings record;
    c.change(record);
    auto text = ui_settings_json(record);
    ASSERT_TRUE(text) << c.name;
    const Read back = read_text(*text);
    EXPECT_TRUE(back.lines.empty()) << c.name << ": " << *text;
    // The writer is given the record as it stands, and limits are applied only on reading. So the
    // expected value is a normalised copy, not the record itself.
    UiSettings want = record;
    normalize_ui_settings(want);
    EXPECT_EQ(back.settings, want) << c.name << ": " << *text;
    // Written again, the record read is written the same: nothing drifts from one start to the next.
    EXPECT_EQ(ui_settings_json(back.settings).value(), ui_settings_json(want).value()) << c.name;
  }
  // A NaN radius has no number form: it is written as beyond the range and comes back infinite,
  // which the interface treats as it treats a NaN (its default radius).
  UiSettings s;
  s.eraser_radius_mm = nan;
  const Read back = read_text(ui_settings_json(s).value());
  EXPECT_TRUE(back.lines.empty());
  EXPECT_TRUE(std::isinf(back.settings.eraser_radius_mm) && back.settings.eraser_radius_mm > 0);
}

// One component out of range is clamped alone: the member keeps its other values.
TEST(UiSettings, OneComponentOutOfRangeKeepsTheRestOfItsMember) {
  const Read r = read_text(R"({"pen_presets":[{"color":[0.3,1.7,0.2,1],"width_mm":0.7},)"
                           R"({"color":[0.1,0.2,0.3,1],"width_mm":99},{"color":[0.4,0.5,0.6,1],"width_mm":1},)"
                           R"({"color":[0.7,0.8,0.9,1],"width_mm":2}],"pressure_curve":{"exponent":0.01,"threshold":0.2},)"
                           R"("highlighter_colors":[[0.5,-3,0.5,1],[0.2,0.9,0.3,0.35],[0.25,0.7,1.0,0.35],[1.0,0.3,0.65,0.35]]})");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.settings.pen_presets[0], (PenPreset{{0.3f, 1.0f, 0.2f, 1}, 0.7f}));
  EXPECT_EQ(r.settings.pen_presets[1], (PenPreset{{0.1f, 0.2f, 0.3f, 1}, 5.0f}));
  EXPECT_EQ(r.settings.pen_presets[3], (PenPreset{{0.7f, 0.8f, 0.9f, 1}, 2.0f}));
  // The exponent's lower limit is 0.3. The threshold of 0.2 beside it is in range and stays.
  EXPECT_EQ(r.settings.pressure_curve, (PressureCurve{0.3f, 0.2f}));
  EXPECT_EQ(r.settings.highlighter_colors[0], (Rgba{0.5f, 0.0f, 0.5f, 0.35f}));
}

// All calls share one memory stream, so their silence is checked once, after the first group, and
// the same buffer then holds the line of the failing save.
TEST(UiSettings, FileReadingAndSaving) {
  test::TempDir dir;
  // The "config" directory does not exist yet: the first read meets a missing file, and the later
  // save has to create the directory.
  const std::filesystem::path path = dir / "config" / "ui.json";
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);

  // Missing, a directory, not UTF-8, too large, a FIFO: defaults and no message.
  EXPECT_EQ(read_ui_settings(path, out), defaults());
  // Trailing spaces keep the JSON valid, so only the size limit can refuse it. Because math_assist
  // is true in the text, getting the defaults proves that the content was not used.
  test::write_file(dir / "huge.json", "{\"math_assist\":true}" + std::string(kMaxSettingsFileBytes, ' '));
  EXPECT_EQ(read_ui_settings(dir / "huge.json", out), defaults());
  {
    // A FIFO in the file's place is refused at once; were the reader stuck on it, one byte
    // written lets it go, so that the test fails instead of hanging.
    const std::filesystem::path fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on a thread of its own, since opening a FIFO for reading normally waits for a writer
    // and would stop the test itself.
    auto read = std::async(std::launch::async, [&] { return read_ui_settings(fifo, out); });
    const bool in_time = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) {
      // Without O_NONBLOCK this open would wait in turn if no reader had the FIFO open; with it
      // the call fails at once and the write is skipped.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        (void)::write(fd, "{}", 2);
        ::close(fd);
      }
    }
    EXPECT_TRUE(in_time) << "the reader blocked on a FIFO";
    EXPECT_EQ(read.get(), defaults());
  }
  EXPECT_EQ(read_ui_settings(dir.path(), out), defaults());
  // The byte E4 is a letter in Latin-1, but in UTF-8 it starts a sequence of three bytes, which
  // the quote after it breaks off.
  test::write_file(dir / "latin1.json", "{\"open_tabs\":[\"\xe4\"]}");
  EXPECT_EQ(read_ui_settings(dir / "latin1.json", out), defaults());

  // Without a path nothing is written.
  EXPECT_FALSE(save_ui_settings(UiSettings{}, std::nullopt, out).has_value());
  EXPECT_FALSE(std::filesystem::exists(path));

  // A save creates the file and its directory; an unknown key is gone after it.
  test::write_file(dir / "old.json", R"({"zoom":2,"math_assist":true})");
  UiSettings s = read_ui_settings(dir / "old.json", out);
  EXPECT_FALSE(save_ui_settings(s, path, out).has_value());
  const std::string written = test::read_file(path);
  EXPECT_EQ(written.find("zoom"), std::string::npos);
  EXPECT_EQ(written.find('\n'), std::string::npos);
  EXPECT_EQ(read_ui_settings(path, out), s);
  // buf and size are brought up to date only by the flush. Until then they would not show what was
  // reported.
  std::fflush(out);
  EXPECT_EQ(size, 0u) << buf;

  // A save that cannot write: the line, the failure message, and the record unchanged.
  test::write_file(dir / "file", "x");
  // "file" is a regular file, so no directory can be made in its place and the save fails whatever
  // the user's rights are.
  const std::filesystem::path blocked = dir / "file" / "ui.json";
  const UiSettings before = s;
  const std::optional<std::string> failure = save_ui_settings(s, blocked, out);
  std::fflush(out);
  // Nothing had been reported before this save, so the whole buffer is its line.
  const std::string line(buf, size);
  // rfind with position 0 tests for a prefix; the system's reason after the colon is left open.
  EXPECT_EQ(line.rfind("[Einstellungen] Konnte '" + blocked.string() + "' nicht speichern: ", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->rfind("Einstellung nicht gespeichert: ", 0), 0u) << *failure;
  EXPECT_EQ(s, before);
  std::fclose(out);
  std::free(buf);
}

// A path may hold any bytes, but JSON text must be UTF-8. The writer returns an error here, where
// replacing the byte would silently name a different directory. The t after \xe4 is no hex digit,
// so the escape ends there.
TEST(UiSettings, StorageDirThatIsNotUtf8CannotBeSerialised) {
  UiSettings s;
  s.storage_dir = std::filesystem::path("/home/n\xe4tes");
  auto text = ui_settings_json(s);
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().is<StorageError::Serialization>());
  s.storage_dir = std::filesystem::path("/home/nötes");
  ASSERT_TRUE(ui_settings_json(s));
  EXPECT_EQ(read_text(*ui_settings_json(s)).settings.storage_dir, s.storage_dir);
}

}  // namespace
}  // namespace tavrin
