#include "support/xvfb.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrin::test {

std::optional<XvfbServer> start_xvfb(const std::string& xvfb, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        nullptr};
  XvfbServer server;
  if (posix_spawn(&server.pid, xvfb.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  while (poll(&p, 1, 10000) > 0) {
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
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  server.pid = 0;
}

}  // namespace tavrin::test
