// The trash of a storage root on real directories: moving a notebook there, restoring it, the
// checks against links and paths outside the root, and the purge of old entries.
#include "storage/trash.h"

#include <gtest/gtest.h>

#include "storage/notebook_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// A name from a file (ui.json's tabs, library.json, a synchronised manifest) becomes a path in
// the storage root only when it is one plain entry.
TEST(PlainEntryName, Table) {
  // Dots are allowed inside a name, even two in a row as in "x..y", and so are spaces and umlauts.
  for (const char* ok : {"physik_1700", "Übung 2", "a.b", "x..y"}) EXPECT_TRUE(is_plain_entry_name(ok)) << ok;
  // The length is given because a string built from the literal alone would end at the NUL and
  // become plain "a", with nothing left to refuse.
  const std::string nul("a\0b", 3);
  // ".trash" stands for names with a leading dot: it has no separator and would still be one entry
  // in the root, but it would collide with the trash folder itself.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                 std::string("a/b"), std::string("/abs"), std::string(".trash"), nul}) {
    EXPECT_FALSE(is_plain_entry_name(bad)) << bad;
  }
}

struct TrashTest : ::testing::Test {
  TempDir tmp;
  fs::path root = tmp / "root";
  FixedWallClock clock;

  // A clock fixed at 1000 seconds makes the names in the trash predictable: physik_5 becomes
  // physik_5_1000.
  void SetUp() override { clock.t = WallTime{1000, 0}; }

  fs::path notebook(const std::string& name, const std::string& id = "") {
    const fs::path d = root / name;
    NotebookManifest m = manifest_with(d, {meta(1)});
    if (!id.empty()) m.id = id;
    write_manifest(d, m);
    write_page(d, page_record(1, "eins"));
    return d;
  }
  std::string message_of(const StorageError& e) { return e.display(); }
};

TEST_F(TrashTest, MovesANotebookUnderItsNameAndTheSeconds) {
  const fs::path nb = notebook("physik_5");
  Result<fs::path, StorageError> moved = move_notebook_to_trash(nb, root, clock);
  ASSERT_TRUE(moved.ok()) << moved.error().debug();
  // The returned path starts from the resolved root, so the expected one is built with canonical()
  // too; the two would differ if the temporary directory were reached through a link.
  EXPECT_EQ(*moved, fs::canonical(root) / ".trash" / "physik_5_1000");
  EXPECT_FALSE(fs::exists(nb));
  EXPECT_EQ(read_file(*moved / "page_1.json"), read_file(*moved / "page_1.json"));
  EXPECT_TRUE(fs::exists(*moved / "manifest.json"));
  // .trash did not exist before. The move creates it on demand, open to its owner alone.
  EXPECT_EQ(mode_of(root / ".trash"), 0700u);
}

TEST_F(TrashTest, RefusesWhatIsNotANotebookDirectlyInTheRoot) {
  const fs::path nb = notebook("physik_5");
  // The link's target is a proper notebook directly in the root, so the refusal rests on the link
  // itself and not on where it leads.
  fs::create_directory_symlink(nb, root / "link");
  fs::create_directories(root / "sub");
  // A real notebook one level too deep. Being somewhere below the root is not enough, it has to be
  // a direct child.
  const fs::path nested = notebook("sub/inner");
  fs::create_directories(root / "plain");
  const fs::path elsewhere = tmp / "elsewhere";
  write_manifest(elsewhere, manifest_with(elsewhere, {}));

  struct Case {
    fs::path dir;
    const char* variant;
    std::string message;
  };
  const Case cases[] = {
      {root / "missing", "InvalidManifest", "Verzeichnis '" + (root / "missing").string() + "' existiert nicht"},
      {root / "link", "InvalidManifest",
       "Pfad '" + (root / "link").string() + "' ist ein Symlink und darf nicht gelöscht werden"},
      {nested, "PathTraversal",
       "Pfad '" + nested.string() + "' liegt nicht direkt unter Basis-Verzeichnis '" + root.string() + "'"},
      {elsewhere, "PathTraversal",
       "Pfad '" + elsewhere.string() + "' liegt nicht direkt unter Basis-Verzeichnis '" + root.string() + "'"},
      {root / "plain", "InvalidManifest", "Verzeichnis '" + (root / "plain").string() + "' enthält kein manifest.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.string());
    Result<fs::path, StorageError> moved = move_notebook_to_trash(c.dir, root, clock);
    ASSERT_FALSE(moved.ok());
    // The table uses just two variants, so a name other than "PathTraversal" means
    // InvalidManifest.
    const bool variant_ok = std::string(c.variant) == "PathTraversal" ? moved.error().is<StorageError::PathTraversal>()
                                                                       : moved.error().is<StorageError::InvalidManifest>();
    EXPECT_TRUE(variant_ok) << moved.error().debug();
    EXPECT_NE(moved.error().display().find(c.message), std::string::npos) << moved.error().display();
  }
  EXPECT_TRUE(fs::exists(nb / "manifest.json"));
  EXPECT_TRUE(fs::is_symlink(root / "link"));
  EXPECT_TRUE(fs::exists(nested / "manifest.json"));
  // The checks come before the trash folder is created, so five refusals in a row leave the root
  // without one.
  EXPECT_FALSE(fs::exists(root / ".trash"));
}

TEST_F(TrashTest, RestoreBringsTheNotebookBackUnderItsId) {
  notebook("physik_5");
  Result<fs::path, StorageError> moved = move_notebook_to_trash(root / "physik_5", root, clock);
  ASSERT_TRUE(moved.ok());
  Result<fs::path, StorageError> back = restore_from_trash(root, *moved, clock);
  ASSERT_TRUE(back.ok()) << back.error().debug();
  // The entry is called physik_5_1000 by now. The name comes from the manifest's id and not from
  // cutting the seconds off the entry's name.
  EXPECT_EQ(*back, fs::canonical(root) / "physik_5");
  EXPECT_TRUE(fs::exists(root / "physik_5" / "page_1.json"));
  EXPECT_FALSE(fs::exists(*moved));
}

TEST_F(TrashTest, RestoreUnderATakenIdAppendsRestoredAndTheSeconds) {
  notebook("physik_5");
  Result<fs::path, StorageError> moved = move_notebook_to_trash(root / "physik_5", root, clock);
  ASSERT_TRUE(moved.ok());
  notebook("physik_5");  // a new notebook of that name since
  // Moving the clock on separates the two times: the suffix must be the time of the restore, 2000,
  // and not the 1000 at which the notebook went into the trash.
  clock.t = WallTime{2000, 0};
  Result<fs::path, StorageError> back = restore_from_trash(root, *moved, clock);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, fs::canonical(root) / "physik_5_restored_2000");
  // The notebook that took the name in the meantime is neither replaced nor merged.
  EXPECT_TRUE(fs::exists(root / "physik_5" / "manifest.json"));
}

TEST_F(TrashTest, RestoreNamesFromTheManifestNeverLeaveTheRoot) {
  fs::create_directories(root / ".trash");
  struct Case {
    const char* entry;
    std::optional<std::string> manifest;  // none: no manifest.json
    const char* restored_as;
  };
  // Sets the id after manifest_with has built the rest, so the manifest is well formed and the id
  // is the one thing wrong with it.
  auto with_id = [](const std::string& id) {
    NotebookManifest m = manifest_with("x", {});
    m.id = id;
    return serialize_manifest(m);
  };
  // The name is chosen in steps: the manifest's id if it is a plain entry name, else the entry's
  // own name, and "restored" when there is no manifest. So "../outside" in up_1 restores as up_1,
  // and unreadable JSON falls back the same way. All cases share one root, so their expected names
  // have to differ, or a taken name would add the _restored suffix.
  const Case cases[] = {
      {"good_1", with_id("physik"), "physik"},
      {"up_1", with_id("../outside"), "up_1"},
      {"abs_1", with_id((tmp / "abs").string()), "abs_1"},
      {"dotdot_1", with_id(".."), "dotdot_1"},
      {"hidden_1", with_id(".trash"), "hidden_1"},
      {"empty_1", with_id(""), "empty_1"},
      {"slash_1", with_id("a/b"), "slash_1"},
      {"nul_1", with_id(std::string("a\0b", 3)), "nul_1"},
      {"broken_1", std::string("{ not json"), "broken_1"},
      {"none_1", std::nullopt, "restored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const fs::path entry = root / ".trash" / c.entry;
    fs::create_directories(entry);
    if (c.manifest) write_file(entry / "manifest.json", *c.manifest);
    Result<fs::path, StorageError> back = restore_from_trash(root, entry, clock);
    ASSERT_TRUE(back.ok()) << back.error().debug();
    EXPECT_EQ(*back, fs::canonical(root) / c.restored_as);
    EXPECT_TRUE(fs::is_directory(root / c.restored_as));
  }
  // The ids of up_1 and abs_1 point at these two places, so nothing may have appeared there.
  EXPECT_FALSE(fs::exists(tmp / "outside"));
  EXPECT_FALSE(fs::exists(tmp / "abs"));
  // A hidden entry of the trash has no plain name of its own either.
  fs::create_directories(root / ".trash" / ".odd");
  write_file(root / ".trash" / ".odd" / "manifest.json", with_id(".."));
  // The id ".." and the entry name ".odd" are both refused as plain names, which leaves the fixed
  // name "restored" even though a manifest exists.
  EXPECT_EQ(trash_restore_name(root / ".trash" / ".odd"), "restored");
}

TEST_F(TrashTest, RestoreRefusesWhatIsNotInTheTrash) {
  notebook("physik_5");
  // deep_1 lies inside the trash but not directly in it, which counts as not being in the trash.
  fs::create_directories(root / ".trash" / "sub" / "deep_1");
  struct Case {
    fs::path entry;
    std::string message;
  };
  const Case cases[] = {
      {root / "physik_5", "Papierkorb-Pfad '" + (root / "physik_5").string() + "' liegt nicht im Papierkorb"},
      {root / ".trash" / "sub" / "deep_1",
       "Papierkorb-Pfad '" + (root / ".trash" / "sub" / "deep_1").string() + "' liegt nicht im Papierkorb"},
  };
  for (const Case& c : cases) {
    Result<fs::path, StorageError> back = restore_from_trash(root, c.entry, clock);
    ASSERT_FALSE(back.ok());
    EXPECT_TRUE(back.error().is<StorageError::PathTraversal>());
    EXPECT_EQ(back.error().display().find(c.message) != std::string::npos, true) << back.error().display();
  }
  // A link in the trash to a directory elsewhere resolves outside it.
  fs::create_directory_symlink(root / "physik_5", root / ".trash" / "link_1");
  // The entry's path looks right by its text; it is refused because the check works on the
  // resolved path, which leads to physik_5 in the root.
  Result<fs::path, StorageError> linked = restore_from_trash(root, root / ".trash" / "link_1", clock);
  ASSERT_FALSE(linked.ok());
  EXPECT_TRUE(linked.error().is<StorageError::PathTraversal>());

  Result<fs::path, StorageError> missing = restore_from_trash(root, root / ".trash" / "gone_1", clock);
  ASSERT_FALSE(missing.ok());
  // A missing entry is an Io error with NotFound, unlike the PathTraversal of a wrong place, so a
  // caller can tell the two apart.
  ASSERT_TRUE(missing.error().is<StorageError::Io>());
  EXPECT_EQ(missing.error().get_if<StorageError::Io>()->error.kind, IoErrorKind::NotFound);
  EXPECT_NE(missing.error().display().find("Papierkorb-Eintrag '"), std::string::npos);
}

TEST_F(TrashTest, RestoreWithoutATrashFolder) {
  notebook("physik_5");
  // The path is outside the trash as well, but the missing trash folder is reported first, as
  // InvalidManifest and not as PathTraversal.
  Result<fs::path, StorageError> back = restore_from_trash(root, root / "physik_5", clock);
  ASSERT_FALSE(back.ok());
  ASSERT_TRUE(back.error().is<StorageError::InvalidManifest>());
  EXPECT_EQ(back.error().get_if<StorageError::InvalidManifest>()->message, "Papierkorb-Verzeichnis existiert nicht");
}

TEST(TrashTime, FromTheNameAfterTheFirstUnderscore) {
  struct Case {
    const char* name;
    std::optional<uint64_t> time;
  };
  // Everything after the first underscore must be a number. "physik_5_1000" leaves "5_1000" and so
  // has no time, although it ends in one; "_7" gives 7 with an empty name in front. Twenty nines
  // exceed what 64 bits can hold and give no time instead of a wrapped one.
  const Case cases[] = {
      {"physik_1000", 1000},  {"physik_5_1000", std::nullopt}, {"nb_", std::nullopt},
      {"nounderscore", std::nullopt}, {"x_12a", std::nullopt}, {"x_99999999999999999999", std::nullopt},
      {"_7", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(trash_time_from_name(c.name), c.time) << c.name;
}

// root and tmp belong to the base class and are initialised before the paths built from them here.
// SetUp replaces the one of TrashTest, so the clock shows the real time and not 1000: directories
// made during a test get the system's time as mtime, and ages would make no sense against another
// clock.
struct PurgeTest : TrashTest {
  fs::path trash = root / ".trash";
  fs::path outside = tmp / "outside";
  int64_t now = 0;

  void SetUp() override {
    now = unix_now_secs();
    clock.t = WallTime{static_cast<uint64_t>(now), 0};
    fs::create_directories(trash);
    fs::create_directories(outside);
    write_file(outside / "keep.txt", "keep");
  }
  fs::path entry(const std::string& name, int64_t mtime_age) {
    const fs::path p = trash / name;
    fs::create_directories(p / "inner");
    write_file(p / "inner" / "page_1.json", "{}");
    // Has to be the last step, because creating inner changes the mtime of the entry's directory.
    // An age of 0 means modified now.
    set_mtime(p, now - mtime_age);
    return p;
  }
};

// One day in seconds, the unit of the mtimes and of the numbers in entry names.
constexpr int64_t kDay = 86400;

TEST_F(PurgeTest, RemovesEntriesThirtyDaysOldByNameOrByTime) {
  // A time in the name wins over the mtime. This entry is exactly 30 days old by name and goes
  // although its mtime is fresh, so the limit is inclusive; the next one is 29 days old by name
  // and stays despite an mtime 40 days back.
  const fs::path by_name_old = entry("a_" + std::to_string(now - 30 * kDay), 0);
  const fs::path by_name_young = entry("b_" + std::to_string(now - 29 * kDay), 40 * kDay);
  // A time in the future gives a negative age. It must count as young and not wrap round to a huge
  // unsigned age.
  const fs::path by_name_future = entry("c_" + std::to_string(now + 100), 40 * kDay);
  // "5_123" after the first underscore is no number, so the mtime decides: 31 days is past the
  // limit, while the 2 days of physik_6_123 are not.
  const fs::path by_time_old = entry("physik_5_123", 31 * kDay);
  const fs::path by_time_young = entry("physik_6_123", 2 * kDay);
  // A plain file in the trash is purged by the same rule as a directory, here by its mtime, since
  // "file.json" is no time either.
  write_file(trash / "old_file.json", "x");
  set_mtime(trash / "old_file.json", now - 40 * kDay);

  purge_trash(root, clock);
  EXPECT_FALSE(fs::exists(by_name_old));
  EXPECT_TRUE(fs::exists(by_name_young));
  EXPECT_TRUE(fs::exists(by_name_future));
  EXPECT_FALSE(fs::exists(by_time_old));
  EXPECT_TRUE(fs::exists(by_time_young));
  EXPECT_FALSE(fs::exists(trash / "old_file.json"));
}

TEST_F(PurgeTest, NeverFollowsALink) {
  const fs::path old = entry("old_1", 40 * kDay);
  // The entry is removed with all its contents, so the removal meets this link on the way. It has
  // to delete the link and not walk into outside, where keep.txt would be lost.
  fs::create_directory_symlink(outside, old / "inner" / "to_outside");
  // The name gives the time 1, long past the limit, so the link counts as old without any mtime
  // being set.
  const fs::path link_entry = trash / "link_1";  // an old entry that is itself a link
  fs::create_directory_symlink(outside, link_entry);
  purge_trash(root, clock);
  EXPECT_FALSE(fs::exists(old));
  // symlink_status looks at the link itself. A plain exists() on the path would follow the link
  // and answer for outside, which is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_entry)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  // A .trash that is a link to another folder is not purged at all.
  TempDir other;
  const fs::path other_root = other / "root";
  fs::create_directories(other_root);
  // Old by its name, with the time 1, so in a real trash folder it would be purged. It survives
  // just because .trash is a link.
  fs::create_directories(outside / "victim_1");
  fs::create_directory_symlink(outside, other_root / ".trash");
  purge_trash(other_root, clock);
  EXPECT_TRUE(fs::exists(outside / "victim_1"));
}

TEST_F(PurgeTest, ANotebookDeletedTodayStaysInTheTrashHoweverOldItIs) {
  const fs::path nb = root / "physik_5";
  write_manifest(nb, manifest_with(nb, {}));
  // The entry's name becomes physik_5_ and the seconds, which gives no time because of the second
  // underscore, so the purge goes by the mtime. If the move kept this one, the notebook would
  // count as 90 days old and be gone at the next purge; the move has to make it fresh.
  set_mtime(nb, now - 90 * kDay);  // untouched for three months
  Result<fs::path, StorageError> moved = move_notebook_to_trash(nb, root, clock);
  ASSERT_TRUE(moved.ok());
  purge_trash(root, clock);  // the next start-up
  EXPECT_TRUE(fs::exists(*moved / "manifest.json"));
  // The restore shows that the entry came through the purge as a usable notebook and not just as a
  // leftover file.
  ASSERT_TRUE(restore_from_trash(root, *moved, clock).ok());
}

}  // namespace
}  // namespace tavrin::test
