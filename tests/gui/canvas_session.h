// The program on the "default" notebook under Xvfb for the tests that work on the canvas's
// overlays (comments, context menu, ruler): start and wait for the page, clicks and typing
// through xdotool, and the last screenshot kept for a look when a test fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {

// The premultiplied colour (r, g, b, a) painted over the paper.
inline Rgb over_paper(int r, int g, int b, int a) {
  const auto ch = [a](int c) { return static_cast<uint8_t>(std::min(255, c + (255 - a))); };
  return Rgb{ch(r), ch(g), ch(b)};
}

class CanvasSession : public NotebookSession {
 protected:
  void TearDown() override {
    if (HasFailure() && window != 0) {
      last_shot = shot();
      keep_shot(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    NotebookSession::TearDown();
  }

  std::map<std::string, std::string> env() const {
    auto e = NotebookSession::env();
    e["TAVRIN_DEVICE"] = "Testgerät";
    return e;
  }

  // Starts the program and waits for its banner and the page on the screen.
  void start() { launch_on_page(env()); }

  void click(int button, Point p) { click_at(p, button); }
  // Typed into the window, which takes the keyboard first.
  void type(const std::string& text) {
    xdo("windowfocus --sync " + std::to_string(window) + " type --delay 20 '" + shell_quoted(text) + "'");
  }

  // The last screenshot as a PPM file under TAVRIN_GUI_SHOTS, when that names a folder (for a
  // look at what the test saw); nothing otherwise.
  void keep_shot(const std::string& name) const {
    const char* folder = std::getenv("TAVRIN_GUI_SHOTS");
    if (folder == nullptr || !last_shot) return;
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    test::write_file(std::filesystem::path(folder) / (name + ".ppm"), header + *last_shot);
  }

  Rgb at(Point p) const { return pixel(*last_shot, kWidth, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)); }
};

}  // namespace tavrin::gui_test
