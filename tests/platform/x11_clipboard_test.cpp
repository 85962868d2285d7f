// The X11 clipboard against xclip on an Xvfb of the test's own: our picture reaches xclip as
// the same PNG, xclip's picture and text reach us, and the caps hold.
#include "platform/x11_clipboard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/xvfb.h"

namespace tavrin {
namespace {

std::string find_tool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::string run_capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::string small_png() {  // 3 x 2, every byte different
  Image image{3, 2, 4, std::vector<uint8_t>(3 * 2 * 4, 0)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 9);
  return *encode_png(image);
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = find_tool("Xvfb");
    xclip_ = find_tool("xclip");
    if (xvfb.empty()) GTEST_FAIL() << "Xvfb is not installed";
    if (xclip_.empty()) GTEST_FAIL() << "xclip is not installed";
    std::optional<test::XvfbServer> started = test::start_xvfb(xvfb, "320x240x24");
    if (!started) GTEST_FAIL() << "Xvfb did not start";
    server_ = *started;
    setenv("DISPLAY", server_.display_name.c_str(), 1);
    auto opened = open_x11_clipboard();
    if (!opened) GTEST_FAIL() << opened.error();
    clipboard_ = *opened;
  }
  void TearDown() override {
    clipboard_.reset();
    // xclip's background servers end with the display.
    test::stop_xvfb(server_);
  }

  // xclip puts the file's bytes on the clipboard under the type; waits until we can read them.
  std::optional<std::string> put_with_xclip(const std::string& bytes, const std::string& type, ClipboardKind kind) {
    const std::string path = testing::TempDir() + "/xclip_input";
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string command = xclip_ + " -selection clipboard -t " + type + " -i " + path + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<std::string> got = clipboard_->get(kind, 1 << 20); got && *got == bytes) return got;
      std::this_thread::yield();
    }
    return std::nullopt;
  }

  std::string xclip_;
  test::XvfbServer server_;
  std::shared_ptr<SystemClipboard> clipboard_;
};

TEST_F(X11ClipboardTest, OurPictureReachesXclipAsPngAndReadsBack) {
  const std::string png = small_png();
  ASSERT_TRUE(clipboard_->set_png(png));
  EXPECT_EQ(run_capture(xclip_ + " -selection clipboard -t TARGETS -o").find("image/png") != std::string::npos, true);
  EXPECT_EQ(run_capture(xclip_ + " -selection clipboard -t image/png -o"), png);
  // Our own read of our own selection: the paste's read-back.
  EXPECT_EQ(clipboard_->get(ClipboardKind::Png, 1 << 20), png);
  EXPECT_EQ(clipboard_->get(ClipboardKind::Text, 1 << 20), std::nullopt);
  EXPECT_FALSE(clipboard_->set_png(""));
}

TEST_F(X11ClipboardTest, PictureAndTextFromXclipArriveWithinTheirCaps) {
  const std::string png = small_png();
  ASSERT_TRUE(put_with_xclip(png, "image/png", ClipboardKind::Png));
  std::optional<Image> image = clipboard_get_image(*clipboard_);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(clipboard_->get(ClipboardKind::Png, png.size() - 1), std::nullopt);

  const std::string text = "Zeile 1\r\nZeile 2 – ü";
  ASSERT_TRUE(put_with_xclip(text, "UTF8_STRING", ClipboardKind::Text));
  EXPECT_EQ(clipboard_get(*clipboard_), text);
  EXPECT_EQ(clipboard_get_image(*clipboard_), std::nullopt);

  // Taking the selection back ends xclip's offer.
  ASSERT_TRUE(clipboard_->set_png(png));
  EXPECT_EQ(clipboard_get(*clipboard_), std::nullopt);
}

TEST_F(X11ClipboardTest, LargeContentArrivesWholeAndStopsAtTheCap) {
  // Larger than one request: xclip sends it in pieces.
  std::string text(3 << 20, 'a');
  const std::string path = testing::TempDir() + "/xclip_large";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(std::system((xclip_ + " -selection clipboard -t UTF8_STRING -i " + path + " >/dev/null 2>&1").c_str()), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<std::string> got;
  while (!got && std::chrono::steady_clock::now() < deadline) got = clipboard_->get(ClipboardKind::Text, 8 << 20);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), text.size());
  EXPECT_EQ(clipboard_->get(ClipboardKind::Text, 1 << 20), std::nullopt);
  // Longer than the paste's text cap: no text.
  EXPECT_EQ(clipboard_get(*clipboard_), std::nullopt);
}

}  // namespace
}  // namespace tavrin
