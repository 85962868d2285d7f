// Presence files on real files in temporary directories: the name one device always writes,
// the exact bytes, and what a reader lists of the other devices' files.
#include "storage/presence.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <regex>

#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// A fixed clock handed to the reader as an argument, so the freshness checks don't depend on when
// the tests run.
constexpr uint64_t kNow = 1700000000;

// Built with the real serialiser, so the reader tests are fed what a writer would produce;
// malformed or unusual records are spelled out by hand instead.
std::string record(std::string_view name, std::string_view device, uint64_t page, uint64_t updated) {
  return serialize_presence(Presence{std::string(name), std::string(device), page, updated});
}

std::vector<std::string> names_of(const std::vector<Presence>& list) {
  std::vector<std::string> out;
  for (const Presence& p : list) out.push_back(p.name + "@" + p.device);
  return out;
}

// The name is built from the first six bytes of the hash, written as twelve lower-case hex digits.
// It must be the same on every call, or a device would leave several files behind, and it is
// case-sensitive: "Laptop" and "laptop" get different files.
TEST(PresenceFileName, DependsOnTheDeviceNameAlone) {
  const std::string laptop = presence_file_name_for("laptop");
  // SHA-256("laptop") begins 5e ec 0d c4 19 aa.
  EXPECT_EQ(laptop, "presence_5eec0dc419aa.json");
  EXPECT_TRUE(std::regex_match(laptop, std::regex("presence_[0-9a-f]{12}\\.json")));
  EXPECT_EQ(presence_file_name_for("laptop"), laptop);
  EXPECT_NE(presence_file_name_for("desktop"), laptop);
  EXPECT_NE(presence_file_name_for("Laptop"), laptop);

  const char* old = ::getenv("TAVRIN_DEVICE");
  // Copied before setenv, which may invalidate the pointer from getenv. The check in between is an
  // EXPECT, which does not leave the test, so the variable is put back even when it fails.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TAVRIN_DEVICE", "laptop", 1);
  EXPECT_EQ(presence_file_name(), laptop);
  if (saved) ::setenv("TAVRIN_DEVICE", saved->c_str(), 1);
  else ::unsetenv("TAVRIN_DEVICE");
}

// Readers accept more than the writer produces, namely any length from 1 to 64 and either letter
// case. The whole name has to match, which keeps out temporary files such as those ending in
// .json.tmp.1.2.3.
TEST(PresenceFileName, ReadersTakeOneToSixtyFourHexDigits) {
  const struct {
    std::string name;
    bool taken;
  } cases[] = {
      {"presence_5eec0dc419aa.json", true},
      {"presence_ABC.json", true},
      {"presence_a.json", true},
      {"presence_" + std::string(64, 'f') + ".json", true},
      {"presence_" + std::string(65, 'f') + ".json", false},
      {"presence_.json", false},
      {"presence_xyz.json", false},
      {"presence_abc.json.tmp.1.2.3", false},
      {"presence_abc.JSON", false},
      {"xpresence_abc.json", false},
      {"presence_ab c.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_presence_file_name(c.name), c.taken) << c.name;
}

// The folder "nb" does not exist beforehand, so writing must create it as well.
TEST(PresenceRecord, IsWrittenAsOneCompactObject) {
  const TempDir tmp;
  const fs::path dir = tmp / "nb";
  const Presence p{"Anna \"A\"", "laptop", 7, kNow};
  ASSERT_TRUE(write_presence_file(dir, "presence_5eec0dc419aa.json", p).ok());
  const std::string bytes = read_file(dir / "presence_5eec0dc419aa.json");
  EXPECT_EQ(bytes, R"({"name":"Anna \"A\"","device":"laptop","page":7,"updated":1700000000})");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "presence_5eec0dc419aa.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must allow reading and
  // writing by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"presence_5eec0dc419aa.json"});  // no temporary left
  ASSERT_TRUE(parse_presence(bytes).ok());
  EXPECT_EQ(*parse_presence(bytes), p);
}

// Every accepted row must yield the same record, whatever its key order, surrounding whitespace or
// extra keys. The array form is positional, in the order name, device, page, updated, and fails
// when an element is missing.
TEST(PresenceRecord, ReadingRules) {
  const Presence anna{"Anna", "a", 3, 10};
  const struct {
    const char* bytes;
    bool ok;
  } cases[] = {
      {R"({"name":"Anna","device":"a","page":3,"updated":10})", true},
      {R"(  {"updated":10,"page":3,"device":"a","name":"Anna"} )"
       "\n",
       true},
      {R"(["Anna","a",3,10])", true},
      {R"({"name":"Anna","device":"a","page":3,"updated":10,"colour":"red"})", true},
      {R"({"name":"Anna","device":"a","page":3})", false},            // "updated" missing
      {R"({"name":"Anna","device":"a","page":3,"updated":10,"page":4})", false},  // key twice
      {R"(["Anna","a",3])", false},
      {R"({"name":"Anna","device":"a","page":3,"updated":10} x)", false},
      {R"({"name":"Anna","device":"a","page":-3,"updated":10})", false},
      {R"({"name":"Anna","device":"a","page":3,"updated":1.5})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Result<Presence, JsonError> r = parse_presence(c.bytes);
    EXPECT_EQ(r.ok(), c.ok) << c.bytes;
    if (r.ok() && c.ok) {
      EXPECT_EQ(*r, anna) << c.bytes;
    }
  }
}

// Each test gets a new fixture and so an empty folder. tmp must be declared before dir, because
// members are initialised in order of declaration and dir is built from it.
struct ReadPresenceTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  std::string own = presence_file_name_for("laptop");

  void SetUp() override { fs::create_directories(dir); }
  void put(const std::string& name, const std::string& bytes) { write_file(dir / name, bytes); }
};

// A record stays listed up to an age of 600 seconds, so Anna at exactly 600 is kept and Bert at
// 601 is dropped. Times in the future count as fresh, which rules out careless unsigned
// arithmetic: kNow minus Cleo's time would wrap to a huge age, and Ida's UINT64_MAX plus 600 would
// wrap to 599.
TEST_F(ReadPresenceTest, ListsFreshFilesOfOtherDevicesOnly) {
  put(own, record("Ich", "laptop", 1, kNow));  // fresh, but our own
  put(presence_file_name_for("a"), record("Anna", "a", 2, kNow - 600));
  put(presence_file_name_for("b"), record("Bert", "b", 3, kNow - 601));
  put(presence_file_name_for("c"), record("Cleo", "c", 4, kNow + 50));  // a clock ahead of ours
  put("presence_ABC.json", record("Dora", "d", 5, kNow - 599));
  put("presence_xyz.json", record("Emil", "e", 6, kNow));
  put("presence_.json", record("Fritz", "f", 7, kNow));
  put("presence_1.json", "not json");
  put("presence_2.json", R"({"name":"Gina","device":"g","page":8})");
  put("presence_3.json", R"({"name":"Hans","device":"h","page":9,"updated":1700000000,"extra":[1,2]})");
  put("presence_4.json", record("Ida", "i", 10, UINT64_MAX));
  put("notes.json", record("Jan", "j", 11, kNow));
  // The directory and the FIFO both carry valid presence names, so the name check alone cannot
  // exclude them.
  fs::create_directory(dir / "presence_5.json");
  ASSERT_EQ(::mkfifo((dir / "presence_6.json").c_str(), 0600), 0);  // no writer: must not hang the reader

  std::vector<Presence> list = read_presence_files(dir, own, kNow);
  // Directory listings come in no fixed order, so the entries are sorted before the comparison.
  sort_presence_entries(list);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"Anna@a", "Cleo@c", "Dora@d", "Hans@h", "Ida@i"}));
}

// The reader recognises its own file by name, and the name depends on the device name alone. Two
// devices both called "laptop" therefore can't see each other.
TEST_F(ReadPresenceTest, TwoDevicesOfTheSameNameShareOneFileAndEachSkipsIt) {
  put(presence_file_name_for("laptop"), record("Anna", "laptop", 1, kNow));
  EXPECT_TRUE(read_presence_files(dir, presence_file_name_for("laptop"), kNow).empty());
}

TEST_F(ReadPresenceTest, AFileFarLargerThanAnyRecordIsSkipped) {
  std::string big = record("Anna", "a", 2, kNow);
  // Trailing spaces are valid after a JSON value, so the record still parses, as checked below.
  // The size, which exceeds the limit by the length of the record, is thus the only reason to skip
  // it.
  big.append(kMaxPresenceFileBytes, ' ');
  put("presence_1.json", big);
  EXPECT_TRUE(parse_presence(big).ok());
  EXPECT_TRUE(read_presence_files(dir, own, kNow).empty());
}

// Both a missing path and a path to a plain file give an empty list, so a caller cannot tell them
// from a folder where nobody else is present.
TEST_F(ReadPresenceTest, AFolderThatCannotBeListedGivesAnEmptyList) {
  EXPECT_TRUE(read_presence_files(tmp / "missing", own, kNow).empty());
  put("plain", "a file, not a folder");
  EXPECT_TRUE(read_presence_files(dir / "plain", own, kNow).empty());
}

// The page numbers serve as labels for the entries. Pages 3 and 4 are both Anna on device a and
// must keep that order, so the sort has to be stable; Anna on device b, page 2, follows them.
TEST(PresenceSort, ByNameThenDeviceKeepingEqualEntriesInOrder) {
  std::vector<Presence> list = {{"Bert", "x", 1, 0}, {"Anna", "b", 2, 0}, {"Anna", "a", 3, 0}, {"Anna", "a", 4, 0},
                                {"anna", "a", 5, 0}, {"Ännie", "a", 6, 0}};
  sort_presence_entries(list);
  std::vector<uint64_t> pages;
  for (const Presence& p : list) pages.push_back(p.page);
  // Byte order: upper case before lower case before non-ASCII.
  EXPECT_EQ(pages, (std::vector<uint64_t>{3, 4, 2, 1, 5, 6}));
}

// The location is reset whether or not a file was deleted, and the result tells only about the
// file. The other device's file must survive, and a call with an already empty location returns
// false.
TEST(RemoveOwnPresence, RemovesTheFileAndForgetsTheLocationEitherWay) {
  const TempDir tmp;
  const std::string own = presence_file_name_for("laptop");
  ASSERT_TRUE(write_presence_file(tmp.path(), own, Presence{"Anna", "laptop", 1, kNow}).ok());
  write_file(tmp / "presence_abc.json", record("Bert", "b", 1, kNow));

  std::optional<PresenceLocation> location = PresenceLocation{tmp.path(), "Anna", 1, {}};
  EXPECT_TRUE(remove_own_presence(location, own));
  EXPECT_FALSE(location.has_value());
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{"presence_abc.json"});

  // Nothing to remove: false, and the location is gone all the same.
  location = PresenceLocation{tmp.path(), "Anna", 1, {}};
  EXPECT_FALSE(remove_own_presence(location, own));
  EXPECT_FALSE(location.has_value());
  EXPECT_FALSE(remove_own_presence(location, own));
}

// The writer's thread runs the jobs in order: the move from one notebook to the next leaves one
// file, in the second; finish() waits for what is queued; a job that changed nothing reports
// nothing.
TEST(PresenceWriter, RunsTheJobsInOrderAndReportsWhetherAFileChanged) {
  const TempDir tmp;
  const fs::path a = tmp / "a";
  const fs::path b = tmp / "b";
  const std::string own = presence_file_name_for("laptop");
  PresenceWriter writer;
  EXPECT_FALSE(writer.take_changed());
  // The two folders in a job are the one to remove the file from and the one to write it to. These
  // twenty jobs only write, each over the same file in a.
  for (uint64_t page = 1; page <= 20; ++page) writer.submit(PresenceJob{own, std::nullopt, a, {"Anna", "laptop", page, kNow}});
  // The move: removes the file from a and writes page 21 to b. If it overtook one of the writes
  // above, a file would be left in a.
  writer.submit(PresenceJob{own, a, b, {"Anna", "laptop", 21, kNow}});
  // The files are changed on the writer's thread, so they may be inspected only after this has
  // waited for the queue.
  writer.finish();
  // Reading the flag also clears it, so the twenty-one jobs are reported once and the second call
  // returns false.
  EXPECT_TRUE(writer.take_changed());
  EXPECT_FALSE(writer.take_changed());
  EXPECT_FALSE(fs::exists(a / own));
  EXPECT_EQ(read_file(b / own), record("Anna", "laptop", 21, kNow));
  EXPECT_EQ(list_dir(b), std::vector<std::string>{own});  // no temporary left

  // Usable again after finish; removing a file that is not there changes nothing.
  writer.submit(PresenceJob{own, a, std::nullopt, {}});
  writer.finish();
  EXPECT_FALSE(writer.take_changed());
}

}  // namespace
}  // namespace tavrin::test
