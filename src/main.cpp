// Entry of tavrin. The window and the event loop come with the application shell.
#include <cstdio>

#include "base/version.h"

int main() {
  std::printf("tavrin %s\n", tavrin::program_version());
  return 0;
}
