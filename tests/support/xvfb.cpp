#include "support/xvfb.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "support/child_process.h"

namespace tavrin::test {

std::optional<XvfbServer> start_xvfb(const std::string& xvfb, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  ChildLaunch launch;
  // Without the keyboard's auto-repeat: on a loaded machine xdotool's release of a key can come
  // after the repeat delay, and the server would type the key twice.
  launch.argv = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-r"};
  launch.death_signal = SIGTERM;  // when the test process dies: the server removes its lock file and socket
  XvfbServer server;
  server.pid = start_child(launch);
  if (server.pid == 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  while (poll(&p, 1, 60000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    stop_xvfb(server);
    return std::nullopt;
  }
  server.display_name = ":" + number;
  return server;
}

void stop_xvfb(XvfbServer& server) {
  if (server.pid <= 0) return;
  end_child(server.pid, SIGTERM, 10000);
  server.pid = 0;
}

}  // namespace tavrin::test
