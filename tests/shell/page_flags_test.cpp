/*
 * Checks what page_flags derives from a document, its manifest and the continuous-layout setting:
 * whether the page is endless, whether the layout is continuous, and whether the page may switch
 * between endless and sheet. The helpers build a one-page document whose strokes carry only a
 * bounding box, which is enough to decide if the content fits the sheet. The remaining tests
 * change one condition at a time on a freshly created document.
 */
#include "shell/page_flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin {
namespace {

Stroke stroke_with_box(float min_x, float min_y, float max_x, float max_y) {
  Stroke s;
  s.bbox = {min_x, min_y, max_x, max_y};
  return s;
}

// Overwrites the one page that Document::create supplies, so the page count stays at one, which
// switching requires.
Document endless(std::vector<Stroke> strokes, bool loaded = true) {
  Document doc = Document::create();
  doc.pages[0].size = kEndlessPageSize;
  doc.pages[0].strokes = std::move(strokes);
  doc.pages[0].loaded = loaded;
  return doc;
}

TEST(PageFlags, OneEndlessPageSwitchesOnlyWhileItsContentFitsTheCentredSheet) {
  const NotebookManifest m;
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    bool loaded;
    bool can_switch;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The sheet spans x from 48950 to 51050 and y from 48515 to 51485, so it is 2100 by 2970 units
  // centred on 50000, 50000. Its edges count as inside: 51050 fits, 51050.5 does not. An unloaded
  // page is refused although its stroke list is empty, since that list says nothing about the
  // content still to be read.
  const Case cases[] = {
      {"no strokes", {}, true, true},
      {"not loaded", {}, false, false},
      {"right edge on the sheet's edge", {stroke_with_box(49000, 49000, 51050.0f, 50000)}, true, true},
      {"right edge half a unit past it", {stroke_with_box(49000, 49000, 51050.5f, 50000)}, true, false},
      {"corners exactly the sheet", {stroke_with_box(48950, 48515, 51050, 51485)}, true, true},
      {"two strokes, the second off the sheet",
       {stroke_with_box(49000, 49000, 49100, 49100), stroke_with_box(40000, 49000, 40100, 49100)}, true, false},
      {"a NaN corner is passed over", {stroke_with_box(49000, nan, 49100, 49100)}, true, true},
  };
  for (const Case& c : cases) {
    // The setting asks for the continuous layout and the manifest names none, yet an endless page
    // has to report it as off.
    const PageFlags f = page_flags(endless(c.strokes, c.loaded), m, true);
    EXPECT_TRUE(f.endless_page) << c.name;
    EXPECT_FALSE(f.continuous_layout) << c.name;
    EXPECT_EQ(f.can_switch_endless, c.can_switch) << c.name;
  }
}

TEST(PageFlags, TheManifestsLayoutWinsOverTheSetting) {
  Document doc = Document::create();
  doc.pages[0].loaded = true;
  // A manifest that names no layout leaves the decision to the setting.
  NotebookManifest m;
  EXPECT_TRUE(page_flags(doc, m, true).continuous_layout);
  EXPECT_FALSE(page_flags(doc, m, false).continuous_layout);
  m.layout = Layout::Paged;
  EXPECT_FALSE(page_flags(doc, m, true).continuous_layout);
  m.layout = Layout::Continuous;
  EXPECT_TRUE(page_flags(doc, m, false).continuous_layout);
}

TEST(PageFlags, AnA4PageSwitchesWithoutAPdfBackgroundAndTwoPagesNever) {
  Document doc = Document::create();
  doc.pages[0].loaded = true;
  const NotebookManifest m;
  EXPECT_TRUE(page_flags(doc, m, false).can_switch_endless);
  doc.pages[0].pdf_background = PdfBackground{};
  EXPECT_FALSE(page_flags(doc, m, false).can_switch_endless);
  // Removed again so that the second page alone is the reason for the refusal below.
  doc.pages[0].pdf_background.reset();
  doc.append_page(Background::Blank);
  doc.pages[1].loaded = true;
  const PageFlags two = page_flags(doc, m, false);
  EXPECT_FALSE(two.endless_page);
  EXPECT_FALSE(two.can_switch_endless);
}

TEST(PageFlags, ANaNPageSizeIsNeverEndless) {
  Document doc = Document::create();
  // A width of 100000 is not enough: the height must qualify too, and a NaN compares false with
  // any number.
  doc.pages[0].size = {100000.0f, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_FALSE(page_flags(doc, NotebookManifest{}, false).endless_page);
}

}  // namespace
}  // namespace tavrin
