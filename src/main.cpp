// Entry of tavrin. The window and the event loop come with the application shell.
#include <cstdio>

#include "base/allocator.h"
#include "base/version.h"

int main() {
  tavrin::tune_allocator();
  std::printf("tavrin %s\n", tavrin::program_version());
  return 0;
}
