// A notebook folder that is a symbolic link, from the user's side: the program started on it says
// in an error toast that it did not open it, makes a new notebook beside it, and leaves the link
// and its target as they were; no folder of the target's name appears.
#include <filesystem>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;
namespace fs = std::filesystem;

// The toast's band above the bottom edge, and its red outline of a failure.
bool error_toast(const std::string& s) {
  return count_where(s, 240, static_cast<int>(kHeight) - 140, 1040, static_cast<int>(kHeight) - 20,
                     [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; }) > 400;
}

class LinkedNotebook : public NotebookSession {};

TEST_F(LinkedNotebook, IsRefusedWithAMessageAndNothingIsMadeInItsPlace) {
  const fs::path target = dir / "elsewhere" / "physik";
  fs::create_directories(target);
  const std::string manifest =
      "{\"format_version\":9,\"id\":\"physik\",\"title\":\"Physik\",\"created_at\":1,\"modified_at\":2,"
      "\"current_page_index\":0,\"next_stroke_id\":1,\"next_page_id\":2,\"page_ids\":[1],\"layout\":\"Paged\"}";
  test::write_file(target / "manifest.json", manifest);
  fs::create_directories(notebook().parent_path());
  fs::create_directory_symlink(target, notebook());

  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(banner_within(60s)) << stdout_text();
  EXPECT_TRUE(screen_within(60s, error_toast)) << "no error toast; stderr: " << stderr_text();
  EXPECT_NE(stderr_text().find("ist ein symbolischer Link und wird nicht als Notizbuch geöffnet"), std::string::npos)
      << stderr_text();
  EXPECT_EQ(stdout_text().find("Erstelle neues Notizbuch in: " + notebook().string()), std::string::npos)
      << stdout_text();
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));

  EXPECT_TRUE(fs::is_symlink(notebook()));
  std::vector<std::string> in_target;
  for (const auto& e : fs::directory_iterator(target)) in_target.push_back(e.path().filename().string());
  EXPECT_EQ(in_target, std::vector<std::string>{"manifest.json"}) << "files were written through the link";
  EXPECT_EQ(test::read_file(target / "manifest.json"), manifest);
  EXPECT_FALSE(fs::exists(notebook().parent_path() / "physik")) << "a folder of the target's name was made";
  // The new notebook beside it.
  int made = 0;
  for (const auto& e : fs::directory_iterator(notebook().parent_path())) {
    if (!e.is_symlink() && fs::exists(e.path() / "manifest.json")) ++made;
  }
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace tavrin
