// A notebook whose manifest lists millions of pages takes seconds to read at start. Meanwhile the
// window is drawn and answers: Ctrl+Q or the window manager's close ends the program at once,
// with status 0, before the notebook is open (there is nothing unsaved yet). A key for the
// notebook pressed meanwhile is kept and does its work once the notebook is open, and the pages
// the notebook only lists take little memory.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace gui_test;
using namespace std::chrono_literals;

class StartupRead : public NotebookSession {
 protected:
  // The notebook "default", its manifest listing `pages` page ids (no page files).
  void write_listed_pages(uint32_t pages) const {
    std::filesystem::create_directories(notebook());
    std::ofstream out(notebook() / "manifest.json", std::ios::binary);
    out << "{\"format_version\":9,\"id\":\"default\",\"title\":\"Viele Seiten\",\"created_at\":1,\"modified_at\":2,"
           "\"current_page_index\":0,\"page_ids\":[";
    std::string ids;
    ids.reserve(size_t{8} << 20);
    for (uint32_t i = 1; i <= pages; ++i) {
      if (i > 1) ids += ',';
      ids += std::to_string(i);
      if (ids.size() > (size_t{8} << 20)) out << std::exchange(ids, {});
    }
    out << ids << "],\"next_stroke_id\":1,\"next_page_id\":" << pages + 1 << ",\"layout\":\"Paged\"}";
  }
};

// The frame drawn while the notebook is read: the interface's fill in the middle of the window.
bool reading_frame(const std::string& s) {
  const Rgb p = pixel(s, kWidth, kWidth / 2, kHeight / 2);
  return near(p, Rgb{30, 30, 34}, 2);
}

TEST_F(StartupRead, CtrlQOrACloseEndsTheProgramWhileTheNotebookIsRead) {
  write_listed_pages(7'000'000);
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl+Q" : "close request");
    ASSERT_NO_FATAL_FAILURE(launch(env()));
    ASSERT_TRUE(screen_within(60s, reading_frame)) << "no frame while the notebook is read; stderr: " << stderr_text();
    const auto asked = std::chrono::steady_clock::now();
    if (by_key) {
      ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+q"));
    } else {
      request_close(window);
    }
    ASSERT_TRUE(app.wait_for(60s)) << "the program did not end";
    std::printf("[startup] %s: ended %.2f s after it\n", by_key ? "Ctrl+Q" : "close",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    ASSERT_TRUE(WIFEXITED(*app.status));
    EXPECT_EQ(WEXITSTATUS(*app.status), 0) << stderr_text();
    const std::string out = stdout_text();
    EXPECT_EQ(out.find(kBannerFirstLine), std::string::npos) << "it waited for the notebook to open: " << out;
    EXPECT_NE(out.find("[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n"), std::string::npos) << out;
  }
  // The notebook is as it was.
  EXPECT_FALSE(std::filesystem::exists(page_file(1)));
}

// The largest resident memory of a process so far, in bytes; none when it cannot be read.
std::optional<uint64_t> peak_resident_bytes(pid_t pid) {
  std::istringstream in(test::read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return std::nullopt;
}

bool blue_band_shown(const std::string& s) {
  const Rgb band = pixel(s, kWidth, kWidth / 2, 402);
  return band[2] > 180 && band[0] < 90;
}

TEST_F(StartupRead, APageTurnPressedWhileTheNotebookIsReadIsDoneOnceItIsOpen) {
  std::filesystem::create_directories(notebook());
  test::write_file(page_file(2), band_page(2, "0.05,0.05,0.9,1"));
  for (const uint32_t pages : {10'000u, 1'000'000u, 7'000'000u}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    write_listed_pages(pages);  // on the first page again
    ASSERT_NO_FATAL_FAILURE(launch(env()));
    // As soon as the window shows anything: while the notebook is read or with its first page.
    ASSERT_TRUE(screen_within(60s, [](const std::string& s) { return reading_frame(s) || page_shown(s); }))
        << "no frame; stderr: " << stderr_text();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(key("Next"));
    ASSERT_TRUE(screen_within(120s, blue_band_shown))
        << "page 2 is not shown; screenshot " << keep_last_shot("startup-read-next") << "; stderr: " << stderr_text();
    std::printf("[startup] %u pages: page 2 shown %.2f s after the key\n", pages,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    const std::optional<uint64_t> peak = peak_resident_bytes(app.pid);
    ASSERT_TRUE(peak.has_value());
    std::printf("[startup] %u pages: peak resident memory %.0f MB\n", pages, static_cast<double>(*peak) / 1e6);
    // A page that is only listed costs far less than a page in memory (some 400 bytes each).
    if (pages == 7'000'000u) EXPECT_LT(*peak, uint64_t{pages} * 300) << "peak resident memory " << *peak << " bytes";
    ASSERT_NO_FATAL_FAILURE(end_cleanly(app, window, Quit::CtrlQ));
  }
}

}  // namespace
}  // namespace tavrin
