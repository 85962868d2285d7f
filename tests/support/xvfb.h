// An Xvfb server for the tests that need a real X display: started on a free display (the
// server picks it and reports it through -displayfd), stopped with SIGTERM, and ended with
// the test process however that ends (support/child_process).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tavrin::test {

struct XvfbServer {
  pid_t pid = 0;
  std::string display_name;  // ":N"
};

// Starts `xvfb` (its path) with one screen of the given geometry, e.g. "1600x1000x24"; none
// when it cannot be started or names no display within 60 s (a started server is stopped).
std::optional<XvfbServer> start_xvfb(const std::string& xvfb, const std::string& screen);

// Ends the server (SIGKILL when SIGTERM has not ended it within 10 s) and waits for it;
// nothing for a server never started.
void stop_xvfb(XvfbServer& server);

}  // namespace tavrin::test
