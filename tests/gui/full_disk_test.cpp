// A full disk, from the user's side: the notebooks live on a small tmpfs that the test fills
// with one big file once the program has started. A stroke then cannot be saved: the title
// shows the save error and an error toast its cause; Ctrl+S shows the error toast, not the
// success one; Ctrl+Q opens the unsaved-changes warning with its heading, the framed message,
// the question and four buttons, which Escape closes. "Wiederholen" after the space was freed
// saves and ends the program; "Trotzdem beenden" ends it without saving. Neither run leaves a
// file of the notebook changed that should not be.
//
// With the whole data folder on the full tmpfs, "Notfall-Export" cannot write into its recovery
// folder there: it writes every page into the cache folder instead and leaves no file cut short
// on the full disk. A window names the folder before the program ends, and its one button ends
// it; the next start names the copies it finds there.
//
// Mounting the tmpfs needs CAP_SYS_ADMIN (the suite runs as root); without it the test fails
// and says so. The test unmounts what it mounted.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;
namespace fs = std::filesystem;

const Rgb kWarningFill{44, 24, 26};
const Rgb kListFill{27, 15, 16};  // black at alpha 100 over the warning fill
const Rgb kMessagePink{255, 180, 180};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
  int area = 0;
  Point centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
};

int count_near(const std::string& shot, Rgb colour, int tolerance, Box in) {
  return count_colour(shot, in.x0, in.y0, in.x1, in.y1, colour, tolerance);
}

int count_where(const std::string& shot, Box in, const std::function<bool(const Rgb&)>& pred) {
  return gui_test::count_where(shot, in.x0, in.y0, in.x1, in.y1, pred);
}

// The connected areas of pixels of one colour inside `in`, larger than `min_area`.
std::vector<Box> areas_of(const std::string& shot, Rgb colour, Box in, int min_area) {
  const int w = in.x1 - in.x0 + 1;
  const int h = in.y1 - in.y0 + 1;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<Box> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (seen[y * w + x] || !near(pixel(shot, kWidth, in.x0 + x, in.y0 + y), colour, 1)) continue;
      Box b{x, y, x, y, 0};
      std::deque<std::pair<int, int>> todo{{x, y}};
      seen[y * w + x] = 1;
      while (!todo.empty()) {
        auto [cx, cy] = todo.front();
        todo.pop_front();
        ++b.area;
        b.x0 = std::min(b.x0, cx), b.x1 = std::max(b.x1, cx), b.y0 = std::min(b.y0, cy), b.y1 = std::max(b.y1, cy);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx]) continue;
          if (!near(pixel(shot, kWidth, in.x0 + nx, in.y0 + ny), colour, 1)) continue;
          seen[ny * w + nx] = 1;
          todo.emplace_back(nx, ny);
        }
      }
      if (b.area >= min_area) out.push_back({b.x0 + in.x0, b.y0 + in.y0, b.x1 + in.x0, b.y1 + in.y0, b.area});
    }
  }
  return out;
}

const Box kWholeWindow{0, 0, static_cast<int>(kWidth) - 1, static_cast<int>(kHeight) - 1};
// Where the toast stands: above the bottom edge, around the centre.
const Box kToastBand{240, static_cast<int>(kHeight) - 140, 1040, static_cast<int>(kHeight) - 20};

// The unsaved-changes warning as the screen shows it, when it is there.
struct Warning {
  Box frame;
  int list_pixels = 0;     // the dark frame of the messages
  int message_pixels = 0;  // their pink text
  int white_pixels = 0;    // the label and the question
  int red_pixels = 0;      // the heading and the last button's label
  std::vector<Box> buttons;  // in reading order
};

std::optional<Warning> find_warning(const std::string& shot) {
  std::vector<Box> fills = areas_of(shot, kWarningFill, kWholeWindow, 20000);
  if (fills.empty()) return std::nullopt;
  Warning w;
  w.frame = *std::max_element(fills.begin(), fills.end(), [](const Box& a, const Box& b) { return a.area < b.area; });
  w.list_pixels = count_near(shot, kListFill, 3, w.frame);
  w.message_pixels = count_near(shot, kMessagePink, 40, w.frame);
  w.white_pixels = count_near(shot, Rgb{255, 255, 255}, 20, w.frame);
  w.red_pixels = count_near(shot, Rgb{255, 100, 100}, 30, w.frame);
  w.buttons = areas_of(shot, kButtonFill, w.frame, 600);
  std::sort(w.buttons.begin(), w.buttons.end(), [](const Box& a, const Box& b) {
    if (std::abs(a.y0 - b.y0) > 4) return a.y0 < b.y0;
    return a.x0 < b.x0;
  });
  return w;
}

// The program's whole notebook directory: names and contents (the open marker aside, which
// the program keeps while it runs and removes at its end).
std::map<std::string, std::string> notebook_files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == ".opened_by.json") continue;
    out[name] = entry.is_regular_file() ? test::read_file(entry.path()) : std::string("<not a file>");
  }
  return out;
}

class FullDisk : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    if (HasFatalFailure()) return;
    mount_point = where_to_mount();
    fs::create_directories(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) {
      GTEST_FAIL() << "cannot mount a tmpfs for the full disk (" << std::strerror(errno)
                   << "): the test needs CAP_SYS_ADMIN";
    }
    mounted = true;
  }

  void TearDown() override {
    NotebookSession::TearDown();  // the program first: nothing may hold the mount
    if (mounted) {
      ASSERT_EQ(::umount2(mount_point.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  // The notebooks' folder; the whole data folder for the tests of the emergency export.
  virtual fs::path where_to_mount() const { return dir / "data" / "tavrin" / "notebooks"; }

  // Writes the filler until the tmpfs has no byte left.
  void fill_disk() {
    const fs::path filler = mount_point / "filler.bin";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    int err = 0;
    for (size_t step : {chunk.size(), size_t{1}}) {
      for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), step);
        if (n < 0) {
          err = errno;
          break;
        }
      }
    }
    ::close(fd);
    ASSERT_EQ(err, ENOSPC);
  }

  void free_disk() { fs::remove(mount_point / "filler.bin"); }

  // The toast's outline of one pixel, blended into its dark fill: red for a failure, green for
  // a success.
  static bool error_toast(const std::string& s) {
    return count_where(s, kToastBand, [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; }) > 400;
  }
  static bool success_toast(const std::string& s) {
    return count_where(s, kToastBand, [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; }) > 400;
  }
  static bool no_toast(const std::string& s) { return !error_toast(s) && !success_toast(s); }

  void press(const std::string& keys) { ASSERT_TRUE(key("--clearmodifiers " + keys)); }

  // Start, wait for the banner, fill the disk, draw a stroke and see its save fail.
  void start_and_fail_a_save(const std::string& tag, std::map<std::string, std::string>& before) {
    ASSERT_NO_FATAL_FAILURE(launch(env(), tag));
    ASSERT_TRUE(banner_within(60s, tag)) << stdout_text(tag);
    ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
    before = notebook_files(notebook());
    ASSERT_TRUE(before.count("page_1.json")) << "the notebook was not created";
    fill_disk();

    drag(window, 1, bow(40, 120));
    EXPECT_TRUE(until(30s, [&] { return title().find("Speicherfehler") != std::string::npos; }, 100ms))
        << "title: " << title() << "; the program " << (app.wait_for(0ms) ? "has ended" : "still runs")
        << "; stderr: " << stderr_text(tag);
    EXPECT_TRUE(screen_within(60s, error_toast)) << "no error toast with the cause";
    move_to(window, {1200, 800});  // off every button, so that none shows its hover colour
  }

  // Ctrl+Q: the warning with everything it holds; stderr tells the cause.
  Warning quit_and_see_the_warning(const std::string& tag) {
    press("ctrl+q");
    std::optional<Warning> w;
    screen_within(60s, [&](const std::string& s) {
      w = find_warning(s);
      return w && w->buttons.size() == 4 && w->message_pixels > 20;
    });
    EXPECT_TRUE(w) << "no warning window";
    if (!w) return {};
    EXPECT_GT(w->list_pixels, 2000) << "no framed message list";
    EXPECT_GT(w->message_pixels, 20) << "no message text";
    EXPECT_GT(w->white_pixels, 100) << "no label and question";
    EXPECT_GT(w->red_pixels, 40) << "no heading";
    EXPECT_EQ(w->buttons.size(), 4u) << "not four buttons";
    const std::string err = stderr_text(tag);
    EXPECT_NE(err.find("[Shutdown-Fehler] Konnte nicht geordnet beenden: "), std::string::npos) << err;
    EXPECT_NE(err.find("(os error 28)"), std::string::npos) << err;
    EXPECT_FALSE(app.wait_for(0ms)) << "the program ended despite the failure";
    return *w;
  }

  fs::path mount_point;
  bool mounted = false;
};

TEST_F(FullDisk, FailureIsShownAndRetryAfterFreeingSpaceSavesAndQuits) {
  std::map<std::string, std::string> before;
  start_and_fail_a_save("1", before);
  if (HasFatalFailure()) return;

  // Ctrl+S once the first toast has gone: the error toast again, never the success one.
  ASSERT_TRUE(screen_within(60s, no_toast)) << "the toast did not go";
  press("ctrl+s");
  bool success_seen = false;
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) {
    success_seen = success_seen || success_toast(s);
    return error_toast(s);
  })) << "Ctrl+S showed no error toast";
  EXPECT_FALSE(success_seen) << "Ctrl+S claimed a success";

  // The warning, closed by Escape and opened again.
  quit_and_see_the_warning("1");
  press("Escape");
  EXPECT_TRUE(screen_within(60s, [](const std::string& s) { return !find_warning(s); })) << "Escape left it open";
  EXPECT_FALSE(app.wait_for(0ms));
  const Warning w = quit_and_see_the_warning("1");
  ASSERT_EQ(w.buttons.size(), 4u);

  // Nothing of the notebook was touched while the disk was full.
  EXPECT_EQ(notebook_files(notebook()), before);

  // Space again, "Wiederholen": saved, and the program ends.
  free_disk();
  click_at(w.buttons[1].centre());
  ASSERT_TRUE(app.wait_for(30s)) << "the program did not end after the retry";
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0);
  EXPECT_NE(stdout_text("1").find("[Shutdown] Wiederhole Speichern vor Beenden...\n"), std::string::npos);
  const std::map<std::string, std::string> after = notebook_files(notebook());
  EXPECT_NE(after.at("page_1.json").find("\"strokes\":[{"), std::string::npos) << after.at("page_1.json");
  // The saved page and manifest, the manifest's backup of what it replaced, and nothing else
  // (no temporary file of the failed writes).
  std::vector<std::string> names_after;
  for (const auto& [name, content] : after) names_after.push_back(name);
  EXPECT_EQ(names_after, (std::vector<std::string>{".lock", "manifest.json", "manifest.json.bak", "page_1.json"}));
  EXPECT_EQ(after.at("manifest.json.bak"), before.at("manifest.json")) << "the backup is not the old manifest whole";
}

TEST_F(FullDisk, QuitAnywayEndsWithoutSavingAndLeavesTheFilesAsTheyWere) {
  std::map<std::string, std::string> before;
  start_and_fail_a_save("2", before);
  if (HasFatalFailure()) return;
  const Warning w = quit_and_see_the_warning("2");
  ASSERT_EQ(w.buttons.size(), 4u);

  click_at(w.buttons[3].centre());
  ASSERT_TRUE(app.wait_for(30s)) << "the program did not end after \"Trotzdem beenden\"";
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0);
  EXPECT_NE(stdout_text("2").find("[Shutdown] Beenden erzwungen trotz ungespeicherter Änderungen.\n"),
            std::string::npos)
      << stdout_text("2");
  free_disk();
  EXPECT_EQ(notebook_files(notebook()), before);
}

class FullDataDisk : public FullDisk {
 protected:
  fs::path where_to_mount() const override { return dir / "data" / "tavrin"; }
};

TEST_F(FullDataDisk, TheEmergencyExportFromTheQuitDialogWritesElsewhereAndSaysWhere) {
  std::map<std::string, std::string> before;
  start_and_fail_a_save("3", before);
  if (HasFatalFailure()) return;
  const Warning w = quit_and_see_the_warning("3");
  ASSERT_EQ(w.buttons.size(), 4u);

  click_at(w.buttons[2].centre());
  // Where the copies went, in the window, while the program still runs: a framed window with the
  // folder in gold and one button.
  std::optional<Warning> told;
  const auto gold = [](const Rgb& p) { return p[0] > 200 && p[1] > 170 && p[1] < 230 && p[2] < 60; };
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) {
    told = find_warning(s);
    return told && told->buttons.size() == 1 && count_where(s, told->frame, gold) > 40;
  })) << "no window says where the emergency export went; the program "
      << (app.wait_for(0ms) ? "has ended" : "still runs") << "; stdout: " << stdout_text("3");
  ASSERT_TRUE(told && told->buttons.size() == 1);
  EXPECT_FALSE(app.wait_for(0ms)) << "the program ended before it said where the copies are";
  move_to(window, {1200, 800});
  click_at(told->buttons[0].centre());
  ASSERT_TRUE(app.wait_for(30s)) << "the program did not end after the emergency export; stderr: " << stderr_text("3");
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0);
  const fs::path written = dir / "cache" / "tavrin" / "recovery";
  const std::string out = stdout_text("3");
  EXPECT_NE(out.find("[Shutdown] Starte Notfall-Export aller ungespeicherten Daten...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Recovery] Notfall-Export liegt in: " + written.string() + "\n"), std::string::npos) << out;
  const std::string err = stderr_text("3");
  EXPECT_NE(err.find("[Recovery-Warnung] Kein Notfall-Export nach \"" + (mount_point / "recovery").string() + "\": "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[Recovery] Notfall-Export erfolgreich geschrieben (1 Dateien): "), std::string::npos) << err;

  // The page with its stroke, whole, in the cache folder; nothing on the full disk.
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(written)) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].filename().string().rfind("recovery_1_", 0), 0u) << copies[0];
  const std::string copy = test::read_file(copies[0]);
  EXPECT_NE(copy.find("\"strokes\": ["), std::string::npos) << copy;
  EXPECT_NE(copy.find("\"samples\""), std::string::npos) << copy;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(mount_point / "recovery", ec)) {
    ADD_FAILURE() << "left on the full disk: " << entry.path() << " (" << fs::file_size(entry.path()) << " bytes)";
  }
  free_disk();
  EXPECT_EQ(notebook_files(notebook()), before) << "the notebook was changed";

  // The next start names the copy on standard output and in a toast.
  ASSERT_NO_FATAL_FAILURE(launch(env(), "4"));
  ASSERT_TRUE(banner_within(60s, "4")) << stdout_text("4");
  EXPECT_TRUE(screen_within(60s, success_toast)) << "no toast names the recovery copies";
  EXPECT_NE(stdout_text("4").find("[Recovery] Wiederherstellungskopien in " + written.string() + ": " +
                                  copies[0].filename().string() + "\n"),
            std::string::npos)
      << stdout_text("4");
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

}  // namespace
}  // namespace tavrin
