// An X error on one of the program's connections is written as one line and the program goes
// on: a request naming a window that is gone (a SendEvent, as the clipboard's answer or SDL's
// wake-up makes) on an Xvfb of the test's own, in a child process, which must end normally.
#include "platform/x11_errors.h"

#include <gtest/gtest.h>
#include <unistd.h>
// After gtest, whose names Xlib's macros would replace.
#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool

#include <cstdio>
#include <cstdlib>

#include "support/xvfb.h"

namespace tavrin::platform {
namespace {

std::string find_xvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Sends an event to a window that no longer exists, from a connection of its own, the way the
// wake-up connection does at the program's end, then closes both (XCloseDisplay waits for the
// server's answer, so the error arrives before the process goes on).
void send_to_a_window_gone(const char* display_name) {
  Display* owner = XOpenDisplay(display_name);
  Display* side = XOpenDisplay(display_name);
  if (owner == nullptr || side == nullptr) std::_Exit(3);
  const ::Window gone = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(owner, gone);
  XSync(owner, 0);
  XClientMessageEvent event{};
  event.type = ClientMessage;
  event.window = gone;
  event.format = 32;
  XSendEvent(side, gone, 0, NoEventMask, reinterpret_cast<XEvent*>(&event));
  XCloseDisplay(side);
  XCloseDisplay(owner);
}

TEST(X11Errors, AnErrorIsOneLineAndTheProgramGoesOn) {
  const std::string xvfb = find_xvfb();
  if (xvfb.empty()) GTEST_FAIL() << "Xvfb is not installed";
  std::optional<test::XvfbServer> server = test::start_xvfb(xvfb, "320x240x24");
  if (!server) GTEST_FAIL() << "Xvfb did not start";
  const std::string name = server->display_name;
  EXPECT_EXIT(
      {
        install_x11_error_handler();
        send_to_a_window_gone(name.c_str());
        std::fputs("went on\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^\\[X11\\] Fehler des X-Servers übergangen: BadWindow \\(invalid Window parameter\\) \\(Fehler 3, Anfrage 25\\.0, "
      "Ressource 0x[0-9a-f]+\\)\nwent on\n$");
  test::stop_xvfb(*server);
}

}  // namespace
}  // namespace tavrin::platform
