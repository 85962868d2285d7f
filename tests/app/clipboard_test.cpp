// Copy and paste with the desktop's clipboard, on a fake clipboard: the copy offers a PNG of the
// selection and knows it again, so the own objects paste back; a foreign text pastes as a text
// box with the text tool's style and the select tool.
#include <gtest/gtest.h>

#include <map>

#include "app/actions/selection_edits.h"
#include "app/app_fixture.h"
#include "editing/system_clipboard.h"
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

}  // namespace
}  // namespace tavrin
