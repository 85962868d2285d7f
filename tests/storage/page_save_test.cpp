// save_page: the decisions against the file on disk and the registry, the merge, conflict
// copies and the one-time backup of a version-0 file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <regex>

#include "format/content_registry.h"
#include "storage/page_conflict.h"
#include "format/page_file.h"
#include "format/page_merge.h"
#include "storage/page_save.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::list_dir;
using test::read_file;
using test::TempDir;
using test::write_file;

// Two calls with the same arguments give equal strokes, because id and the x positions are the
// only things that vary. The pages below rely on this: stroke 1 is identical in all of them, so
// they differ just by the strokes added.
StrokeData stroke(uint64_t id, float x) {
  StrokeData s;
  s.id = id;
  s.color = {0.1f, 0.2f, 0.3f, 1.0f};
  s.samples = {SampleData{x, 10.0f, 0.5f, 1.0}, SampleData{x + 5.0f, 12.0f, 0.6f, 1.01}};
  return s;
}

// The id 5 has to match the name page_5.json that page_file builds. The version 9 is the one the
// table below treats as current, with 10 and 11 set by hand where a row needs another.
PageData page_with(std::vector<StrokeData> strokes) {
  PageData p;
  p.format_version = 9;
  p.id = 5;
  p.background = Background::Grid5mm;
  p.strokes = std::move(strokes);
  return p;
}

fs::path page_file(const fs::path& dir) { return dir / "page_5.json"; }

// Looks the entry up under the same normalised path that record uses; a key built differently here
// would miss the entry and make the registry checks meaningless. The result is nullopt when
// nothing was recorded for the page file.
std::optional<std::string> recorded(const fs::path& dir) {
  return own_writes_get(page_content_registry(), normalize_path(page_file(dir)));
}

// Plays the part of an earlier save or load: save_page later takes these bytes as the base it
// compares the page and the disk against. The page file itself is not touched.
void record(const fs::path& dir, const std::string& bytes) {
  record_own_write(page_content_registry(), normalize_path(page_file(dir)), bytes);
}

// Matches loosely on purpose of counting: a copy with a malformed name is still found here and
// then fails the strict pattern in the table test.
std::vector<std::string> conflict_copies(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : list_dir(dir)) {
    if (name.find("(conflict") != std::string::npos) out.push_back(name);
  }
  return out;
}

// Whole seconds, cut off rather than rounded, to be compared with the seconds in a conflict copy's
// name.
uint64_t unix_now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Base holds stroke 1, ours adds stroke 2 and theirs adds stroke 3. Neither side changes what the
// other one added, so a merge has a single sensible result, the ids 1, 2 and 3.
const PageData kBase = page_with({stroke(1, 100.0f)});
const PageData kOurs = page_with({stroke(1, 100.0f), stroke(2, 200.0f)});
const PageData kTheirs = page_with({stroke(1, 100.0f), stroke(3, 300.0f)});

// The outside file parses but cannot be merged: two strokes share an id.
std::string unmergeable_outside() { return serialize_page(page_with({stroke(1, 100.0f), stroke(1, 999.0f)})); }

// What the page file holds after the save: the page's own serialisation, the untouched outside
// bytes, or a union of both sides.
enum class Written { Ours, Outside, Merged };

// One row of the decision table. A nullopt in base or disk means that the setup step is left out,
// so there is no registry entry or no page file at all.
struct SaveCase {
  const char* name;
  std::optional<std::string> base;  // the registry's entry before the save
  std::optional<std::string> disk;  // the page file before the save
  PageData page;
  Written written;
  bool conflict_copy;  // the outside bytes were kept beside the page file
};

// The outcome follows from three serialisations: the registry's entry, the file on disk and the
// page being saved. With the entry equal to ours and theirs on disk, the page has not changed
// here, so the outside file stays. With the entry equal to base and theirs on disk, both sides
// have changed, and the save merges or, failing that, keeps the outside bytes as a copy.
TEST(SavePage, DecisionTable) {
  const std::string base = serialize_page(kBase);
  const std::string ours = serialize_page(kOurs);
  const std::string theirs = serialize_page(kTheirs);
  // Differs from the saved page in the version alone, and its row also writes it pretty-printed.
  // Byte comparison therefore sees a change where the content has none, and the save must not
  // report a conflict for that.
  PageData ours_as_v10 = kOurs;
  ours_as_v10.format_version = 10;
  // The strokes are those of theirs, which merge without trouble in other rows, so the version 11
  // alone is what leads to a conflict copy here.
  PageData newer = kTheirs;
  newer.format_version = 11;

  const std::vector<SaveCase> cases = {
      {"no file yet", std::nullopt, std::nullopt, kOurs, Written::Ours, false},
      {"own file, changed here", base, base, kOurs, Written::Ours, false},
      {"own file, unchanged (same bytes again)", ours, ours, kOurs, Written::Ours, false},
      {"disk already ours, no record", std::nullopt, ours, kOurs, Written::Ours, false},
      {"only the disk changed", ours, theirs, kOurs, Written::Outside, false},
      {"other bytes, equal page but for the version", base, serialize_page_pretty(ours_as_v10), kOurs, Written::Ours,
       false},
      {"both changed, mergeable", base, theirs, kOurs, Written::Merged, false},
      {"both changed, no base, mergeable", std::nullopt, theirs, kOurs, Written::Merged, false},
      {"both changed, outside unmergeable", base, unmergeable_outside(), kOurs, Written::Ours, true},
      {"both changed, outside of a newer format", base, serialize_page(newer), kOurs, Written::Ours, true},
      {"both changed, outside not JSON", base, "{\"id\": 5, \"strok", kOurs, Written::Ours, true},
      {"both changed, outside not a page", base, R"({"id": "fünf"})", kOurs, Written::Ours, true},
      {"no base, outside not JSON", std::nullopt, "", kOurs, Written::Ours, true},
  };
  // Every row gets its own directory, so no file, copy or registry entry of one row can influence
  // the next.
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.disk) write_file(page_file(dir.path()), *c.disk);
    if (c.base) record(dir.path(), *c.base);

    ::testing::internal::CaptureStderr();
    // The two clock readings enclose the save, which gives exact bounds for the timestamp in the
    // copy's name without faking the clock.
    const uint64_t before = unix_now();
    ASSERT_TRUE(save_page(dir.path(), c.page).ok());
    const uint64_t after = unix_now();
    // Ends the capture. GoogleTest allows a single stderr capture at a time, so it must be closed
    // before the next row opens one.
    const std::string err = ::testing::internal::GetCapturedStderr();

    const std::string file = read_file(page_file(dir.path()));
    switch (c.written) {
      case Written::Ours:
        EXPECT_EQ(file, serialize_page(c.page));
        EXPECT_EQ(recorded(dir.path()), serialize_page(c.page));
        break;
      case Written::Outside:
        EXPECT_EQ(file, *c.disk);
        // If the entry became the outside bytes, the next save of the same page would look like a
        // local change to our own file and would overwrite the outside edit.
        EXPECT_EQ(recorded(dir.path()), c.base) << "the registry keeps its entry";
        break;
      case Written::Merged: {
        // The merged file is compared by its stroke ids and not by bytes, which leaves the order
        // of the strokes open.
        Result<PageData, JsonError> merged = page_data_from_json_str(file);
        ASSERT_TRUE(merged.ok());
        // The count is needed beside the set below: strokes 1, 1, 2, 3 would give the same id set
        // but a size of 4.
        ASSERT_EQ(merged->strokes.size(), 3u);
        EXPECT_EQ(collect_id_set(merged->strokes), (IdSet{1, 2, 3}));
        // The registry holds our own serialisation, not the merged file.
        EXPECT_EQ(recorded(dir.path()), serialize_page(c.page));
        break;
      }
    }

    const std::vector<std::string> copies = conflict_copies(dir.path());
    // Saves without a conflict copy must also be silent, so any output on stderr fails the row.
    if (!c.conflict_copy) {
      EXPECT_TRUE(copies.empty());
      EXPECT_EQ(err, "");
      continue;
    }
    ASSERT_EQ(copies.size(), 1u);
    std::smatch m;
    // Only the form without a numeric suffix is accepted, since the directory is new and the first
    // name is free. The captured group is the time in seconds.
    ASSERT_TRUE(std::regex_match(copies[0], m, std::regex(R"(page_5 \(conflict (\d+)\)\.json)"))) << copies[0];
    const uint64_t seconds = std::stoull(m[1]);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(read_file(dir / copies[0]), *c.disk);
    // Compares the entire stderr text, so the message must appear once, name the full path of the
    // copy, and be the only output.
    EXPECT_EQ(err, "[Storage] Seite 5 wurde außerhalb geändert, Konfliktkopie: " + (dir / copies[0]).string() + "\n");
  }
}

// The first save merges but records the serialisation of ours. On the second save the page equals
// that entry while the disk differs, which is the "only the disk changed" row. Had the merged
// bytes been recorded, the page would seem changed here and stroke 3 would be overwritten.
TEST(SavePage, MergedFileIsLeftAloneByTheNextSaveOfAnUnchangedPage) {
  TempDir dir;
  record(dir.path(), serialize_page(kBase));
  write_file(page_file(dir.path()), serialize_page(kTheirs));
  ASSERT_TRUE(save_page(dir.path(), kOurs).ok());
  const std::string merged = read_file(page_file(dir.path()));
  // Makes sure a merge took place; otherwise the final comparison would also hold for a file that
  // was simply rewritten twice.
  ASSERT_NE(merged, serialize_page(kOurs));
  ASSERT_TRUE(save_page(dir.path(), kOurs).ok());
  EXPECT_EQ(read_file(page_file(dir.path())), merged);
}

// A file without a format_version counts as version 0. Its bytes are recorded as our own before
// the save, so the save is a plain overwrite and neither a merge nor a conflict copy gets in the
// way.
TEST(SavePage, VersionZeroFileIsBackedUpOnce) {
  TempDir dir;
  const std::string v0 = R"({"id":5,"background":"Grid5mm","strokes":[]})";
  write_file(page_file(dir.path()), v0);
  record(dir.path(), v0);
  ASSERT_TRUE(save_page(dir.path(), kOurs).ok());
  EXPECT_EQ(read_file(dir / "page_5.json.v0.bak"), v0);
  EXPECT_EQ(read_file(page_file(dir.path())), serialize_page(kOurs));

  // Another version-0 file later: the existing copy is never replaced.
  const std::string v0_again = R"({"id":5,"background":"Lined","strokes":[]})";
  // The background differs from the first file, so a replaced backup would show up in the
  // comparison below.
  write_file(page_file(dir.path()), v0_again);
  record(dir.path(), v0_again);
  ASSERT_TRUE(save_page(dir.path(), kBase).ok());
  EXPECT_EQ(read_file(dir / "page_5.json.v0.bak"), v0);

  // The version at the head of a file read last is taken from there: 0 is copied aside as well.
  TempDir head;
  const std::string v0_head = R"({"format_version":0,"id":5,"background":"Grid5mm","strokes":[]})";
  write_file(page_file(head.path()), v0_head);
  record(head.path(), v0_head);
  ASSERT_TRUE(save_page(head.path(), kOurs).ok());
  EXPECT_EQ(read_file(head / "page_5.json.v0.bak"), v0_head);

  // Our own file of version 9, saved again: no copy.
  ASSERT_TRUE(save_page(head.path(), kBase).ok());
  // Takes away the earlier backup so that a new one would be noticed. The check on remove also
  // proves that the copy was still there until now.
  ASSERT_TRUE(fs::remove(head / "page_5.json.v0.bak"));
  ASSERT_TRUE(save_page(head.path(), kOurs).ok());
  EXPECT_FALSE(fs::exists(head / "page_5.json.v0.bak"));

  // A file of version 9 makes no copy.
  TempDir other;
  // Nothing is recorded for this file, so it is treated as an outside one and merged, unlike the
  // recorded files above. The backup depends on the version on this path too.
  write_file(page_file(other.path()), serialize_page(kBase));
  ASSERT_TRUE(save_page(other.path(), kOurs).ok());
  EXPECT_FALSE(fs::exists(other / "page_5.json.v0.bak"));
}

// A non-empty directory sits where the page file belongs, and it can neither be read as a page nor
// replaced by a file. The registry must keep "old", because an entry for bytes that never reached
// the disk would mislead the next save.
TEST(SavePage, UnwritableTargetFailsAsIoAndKeepsTheRegistry) {
  TempDir dir;
  fs::create_directory(page_file(dir.path()));
  write_file(page_file(dir.path()) / "x", "1");
  record(dir.path(), "old");
  Status<StorageError> r = save_page(dir.path(), kOurs);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is<StorageError::Io>());
  EXPECT_EQ(recorded(dir.path()), "old");
}

// Sets or clears the immutable flag of a directory; false where the file system or the
// process's capabilities do not allow it.
bool set_immutable(const fs::path& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Starts from the flags just read and changes one bit, so the directory's other attributes
    // survive.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// No entry can be created in an immutable directory, so the conflict copy cannot be written. The
// save must then stop before replacing the page file, since that file is the only place holding
// the outside strokes.
TEST(SavePage, OutsideFileStaysWhenItsCopyCannotBeWritten) {
  TempDir dir;
  const std::string outside = unmergeable_outside();
  write_file(page_file(dir.path()), outside);
  record(dir.path(), serialize_page(kBase));
  if (!set_immutable(dir.path(), true)) GTEST_SKIP() << "no immutable directories here";
  Status<StorageError> r = save_page(dir.path(), kOurs);
  // Cleared before the assertions: a failing ASSERT leaves the test at once, and the temporary
  // directory could not be deleted while the flag is set.
  set_immutable(dir.path(), false);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is<StorageError::Io>());
  EXPECT_EQ(read_file(page_file(dir.path())), outside);
  EXPECT_EQ(recorded(dir.path()), serialize_page(kBase));
}

// The function only chooses a name and creates nothing, so the test writes each file itself to
// make the name taken. The suffix then counts up from the bare name to -1 and -2, and page 6
// starts afresh because the id is part of the name.
TEST(PageConflictCopyPath, FirstFreeName) {
  TempDir dir;
  EXPECT_EQ(page_conflict_copy_path(dir.path(), 5, 1700000000), dir / "page_5 (conflict 1700000000).json");
  write_file(dir / "page_5 (conflict 1700000000).json", "");
  EXPECT_EQ(page_conflict_copy_path(dir.path(), 5, 1700000000), dir / "page_5 (conflict 1700000000-1).json");
  write_file(dir / "page_5 (conflict 1700000000-1).json", "");
  EXPECT_EQ(page_conflict_copy_path(dir.path(), 5, 1700000000), dir / "page_5 (conflict 1700000000-2).json");
  EXPECT_EQ(page_conflict_copy_path(dir.path(), 6, 1700000000), dir / "page_6 (conflict 1700000000).json");
}

// Equality follows floating-point rules and not the bits: 0.0 equals -0.0 although their bits
// differ, and a page containing a NaN is not even equal to itself. A caller must not take "not
// equal" as proof that something was edited.
TEST(PageDataEq, NumbersCompareAsNumbers) {
  PageData a = kOurs;
  PageData b = kOurs;
  EXPECT_TRUE(page_data_eq(a, b));
  a.strokes[0].samples[0].x = 0.0f;
  b.strokes[0].samples[0].x = -0.0f;
  EXPECT_TRUE(page_data_eq(a, b));
  a.strokes[0].samples[0].x = std::nanf("");
  b.strokes[0].samples[0].x = a.strokes[0].samples[0].x;
  EXPECT_FALSE(page_data_eq(a, a));
  EXPECT_FALSE(page_data_eq(a, b));

  // Shapes take part in the comparison: a polygon of two points differs from one of a single
  // point, and a stroke with a shape differs from the same stroke without one.
  PageData shaped = kOurs;
  shaped.strokes[1].shape = RecognizedShape(PolygonShape{{Vec2{1, 2}, Vec2{3, 4}}});
  PageData other_shape = shaped;
  other_shape.strokes[1].shape = RecognizedShape(PolygonShape{{Vec2{1, 2}}});
  EXPECT_FALSE(page_data_eq(shaped, other_shape));
  EXPECT_FALSE(page_data_eq(shaped, kOurs));
}

}  // namespace
}  // namespace tavrin
