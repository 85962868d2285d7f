// Processes a test starts and must end (a display server, the program under test, a
// compositor), by process id on every way out of the test process: each is started with a
// parent-death signal, so that the kernel ends it when the test process dies in any way (a
// crash, a stack overflow, SIGKILL from a timeout), and is listed until it is reaped, so that a
// fatal signal the test process receives ends the listed ones before it dies. A process started
// here must be started from the thread that lives as long as it should (the test's own thread):
// the kernel sends the parent-death signal when the starting thread ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::test {

struct ChildLaunch {
  std::vector<std::string> argv;                 // argv[0] is the program's path
  std::optional<std::vector<std::string>> env;   // "KEY=value" entries; none: the test's own
  std::filesystem::path out;                     // standard output's file; empty: the test's
  std::filesystem::path err;                     // standard error's file; empty: the test's; == out: the same
  int death_signal = 0;                          // what ends it when the test process dies
};

// Starts the process and lists it; its pid, or 0 with errno set when it cannot be started (its
// program cannot be run, a file cannot be opened).
pid_t start_child(const ChildLaunch& launch);

// Reaps the process if it has ended (or waits for that, with `block`) and takes it off the
// list; its wait status, or none while it runs.
std::optional<int> reap_child(pid_t pid, bool block);

// Sends `signal`, waits up to `grace_ms` for it to end, then sends SIGKILL and reaps it; its
// wait status.
int end_child(pid_t pid, int signal, int grace_ms);

}  // namespace tavrin::test
