/*
 * Runs the selection and stamp actions on an in-memory page and checks what each leaves behind:
 * strokes, selection, toast, id counters and undo history. Copying fills a clipboard that also
 * remembers the notebook folder it came from, and pasting hands out fresh ids and selects the new
 * strokes. Stamps go a similar way, but are kept in a list in the panel state and written under
 * the storage root, so these tests read them back from disk too. A change to the page counts as
 * one undo step, and actions that find nothing to work on leave the page as it was.
 */
#include "app/actions/selection_edits.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/actions/effects.h"
#include "app/app_fixture.h"
#include "storage/stamps.h"

namespace tavrin {
namespace {

using test::AppFixture;
using test::ink;
using test::two_strokes;

// Takes back exactly one history entry of the current page, so the number of calls in a test is
// the number of steps it expects.
void undo(AppState& state) {
  actions::PageScope s(state);
  apply_undo(s.target);
}

TEST(SelectionEdits, DeleteRemovesTheSelectionAsOneUndoStep) {
  AppFixture f(two_strokes());
  f.select({1, 2});
  actions::delete_selection(f.state);
  EXPECT_TRUE(f.page().strokes.empty());
  EXPECT_TRUE(f.state.editing.selection.ids.empty());
  EXPECT_EQ(f.toast(), "2 Objekt(e) gelöscht");
  undo(f.state);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2}));
}

TEST(SelectionEdits, DeleteOfIdsThatNameNoStrokeShowsNothing) {
  AppFixture f(two_strokes());
  // The selection is not empty here, but its id matches no stroke. The action has to go by the
  // strokes found, or it would report a deletion that never happened.
  f.select({7});
  actions::delete_selection(f.state);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2}));
  EXPECT_FALSE(f.state.ui.overlays.toast);
}

TEST(SelectionEdits, CopiedObjectsPasteAsNewSelectedStrokesAsOftenAsWanted) {
  AppFixture f(two_strokes());
  f.select({2});
  actions::copy_selection(f.state);
  EXPECT_EQ(f.toast(), "1 Objekt(e) kopiert");
  // The folder is kept because picture strokes only name their files; a paste into another
  // notebook needs to know where to fetch them.
  EXPECT_EQ(f.state.editing.clipboard.source_dir, f.state.notebook.notebook_dir);

  actions::paste_copied(f.state, std::nullopt);
  // The second paste starts from the same buffer, not from the first paste. Stroke 2 begins at x =
  // 300, so both copies begin at 330; a growing offset would put this one at 360.
  actions::paste_copied(f.state, std::nullopt);
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(f.toast(), "1 Objekt(e) eingefügt");
  // Each paste is the buffer moved by 30 units from where it was copied.
  EXPECT_FLOAT_EQ(f.page().strokes[3].points[0].x, 330.0f);
  EXPECT_FLOAT_EQ(f.page().strokes[3].bbox[1], 130.0f);
  EXPECT_EQ(f.state.editing.selection.ids, (std::vector<uint64_t>{4}));
  // Document and manifest each hold the counter and must move together, or a reopened notebook
  // could hand out an id already in use.
  EXPECT_EQ(f.state.notebook.document.next_stroke_id, 5u);
  EXPECT_EQ(f.state.notebook.manifest.next_stroke_id, 5u);
  // Each paste is its own step, so only stroke 4 goes.
  undo(f.state);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 3}));
}

TEST(SelectionEdits, PasteAtAPointCentresTheObjectsOnIt) {
  AppFixture f(two_strokes());
  f.select({1, 2});
  actions::copy_selection(f.state);
  actions::paste_copied(f.state, Vec2{1000.0f, 1000.0f});
  // The copied box (100, 100)–(300, 200), centred on the point.
  const Stroke& first = f.page().strokes[2];
  // The box's centre is (200, 150), so the shift is (800, 850) and the first point moves from
  // (100, 100) to (900, 950).
  EXPECT_FLOAT_EQ(first.points[0].x, 900.0f);
  EXPECT_FLOAT_EQ(first.points[0].y, 950.0f);
  EXPECT_EQ(f.toast(), "2 Objekt(e) eingefügt");
}

TEST(SelectionEdits, PasteWithNothingCopiedSaysSoAndOnAReadOnlyPageDoesNothing) {
  AppFixture f(two_strokes());
  actions::paste_copied(f.state, std::nullopt);
  EXPECT_EQ(f.toast(), "Die Zwischenablage ist leer");
  // A paste that finds nothing must not use up ids: two strokes exist and 3 is still next.
  EXPECT_EQ(f.state.notebook.document.next_stroke_id, 3u);

  f.select({1});
  actions::copy_selection(f.state);
  // Copying has just set a toast, which would hide whether the paste stayed silent.
  f.state.ui.overlays.toast.reset();
  f.page().read_only = true;
  actions::paste_copied(f.state, std::nullopt);
  EXPECT_EQ(f.page().strokes.size(), 2u);
  EXPECT_FALSE(f.state.ui.overlays.toast);
}

TEST(SelectionEdits, CopyWithNothingOfThePageSelectedLeavesTheClipboard) {
  AppFixture f(two_strokes());
  // Id 9 is not on the page, so the copy finds nothing and must not replace the clipboard with an
  // empty one.
  f.select({9});
  actions::copy_selection(f.state);
  EXPECT_FALSE(f.state.ui.overlays.toast);
  EXPECT_FALSE(f.state.editing.clipboard.source_dir);
}

TEST(SelectionEdits, PastingIntoAnotherNotebookBringsThePictureFilesAlong) {
  const std::string name = std::string(64, 'a') + ".png";
  // Given a file name and four corners, this builds a picture stroke. The file itself lives in the
  // notebook's assets folder, so copying the stroke alone would not carry the image.
  Stroke pic = stroke_from_points(5, name, {Vec2{0, 0}, Vec2{50, 0}, Vec2{50, 50}, Vec2{0, 50}});
  AppFixture f({pic});
  std::filesystem::create_directories(f.state.notebook.notebook_dir / "assets");
  test::write_file(f.state.notebook.notebook_dir / "assets" / name, "picture bytes");
  f.select({5});
  actions::copy_selection(f.state);

  // Only the folder changes, while the document stays, which is enough to make the paste see a
  // different notebook. The test does not create this folder, so the paste has to make the assets
  // directory as well.
  f.state.notebook.notebook_dir = f.dir / "root" / "notebooks" / "other";
  actions::paste_copied(f.state, std::nullopt);
  EXPECT_EQ(test::read_file(f.state.notebook.notebook_dir / "assets" / name), "picture bytes");
  EXPECT_EQ(f.page().strokes.size(), 2u);
}

TEST(SelectionEdits, RecolourAndQuarterTurnRecordOneEntryEach) {
  AppFixture f(two_strokes());
  f.select({1});
  EXPECT_TRUE(actions::recolour_selection(f.state, Rgba{1, 0, 0, 1}, "Auswahl umgefärbt"));
  EXPECT_EQ(f.page().strokes[0].color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(f.page().strokes[1].color, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(f.toast(), "Auswahl umgefärbt");

  // The horizontal stroke (100, 100)–(200, 100) turns upright about its centre.
  actions::rotate_selection(f.state);
  const Bbox& b = f.page().strokes[0].bbox;
  // The centre is (150, 100) and the half length 50, so the turned stroke runs from y = 50 to 150
  // at x = 150. The tolerance allows for rounding in the rotation.
  EXPECT_NEAR(b[0], 150.0f, 1e-3);
  EXPECT_NEAR(b[1], 50.0f, 1e-3);
  EXPECT_NEAR(b[3], 150.0f, 1e-3);
  EXPECT_EQ(f.toast(), "Auswahl um 90° gedreht");

  // The steps come back in reverse: first the turn, then the colour.
  undo(f.state);
  undo(f.state);
  EXPECT_EQ(f.page().strokes[0].color, (Rgba{0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(f.page().strokes[0].bbox[2], 200.0f);
}

TEST(SelectionEdits, RefreshTogglesTheAspectLock) {
  AppFixture f(two_strokes());
  f.select({1});
  ASSERT_FALSE(f.state.editing.selection.intersects(f.page().strokes));
  // Selection and strokes are the same before and after this call, so the changed answer comes
  // from state that refresh_selection switches.
  actions::refresh_selection(f.state);
  EXPECT_TRUE(f.state.editing.selection.intersects(f.page().strokes));
}

TEST(Stamps, ASavedStampIsWrittenAndPlacedAsTheNewSelection) {
  AppFixture f(two_strokes());
  f.select({1, 2});
  // The spaces around the name are trimmed, as the toast below shows.
  actions::save_stamp(f.state, std::string("  Pfeil  "));
  ASSERT_EQ(f.state.ui.panels.stamps.size(), 1u);
  EXPECT_EQ(f.toast(), "Stempel 'Pfeil' gespeichert");
  // Stamps are read from the storage root and not from the notebook's folder, so they do not
  // belong to a single notebook.
  const std::vector<StampRecord> on_disk = load_stamps(f.state.notebook.storage_root, test::FakeTextLayouter{});
  ASSERT_EQ(on_disk.size(), 1u);
  EXPECT_EQ(on_disk[0].strokes.size(), 2u);

  const std::string id = f.state.ui.panels.stamps[0].id;
  // Set to something other than Select, so that the check below proves that inserting switches the
  // tool.
  f.state.ui.tools.tool = Tool::Pen;
  actions::insert_stamp(f.state, id);
  // Two insertions of a two-stroke stamp use ids 3, 4 and then 5, 6. Only the latest pair stays
  // selected and 7 is next.
  actions::insert_stamp(f.state, id);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(f.state.editing.selection.ids, (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Select);
  EXPECT_EQ(f.state.notebook.manifest.next_stroke_id, 7u);
  EXPECT_EQ(f.toast(), "Stempel 'Pfeil' eingefügt");
  // Without a canvas the view's centre is the page's: the stamp's box is centred there.
  const Bbox& b = f.page().strokes[4].bbox;
  // The left edge of the first stroke and the right edge of the second span the box. It is 200
  // wide, so centred on 1050 it runs from 950 to 1150. The second insertion lands there too,
  // without an offset.
  EXPECT_NEAR((b[0] + f.page().strokes[5].bbox[2]) / 2.0f, 1050.0f, 1e-3);

  undo(f.state);
  EXPECT_EQ(f.page().strokes.size(), 4u);
}

TEST(Stamps, NamesAndIdsAreKeptApart) {
  AppFixture f(two_strokes());
  f.select({1});
  // Without a name the stamp gets a numbered one.
  actions::save_stamp(f.state, std::nullopt);
  ASSERT_EQ(f.state.ui.panels.stamps.size(), 1u);
  EXPECT_EQ(f.state.ui.panels.stamps[0].name, "Stempel 1");

  // A payload equal to the display name but to no id does nothing.
  f.state.ui.overlays.toast.reset();
  // Lookup goes by id only. Display names are chosen by the user and may repeat, so matching them
  // could hit the wrong stamp.
  actions::insert_stamp(f.state, "Stempel 1");
  actions::delete_stamp(f.state, "Stempel 1");
  EXPECT_EQ(f.page().strokes.size(), 2u);
  EXPECT_EQ(f.state.ui.panels.stamps.size(), 1u);
  EXPECT_FALSE(f.state.ui.overlays.toast);

  actions::delete_stamp(f.state, f.state.ui.panels.stamps[0].id);
  EXPECT_TRUE(f.state.ui.panels.stamps.empty());
  EXPECT_EQ(f.toast(), "Stempel 'Stempel 1' gelöscht");
  // The deletion must reach the disk as well, or the stamp would be back at the next load.
  EXPECT_TRUE(load_stamps(f.state.notebook.storage_root, test::FakeTextLayouter{}).empty());
}

TEST(Stamps, AFailedWriteKeepsTheStampForThisRun) {
  AppFixture f(two_strokes());
  // A file where the storage root's folder should be: stamps.json cannot be written.
  test::write_file(f.dir / "blocked", "x");
  f.state.notebook.storage_root = f.dir / "blocked";
  f.select({1});
  // Capturing has to begin before the save, since the message is written during that call.
  testing::internal::CaptureStderr();
  actions::save_stamp(f.state, std::string("A"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.state.ui.panels.stamps.size(), 1u);
  // rfind with position 0 tests for a prefix. The rest of the message is the reason for the
  // failure, which the test leaves open.
  EXPECT_EQ(f.toast().rfind("Stempel nicht gespeichert: ", 0), 0u) << f.toast();
  EXPECT_EQ(err.rfind("[Stempel] Konnte stamps.json nicht speichern: ", 0), 0u) << err;
}

TEST(Stamps, ASelectionOfPicturesOnlyIsRefused) {
  AppFixture f({stroke_from_points(1, "pic.png", {Vec2{0, 0}, Vec2{5, 0}, Vec2{5, 5}, Vec2{0, 5}})});
  f.select({1});
  actions::save_stamp(f.state, std::nullopt);
  EXPECT_TRUE(f.state.ui.panels.stamps.empty());
  EXPECT_EQ(f.toast(), "Bilder können nicht als Stempel gespeichert werden");
}

}  // namespace
}  // namespace tavrin
