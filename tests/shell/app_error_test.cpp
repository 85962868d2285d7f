/*
 * Pins the console line for an error at exit: text errors come out quoted and escaped onto one
 * line, while an AppError built directly keeps its string unquoted.
 */
#include "shell/app_error.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(AppError, ExitLineQuotesATextError) {
  EXPECT_EQ(exit_error_line(AppError::from_text("Keine nutzbare Grafikschnittstelle gefunden.\nHäufigste")),
            "Error: \"Keine nutzbare Grafikschnittstelle gefunden.\\nHäufigste\"\n");
  EXPECT_EQ(exit_error_line(AppError::from_text("a \"b\" \\ c\t\x1b")), "Error: \"a \\\"b\\\" \\\\ c\\t\\u{1b}\"\n");
  EXPECT_EQ(exit_error_line(AppError{"Os { code: 2 }"}), "Error: Os { code: 2 }\n");
}

}  // namespace
}  // namespace tavrin
