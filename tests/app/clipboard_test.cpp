// Copy and paste with the desktop's clipboard, on a fake clipboard: the copy offers a PNG of the
// selection and knows it again, so the own objects paste back; a foreign text pastes as a text
// box with the text tool's style and the select tool.
#include <gtest/gtest.h>

#include <map>

#include "app/actions/selection_edits.h"
#include "app/app_fixture.h"
#include "app/disk_watch_step.h"
#include "editing/system_clipboard.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/fake_clipboard.h"

namespace tavrin {
namespace {

using test::AppFixture;
using test::two_strokes;

using test::FakeClipboard;

TEST(DesktopClipboard, CopyOffersAPictureAndItsOwnPastePutsStrokesBack) {
  AppFixture f(two_strokes());
  auto clipboard = std::make_shared<FakeClipboard>();
  f.state.editing.clipboard.connection = clipboard;
  f.select({2});
  actions::copy_selection(f.state);
  EXPECT_EQ(f.toast(), "1 Objekt(e) kopiert – auch als Bild für andere Programme");
  ASSERT_EQ(clipboard->sets, 1);
  std::optional<Image> offered = clipboard_get_image(*clipboard);
  ASSERT_TRUE(offered);
  EXPECT_EQ(f.state.editing.clipboard.image_fingerprint, image_fingerprint(*offered));

  actions::paste_copied(f.state, std::nullopt);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(f.toast(), "1 Objekt(e) eingefügt");

  // Nothing selected on the page: no picture is offered, the buffer stays.
  f.select({9});
  actions::copy_selection(f.state);
  EXPECT_EQ(clipboard->sets, 1);
}

TEST(DesktopClipboard, ForeignTextPastesAsATextBox) {
  AppFixture f(two_strokes());
  auto clipboard = std::make_shared<FakeClipboard>();
  f.state.editing.clipboard.connection = clipboard;
  f.select({1});
  actions::copy_selection(f.state);
  clipboard->content = {{ClipboardKind::Text, "eins\r\nzwei\rdrei"}};
  actions::paste_copied(f.state, Vec2{200, 300});
  ASSERT_EQ(f.page().strokes.size(), 3u);
  const Stroke& box = f.page().strokes.back();
  ASSERT_TRUE(box.text);
  EXPECT_EQ(box.text->content, "eins\nzwei\ndrei");
  EXPECT_EQ(f.state.editing.selection.ids, (std::vector<uint64_t>{box.id}));
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Select);
  EXPECT_EQ(f.toast(), "Text eingefügt – mit dem Text-Werkzeug (T) änderbar");
  EXPECT_EQ(f.state.notebook.document.next_stroke_id, box.id + 1);

  // Blank text is no text: the own copy pastes instead.
  clipboard->content = {{ClipboardKind::Text, "  \n"}};
  actions::paste_copied(f.state, std::nullopt);
  EXPECT_EQ(f.page().strokes.size(), 4u);
  EXPECT_FALSE(f.page().strokes.back().text);
}

// A change from another device taken in between copy and paste leaves the copy buffer: the own
// picture on the clipboard is still known, and the strokes paste back, as often as asked.
TEST(DesktopClipboard, TheCopyOutlivesAChangeFromAnotherDevice) {
  AppFixture f;
  const std::filesystem::path dir = f.state.notebook.notebook_dir;
  test::write_page(dir, test::page_record(1, std::nullopt, 2, 1));
  NotebookManifest m = test::manifest_with(dir, {test::meta(1)});
  m.next_stroke_id = 3;
  m.next_page_id = 2;
  test::write_manifest(dir, m);
  test::FakeTextLayouter text;
  auto opened = open_notebook(dir, text);
  ASSERT_TRUE(opened) << opened.error().display();
  f.state.notebook.document = std::move(opened->doc);
  f.state.notebook.manifest = std::move(opened->manifest);
  auto clipboard = std::make_shared<FakeClipboard>();
  f.state.editing.clipboard.connection = clipboard;
  f.select({2});
  actions::copy_selection(f.state);
  ASSERT_EQ(clipboard->sets, 1);

  // Another device adds a page.
  const Instant start{};
  f.state.notebook.disk_watch = DiskWatch::create(dir, start);
  test::write_page(dir, test::page_record(2, std::nullopt, 1, 10));
  m = test::manifest_with(dir, {test::meta(1), test::meta(2)});
  m.next_stroke_id = 11;
  m.next_page_id = 3;
  test::write_manifest(dir, m);
  outside_changes_step(f.state, start + std::chrono::seconds(3));
  ASSERT_EQ(f.toast(), "Änderungen von einem anderen Gerät übernommen");
  ASSERT_EQ(f.state.notebook.document.pages.size(), 2u);

  const size_t before = f.page().strokes.size();
  for (int n = 1; n <= 2; ++n) {
    actions::paste_copied(f.state, std::nullopt);
    EXPECT_EQ(f.toast(), "1 Objekt(e) eingefügt") << "paste " << n;
    ASSERT_EQ(f.page().strokes.size(), before + size_t(n));
    EXPECT_FALSE(f.page().strokes.back().image) << "a picture was pasted, not the strokes";
  }
}

}  // namespace
}  // namespace tavrin
