// Stamps: stamps.json read at start-up with its limits, written back, and the stamp list's
// operations (saving a selection, removing, placing copies).
#include "storage/stamps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "i18n/i18n.h"
#include "storage/notebook_fixtures.h"  // FixedWallClock
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Checks stamps at two levels. The file tests build StrokeData records by hand, serialise them to
// stamps.json in a temporary directory and count what load_stamps keeps; the list tests work on a
// plain vector of StampRecord with a fixed clock and never touch the disk. Saving a selection
// moves its strokes to the origin, and placing a stamp shifts copies back onto a target point, so
// the expected boxes of both are plain offsets. This helper makes an ink stroke of two samples,
// the counterpart of the picture record below.
StrokeData ink_record(uint64_t id, float x = 10.0f, float y = 20.0f) {
  StrokeData s;
  s.id = id;
  s.color = {0.1f, 0.2f, 0.3f, 1.0f};
  s.samples = {SampleData{x, y, 0.5f, 0.0}, SampleData{x + 30.0f, y + 5.0f, 0.5f, 0.01}};
  return s;
}

// Unlike ink_record it carries an image name, here 64 characters and an extension, and has zero
// width. The four samples are the corners of a 100 by 80 rectangle, listed in order around its
// edge.
StrokeData picture_record(uint64_t id) {
  StrokeData s;
  s.id = id;
  s.color = {1, 1, 1, 1};
  s.width = 0.0f;
  s.samples = {SampleData{0, 0, 1, 0}, SampleData{100, 0, 1, 0}, SampleData{100, 80, 1, 0}, SampleData{0, 80, 1, 0}};
  s.image = std::string(64, 'a') + ".png";
  return s;
}

// The name is derived from the id, so a test can tell that both fields survived together: the id
// "mixed" must load with the name "Name mixed".
StoredStamp stored(std::string id, std::vector<StrokeData> strokes) { return StoredStamp{id, "Name " + id, strokes}; }

std::vector<std::string> ids_of(const std::vector<StampRecord>& stamps) {
  std::vector<std::string> ids;
  for (const StampRecord& s : stamps) ids.push_back(s.id);
  return ids;
}

// The picture for the list tests, already a Stroke and not a file record. (x, y) is the corner
// with the smallest coordinates of a 50 by 40 rectangle.
Stroke picture_stroke(uint64_t id, float x, float y) {
  return stroke_from_points(id, std::string(64, 'b') + ".png", {Vec2{x, y}, Vec2{x + 50, y}, Vec2{x + 50, y + 40}, Vec2{x, y + 40}});
}

// Members are initialised in the order of declaration, so tmp has to stand before file, whose path
// is built from it. The tests write to file directly, while load() passes the directory and leaves
// the file name to load_stamps.
struct StampFileTest : ::testing::Test {
  TempDir tmp;
  FakeTextLayouter text;
  fs::path file = tmp / "stamps.json";

  std::vector<StampRecord> load() const { return load_stamps(tmp.path(), text); }
};

TEST_F(StampFileTest, AMissingFileGivesNoStamps) { EXPECT_TRUE(load().empty()); }

TEST_F(StampFileTest, AFileAbove16MiBIsRefusedUnread) {
  // A valid file padded with white space: only its size decides.
  const std::string valid = serialize_stamp_file(StampFile{{stored("s1", {ink_record(1)})}});
  // The limit is inclusive: a file of exactly kMaxStampFileBytes still loads its one stamp, and
  // one byte more gives none.
  const struct {
    uint64_t size;
    size_t stamps;
  } cases[] = {{kMaxStampFileBytes, 1}, {kMaxStampFileBytes + 1, 0}, {17 * 1024 * 1024, 0}};
  for (const auto& c : cases) {
    std::string bytes = valid;
    // Fills up to exactly c.size bytes. JSON allows white space after the value, so the padded
    // text stays valid and a refusal can come from the size alone.
    bytes.append(c.size - valid.size(), ' ');
    write_file(file, bytes);
    EXPECT_EQ(load().size(), c.stamps) << c.size;
  }
}

TEST_F(StampFileTest, OnlyTheFirst64StampsRemain) {
  StampFile f;
  // Ids run from s0 to s69, so the expected last id s63 shows that the surplus is cut from the end
  // and the file as a whole is still accepted.
  for (int i = 0; i < 70; ++i) f.stamps.push_back(stored("s" + std::to_string(i), {ink_record(1)}));
  write_file(file, serialize_stamp_file(f));
  const std::vector<StampRecord> stamps = load();
  ASSERT_EQ(stamps.size(), 64u);
  EXPECT_EQ(stamps.front().id, "s0");
  EXPECT_EQ(stamps.back().id, "s63");
}

TEST_F(StampFileTest, PicturesAreLeftOutAndAStampOfPicturesOnlyIsDropped) {
  StampFile f;
  // Filtering works per stroke first, then per stamp: "mixed" loses stroke 1 and keeps stroke 2,
  // while "only-picture" has nothing left and goes the same way as "empty", which had no strokes
  // to begin with.
  f.stamps = {stored("only-picture", {picture_record(1)}), stored("mixed", {picture_record(1), ink_record(2)}),
              stored("empty", {}), stored("ink", {ink_record(3), ink_record(4)})};
  write_file(file, serialize_stamp_file(f));
  const std::vector<StampRecord> stamps = load();
  EXPECT_EQ(ids_of(stamps), (std::vector<std::string>{"mixed", "ink"}));
  ASSERT_EQ(stamps[0].strokes.size(), 1u);
  EXPECT_EQ(stamps[0].strokes[0].id, 2u);
  EXPECT_EQ(stamps[0].name, "Name mixed");
  EXPECT_FALSE(stamps[1].strokes[0].vertices.empty());  // built like a page's strokes
}

TEST_F(StampFileTest, TheDroppedStampsDoNotCountTowardsTheLimit) {
  StampFile f;
  f.stamps.push_back(stored("picture", {picture_record(1)}));
  // With the picture stamp in front the file holds 65 stamps. If the limit were applied before the
  // filter, s63 would be cut off and 63 stamps would remain; filtering first leaves all 64.
  for (int i = 0; i < 64; ++i) f.stamps.push_back(stored("s" + std::to_string(i), {ink_record(1)}));
  write_file(file, serialize_stamp_file(f));
  const std::vector<StampRecord> stamps = load();
  ASSERT_EQ(stamps.size(), 64u);
  EXPECT_EQ(stamps.back().id, "s63");
}

TEST_F(StampFileTest, AnInvalidFileGivesNoStamps) {
  // A stroke without samples is enough to keep a stamp, and the "valid" case also shows that two
  // strokes may share an id.
  const std::string stroke = R"({"id":1,"color":[0,0,0,1],"samples":[]})";
  const struct {
    const char* what;
    std::string bytes;
    size_t stamps;
  } cases[] = {
      {"valid", R"({"stamps":[{"id":"a","name":"A","strokes":[)" + stroke + R"(,)" + stroke + "]}]}", 1},
      {"array forms", R"([[["a","A",[)" + stroke + "]]]]", 1},
      {"unknown keys", R"({"v":2,"stamps":[{"id":"a","x":null,"name":"A","strokes":[)" + stroke + "]}]}", 1},
      {"not JSON", "stamps", 0},
      {"empty", "", 0},
      {"trailing text", R"({"stamps":[]} [])", 0},
      {"no stamps member", R"({"stamp":[]})", 0},
      {"a stamp without name", R"({"stamps":[{"id":"a","strokes":[]}]})", 0},
      {"short array form", R"({"stamps":[["a","A"]]})", 0},
      {"a bad stroke", R"({"stamps":[{"id":"a","name":"A","strokes":[{"id":1}]}]})", 0},
      {"invalid UTF-8", "{\"stamps\":[{\"id\":\"a\",\"name\":\"\xff\",\"strokes\":[" + stroke + "]}]}", 0},
  };
  for (const auto& c : cases) {
    write_file(file, c.bytes);
    EXPECT_EQ(load().size(), c.stamps) << c.what;
  }
  // The regular file left by the last case has to go first, because a directory cannot be created
  // under a name that is taken.
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(load().empty()) << "a directory";
}

TEST_F(StampFileTest, SavingWritesTheIndentedFileThatReadsBack) {
  std::vector<StampRecord> stamps = {{"stamp_1_0", "Pfeil", {ink(7, {{0, 0}, {10, 5}})}}};
  ASSERT_TRUE(save_stamps(tmp.path(), stamps).ok());
  const std::string bytes = read_file(file);
  // Just the two ends of the text are compared literally, which fixes the two-space indent, the
  // key order and the missing final newline. The stroke in between is checked by parsing further
  // down.
  EXPECT_TRUE(bytes.starts_with("{\n  \"stamps\": [\n    {\n      \"id\": \"stamp_1_0\",\n      \"name\": \"Pfeil\",\n"))
      << bytes;
  EXPECT_TRUE(bytes.ends_with("\n    }\n  ]\n}")) << bytes;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode. The file must be readable and writable for its
  // owner and closed to everybody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Result<StampFile, JsonError> parsed = parse_stamp_file(bytes);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->stamps.size(), 1u);
  // Compared as records, so what was saved must equal stroke_to_record of the stroke in memory,
  // field by field, after a trip through the text.
  EXPECT_EQ(parsed->stamps[0].strokes, std::vector<StrokeData>{stroke_to_record(stamps[0].strokes[0])});
  EXPECT_EQ(ids_of(load()), std::vector<std::string>{"stamp_1_0"});

  // An empty list is a valid file too.
  ASSERT_TRUE(save_stamps(tmp.path(), {}).ok());
  EXPECT_EQ(read_file(file), "{\n  \"stamps\": []\n}");
}

TEST_F(StampFileTest, AFailedWriteReturnsTheErrorsText) {
  const fs::path not_a_dir = tmp / "plain";
  // A regular file stands where the directory should be, so stamps.json cannot be created below
  // it, whatever rights the test runs with.
  write_file(not_a_dir, "x");
  const std::vector<StampRecord> stamps = {{"stamp_1_0", "Pfeil", {ink(7, {{0, 0}, {10, 5}})}}};
  Status<std::string> saved = save_stamps(not_a_dir, stamps);
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().empty());
}

struct StampListTest : ::testing::Test {
  FixedWallClock clock;
  std::vector<StampRecord> stamps;
  // The default names and error texts expected below are the German ones, so the language is set
  // before each test and not left to what ran earlier.
  void SetUp() override { set_ui_is_english(false); }
};

TEST_F(StampListTest, The64thStampIsTheLast) {
  // 63 stamps leave room for exactly one more: the next save succeeds and brings the list to 64,
  // the one after it is refused and must leave the list unchanged.
  for (int i = 0; i < 63; ++i) stamps.push_back({"s" + std::to_string(i), "x", {ink(1, {{0, 0}, {1, 1}})}});
  const std::vector<Stroke> selection = {ink(5, {{0, 0}, {10, 10}})};
  ASSERT_TRUE(save_selection_as_stamp(stamps, std::nullopt, selection, clock).ok());
  EXPECT_EQ(stamps.size(), 64u);
  Result<StampRecord, std::string> refused = save_selection_as_stamp(stamps, "Noch einer", selection, clock);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Höchstens 64 Stempel möglich – lösche zuerst einen alten Stempel");
  EXPECT_EQ(stamps.size(), 64u);
}

TEST_F(StampListTest, Names) {
  // One stamp is already there, so the default name counts on from the list's size and becomes
  // "Stempel 2". A name of nothing but white space is treated like no name.
  stamps.push_back({"s0", "x", {ink(1, {{0, 0}, {1, 1}})}});
  const std::vector<Stroke> selection = {ink(5, {{0, 0}, {10, 10}})};
  std::string umlauts;
  // "ä" takes two bytes in UTF-8, so this name has 50 characters in 100 bytes. Cutting at 40
  // characters leaves 80 bytes; cutting at 40 bytes would leave 20 characters.
  for (int i = 0; i < 50; ++i) umlauts += "ä";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "ä";
  const struct {
    std::optional<std::string> given;
    std::string name;
  } cases[] = {
      {std::nullopt, "Stempel 2"},
      {"   \t ", "Stempel 2"},
      {"  Pfeil rechts ", "Pfeil rechts"},
      {umlauts, forty},  // characters, not bytes
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the list at one stamp. With a shared list the second
    // default name would no longer be "Stempel 2".
    std::vector<StampRecord> list = stamps;
    Result<StampRecord, std::string> made =
        save_selection_as_stamp(list, c.given ? std::optional<std::string_view>(*c.given) : std::nullopt, selection, clock);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->name, c.name);
    EXPECT_EQ(list.back().name, c.name);
  }
}

TEST_F(StampListTest, TheStrokesMoveToTheOriginAndPicturesStayBehind) {
  // The ink boxes are (300, 400)-(350, 420) and (250, 500)-(260, 510), so their common corner is
  // (250, 400) and the first box moves to (50, 0). The picture at (100, 100) must not take part:
  // with it the corner would be (100, 100) and the first box would start at (200, 300).
  const std::vector<Stroke> selection = {ink(1, {{300, 400}, {350, 420}}), picture_stroke(2, 100, 100),
                                         ink(3, {{250, 500}, {260, 510}})};
  Result<StampRecord, std::string> made = save_selection_as_stamp(stamps, "Zwei", selection, clock);
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(made->strokes.size(), 2u);
  EXPECT_EQ(made->strokes[0].id, 1u);
  EXPECT_EQ(made->strokes[0].bbox, (Bbox{50, 0, 100, 20}));
  EXPECT_EQ(made->strokes[0].vertices[0].pos, (std::array<float, 2>{50, 0}));
  EXPECT_EQ(made->strokes[1].bbox, (Bbox{0, 100, 10, 110}));
  EXPECT_EQ(stamps, std::vector<StampRecord>{*made});
  EXPECT_EQ(selection[0].bbox, (Bbox{300, 400, 350, 420}));  // the page's strokes stay where they are
}

TEST_F(StampListTest, ASelectionOfPicturesOnlyIsRefused) {
  const std::vector<Stroke> pictures = {picture_stroke(1, 0, 0)};
  // An empty selection runs into the same refusal as one of pictures, since neither leaves a
  // stroke to save.
  for (const std::vector<Stroke>& selection : {pictures, std::vector<Stroke>{}}) {
    Result<StampRecord, std::string> refused = save_selection_as_stamp(stamps, "Bild", selection, clock);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Bilder können nicht als Stempel gespeichert werden");
  }
  EXPECT_TRUE(stamps.empty());
}

TEST_F(StampListTest, StampsOfOneMillisecondGetDistinctIds) {
  const std::vector<Stroke> selection = {ink(1, {{0, 0}, {1, 1}})};
  // The clock stands still, so both ids share the same milliseconds and differ in the number after
  // the last underscore.
  const std::string a = save_selection_as_stamp(stamps, "a", selection, clock)->id;
  const std::string b = save_selection_as_stamp(stamps, "b", selection, clock)->id;
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("stamp_1700000000250_")) << a;
  const uint64_t na = std::stoull(a.substr(a.rfind('_') + 1));
  const uint64_t nb = std::stoull(b.substr(b.rfind('_') + 1));
  // The counter's start is not fixed here; what counts is that it goes up by one between two
  // saves.
  EXPECT_EQ(nb, na + 1);
}

TEST_F(StampListTest, RemovingTakesTheFirstMatchAndKeepsTheOrder) {
  // Two stamps share the id "a" but not the name, which shows which of them was found or removed.
  stamps = {{"a", "1", {}}, {"b", "2", {}}, {"a", "3", {}}, {"c", "4", {}}};
  EXPECT_EQ(find_stamp(stamps, "a")->name, "1");
  std::optional<StampRecord> removed = remove_stamp(stamps, "a");
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->name, "1");
  EXPECT_EQ(ids_of(stamps), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_FALSE(remove_stamp(stamps, "zz").has_value());
  EXPECT_EQ(stamps.size(), 3u);
  EXPECT_EQ(find_stamp(stamps, "zz"), nullptr);
}

TEST(PlaceStamp, CopiesAreCentredOnTheTargetWithFreshIds) {
  // The common box is (0, 0)-(100, 50) with its centre at (50, 25), so a target of (1000, 1000)
  // shifts both strokes by (950, 975). They move as a group and keep their places relative to each
  // other.
  const std::vector<Stroke> strokes = {ink(1, {{0, 0}, {100, 20}}), ink(2, {{40, 10}, {60, 50}})};
  uint64_t next_id = 30;
  const std::vector<Stroke> placed = place_stamp_strokes(strokes, next_id, 1000, 1000);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].id, 30u);
  EXPECT_EQ(placed[1].id, 31u);
  // next_id is taken by reference and ends one past the last id given out: 30 and 31 are used, 32
  // is free.
  EXPECT_EQ(next_id, 32u);
  EXPECT_EQ(placed[0].bbox, (Bbox{950, 975, 1050, 995}));
  EXPECT_EQ(placed[1].bbox, (Bbox{990, 985, 1010, 1025}));
  EXPECT_EQ(placed[1].vertices[1].pos, (std::array<float, 2>{1010, 1025}));
  EXPECT_EQ(strokes[0].bbox, (Bbox{0, 0, 100, 20}));

  // No strokes means no ids used, so the counter must come back unchanged.
  uint64_t untouched = 5;
  EXPECT_TRUE(place_stamp_strokes({}, untouched, 10, 10).empty());
  EXPECT_EQ(untouched, 5u);
}

TEST(PlaceStamp, NaNBoundsArePassedOver) {
  Stroke odd = ink(1, {{0, 0}, {100, 50}});
  // The left and bottom bounds are NaN. The common box takes these two from the second stroke (0
  // and 50) and the right bound 100 from this one. The expected box of the copy is finite, so it
  // cannot come from shifting this box, as NaN plus an offset stays NaN.
  odd.bbox = {NAN, 0, 100, NAN};
  const std::vector<Stroke> strokes = {odd, ink(2, {{0, 0}, {10, 50}})};
  uint64_t next_id = 1;
  const std::vector<Stroke> placed = place_stamp_strokes(strokes, next_id, 1000, 1000);
  // Common box (0, 0)-(100, 50): the centre lands on the target.
  EXPECT_EQ(placed[0].bbox, (Bbox{950, 975, 1050, 1025}));
}

}  // namespace
}  // namespace tavrin::test
