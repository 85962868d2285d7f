// The idle step's presence upkeep: when this device's file is written, rewritten or removed,
// and how the list of the other devices follows their files.
#include "shell/presence_upkeep.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Wall-clock seconds go into the presence file, while the Instant below only measures how long ago
// it was written.
constexpr uint64_t kUnix = 1700000000;
const Instant kT0 = Instant{} + std::chrono::hours(1);

TEST(PresenceUpkeep, ANotebookIsSharedOnlyWithAnAccount) {
  // Without an account nothing is shared. With one, either the account says so or the folder name
  // begins with the share marker; "x@share-" has the marker in the wrong place and does not count.
  const struct {
    bool account;
    const char* id;
    bool shared_by_account;
    bool shared;
  } cases[] = {
      {true, "@share-42-Projekt", false, true},
      {true, "Projekt", true, true},
      {true, "Projekt", false, false},
      {true, "x@share-", false, false},
      {false, "@share-42-Projekt", false, false},
      {false, "Projekt", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notebook_counts_as_shared(c.account, c.id, c.shared_by_account), c.shared) << c.id;
  }
  // The account's name is preferred, and the device name stands in when there is none.
  EXPECT_EQ(presence_name(std::string("Anna Berg"), "laptop"), "Anna Berg");
  EXPECT_EQ(presence_name(std::nullopt, "laptop"), "laptop");
}

// Inputs of an idle step in a shared notebook. A default OwnPresenceInputs, by contrast, stands
// for a notebook that is not shared.
OwnPresenceInputs shared_inputs(fs::path dir, uint64_t page = 1, std::string name = "Anna", Instant now = kT0) {
  OwnPresenceInputs in;
  in.shared = true;
  in.name = std::move(name);
  in.device = "laptop";
  in.notebook_dir = std::move(dir);
  in.page_id = page;
  in.unix_secs = kUnix;
  in.now = now;
  return in;
}

TEST(PresenceUpkeep, PlanTable) {
  // The last write that the plan compares with: folder, name, page and time. A difference in name
  // or page rewrites the file at once, a different folder also removes the old file, and with no
  // difference the file is renewed from 120 s on, so 119 s is still too early. A clock reading
  // before the last write counts as not yet due.
  const PresenceLocation here{"/n/a", "Anna", 1, kT0};
  const struct {
    const char* what;
    std::optional<PresenceLocation> location;
    OwnPresenceInputs in;
    bool remove_old;
    bool write;
  } cases[] = {
      {"not shared, nothing written", std::nullopt, OwnPresenceInputs{}, false, false},
      {"not shared any more", here, OwnPresenceInputs{}, true, false},
      {"first step in a shared notebook", std::nullopt, shared_inputs("/n/a"), false, true},
      {"unchanged, 119 s", here, shared_inputs("/n/a", 1, "Anna", kT0 + seconds(119)), false, false},
      {"unchanged, 120 s", here, shared_inputs("/n/a", 1, "Anna", kT0 + seconds(120)), false, true},
      {"written in the future", here, shared_inputs("/n/a", 1, "Anna", kT0 - seconds(500)), false, false},
      {"another page", here, shared_inputs("/n/a", 2), false, true},
      {"another name", here, shared_inputs("/n/a", 1, "Anna Berg"), false, true},
      {"another notebook", here, shared_inputs("/n/b"), true, true},
  };
  for (const auto& c : cases) {
    // Only plans: no file is touched here, so the paths need not exist.
    const OwnPresencePlan plan = plan_own_presence(c.location, c.in);
    EXPECT_EQ(plan.remove_old, c.remove_old) << c.what;
    EXPECT_EQ(plan.write.has_value(), c.write) << c.what;
    if (plan.write) {
      EXPECT_EQ(*plan.write, (Presence{c.in.name, "laptop", c.in.page_id, kUnix})) << c.what;
    }
  }
}

// The fixture names two notebook folders but creates neither. The location starts empty, as before
// the first write, and keep_own_presence updates it on each change, so the order of calls in a
// test matters.
struct KeepPresenceTest : ::testing::Test {
  TempDir tmp;
  fs::path a = tmp / "a";
  fs::path b = tmp / "b";
  std::string own = presence_file_name_for("laptop");
  std::optional<PresenceLocation> location;
};

TEST_F(KeepPresenceTest, SwitchingNotebooksMovesTheFileAtOnce) {
  // The result tells whether the files changed: true for a write or a removal, false when nothing
  // was due or the write failed.
  EXPECT_TRUE(keep_own_presence(location, shared_inputs(a), own));
  EXPECT_EQ(read_file(a / own), R"({"name":"Anna","device":"laptop","page":1,"updated":1700000000})");
  EXPECT_FALSE(keep_own_presence(location, shared_inputs(a, 1, "Anna", kT0 + seconds(5)), own));

  // Only 10 s after the first write, so it is the new folder and not the 120 s renewal that
  // triggers this one.
  EXPECT_TRUE(keep_own_presence(location, shared_inputs(b, 1, "Anna", kT0 + seconds(10)), own));
  EXPECT_FALSE(fs::exists(a / own));
  EXPECT_TRUE(fs::exists(b / own));
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->notebook_dir, b);
  EXPECT_EQ(location->written_at, kT0 + seconds(10));

  // Not shared any more: the file goes, and that is worth a sync round.
  EXPECT_TRUE(keep_own_presence(location, OwnPresenceInputs{}, own));
  EXPECT_FALSE(fs::exists(b / own));
  EXPECT_FALSE(location.has_value());
  // The location was cleared by the removal, so a repeated step finds nothing to remove and
  // reports no change.
  EXPECT_FALSE(keep_own_presence(location, OwnPresenceInputs{}, own));
}

TEST_F(KeepPresenceTest, AFailedWriteIsRememberedAndTriedAgainAfter120Seconds) {
  // A plain file at the folder's path makes the write fail, since no presence file can be created
  // beneath it.
  write_file(a, "a file where the notebook folder should be");
  EXPECT_FALSE(keep_own_presence(location, shared_inputs(a), own));
  // The attempt is recorded even though it failed. Otherwise each idle step would look like the
  // first one and try the disk again.
  ASSERT_TRUE(location.has_value());
  EXPECT_FALSE(keep_own_presence(location, shared_inputs(a, 1, "Anna", kT0 + seconds(60)), own));

  // The obstacle goes but no folder is made: the retry at 120 s has to create it.
  fs::remove(a);
  EXPECT_TRUE(keep_own_presence(location, shared_inputs(a, 1, "Anna", kT0 + seconds(120)), own));
  EXPECT_TRUE(fs::exists(a / own));
}

Presence entry(std::string name, std::string device, uint64_t page = 1, uint64_t updated = kUnix) {
  return Presence{std::move(name), std::move(device), page, updated};
}

TEST(PresenceList, NewcomersAreGreetedTheLastOneLeavesTheToast) {
  // The toast is compared as German text and the language is shared by the whole process, so it is
  // set first.
  set_ui_is_english(false);
  std::vector<Presence> shown;
  EXPECT_FALSE(replace_presence_list(shown, {}).changed);

  // Two devices arrive together but there is one toast, for the last newcomer in the list, Bert.
  PresenceListChange c = replace_presence_list(shown, {entry("Anna", "a"), entry("Bert", "b")});
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(c.toast, "👥 Bert ist jetzt auch in diesem Notizbuch");
  EXPECT_EQ(shown.size(), 2u);

  // The same list again: nothing.
  c = replace_presence_list(shown, {entry("Anna", "a"), entry("Bert", "b")});
  EXPECT_FALSE(c.changed);
  EXPECT_FALSE(c.toast.has_value());

  // A page turned, a device renamed its user, one dropped out: replaced without a greeting.
  c = replace_presence_list(shown, {entry("Anna Berg", "a", 5)});
  EXPECT_TRUE(c.changed);
  EXPECT_FALSE(c.toast.has_value());
  EXPECT_EQ(shown, (std::vector<Presence>{entry("Anna Berg", "a", 5)}));

  // Not shared any more: the empty list.
  EXPECT_TRUE(replace_presence_list(shown, current_presence_list(false, "/nowhere", "", kUnix)).changed);
  EXPECT_TRUE(shown.empty());
}

TEST(PresenceList, IsReadAndSortedOnlyWhileShared) {
  const TempDir tmp;
  // Written in the order b, c, a, so the expected result can only come from sorting: by name
  // first, then by device for the two called Anna.
  ASSERT_TRUE(write_presence_file(tmp.path(), "presence_b.json", entry("Anna", "b")).ok());
  ASSERT_TRUE(write_presence_file(tmp.path(), "presence_c.json", entry("Bert", "c")).ok());
  ASSERT_TRUE(write_presence_file(tmp.path(), "presence_a.json", entry("Anna", "a")).ok());
  EXPECT_EQ(current_presence_list(true, tmp.path(), "presence_d.json", kUnix),
            (std::vector<Presence>{entry("Anna", "a"), entry("Anna", "b"), entry("Bert", "c")}));
  // The files are still in the folder, so the empty list comes from the sharing flag alone.
  EXPECT_TRUE(current_presence_list(false, tmp.path(), "presence_d.json", kUnix).empty());
}

}  // namespace
}  // namespace tavrin::test
