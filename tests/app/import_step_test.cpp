// The import's toast names the kinds of items it left out, in the interface language.
#include <gtest/gtest.h>

#include "app/import_step.h"
#include "i18n/i18n.h"

namespace tavrin {
namespace {

TEST(ImportToast, NamesTheKindsOfLeftOutItemsInBothLanguages) {
  SkippedCounts kinds{};
  EXPECT_EQ(skipped_kinds_text(kinds), "") << "nothing named, nothing added";
  kinds[static_cast<size_t>(SkippedKind::Picture)] = 2;
  kinds[static_cast<size_t>(SkippedKind::Audio)] = 1;
  kinds[static_cast<size_t>(SkippedKind::Other)] = 4;
  set_ui_is_english(false);
  EXPECT_EQ(skipped_kinds_text(kinds), " (2 Bilder, 1 Audioaufnahme)");
  kinds[static_cast<size_t>(SkippedKind::Formula)] = 1;
  set_ui_is_english(true);
  EXPECT_EQ(skipped_kinds_text(kinds), " (2 pictures, 1 LaTeX formula, 1 audio recording)");
  set_ui_is_english(false);
}

}  // namespace
}  // namespace tavrin
