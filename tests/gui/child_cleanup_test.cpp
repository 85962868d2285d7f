// The processes a GUI test starts (the program, its display server) end with the test however
// the test process ends: killed, crashed, told to terminate, or a Child going out of scope. A
// stand-in for the test process is forked; it starts the children and dies as told, and the
// test waits for the children to be gone.
#include <sys/wait.h>

#include <fstream>

#include "support/child_process.h"
#include "support/xvfb.h"
// Last: the harness brings Xlib's macros.
#include "gui/harness.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// Gone, or a zombie nobody reaps: it runs no more.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

enum class Death { Killed, Crashed, Terminated };

// Forks a stand-in for the test process, which starts what `start` starts (it returns the pid to
// watch) and then dies as `death` says; the watched pid, or 0 when the stand-in reported none.
pid_t start_then_die(const std::function<pid_t()>& start, Death death) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t stand_in = fork();
  if (stand_in == 0) {
    close(fds[0]);
    // Its own crash report is not the test's output.
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr); quiet == nullptr) _exit(2);
    const pid_t child = start();
    [[maybe_unused]] ssize_t n = write(fds[1], &child, sizeof child);
    close(fds[1]);
    if (death == Death::Crashed) raise(SIGSEGV);  // as a bad access would, without UBSan's report first
    for (;;) pause();  // until the test kills or terminates it
  }
  close(fds[1]);
  pid_t child = 0;
  if (stand_in < 0 || read(fds[0], &child, sizeof child) != sizeof child) child = 0;
  close(fds[0]);
  if (stand_in > 0) {
    if (death == Death::Killed) kill(stand_in, SIGKILL);
    if (death == Death::Terminated) kill(stand_in, SIGTERM);
    int status = 0;
    waitpid(stand_in, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << "the stand-in was to die, status " << status;
  }
  return child;
}

pid_t start_sleep(int death_signal) {
  test::ChildLaunch launch;
  launch.argv = {"/bin/sleep", "1000"};
  launch.death_signal = death_signal;
  return test::start_child(launch);
}

TEST(ChildCleanup, ChildrenEndWithTheTestProcessHoweverItDies) {
  struct Case {
    const char* what;
    int death_signal;  // 0: only the fatal-signal handler can end it
    Death death;
  };
  const Case cases[] = {
      {"killed: the parent-death signal", SIGKILL, Death::Killed},
      {"crashed: the fatal-signal handler", 0, Death::Crashed},
      {"terminated: the fatal-signal handler", 0, Death::Terminated},
  };
  for (const Case& c : cases) {
    const pid_t child = start_then_die([&] { return start_sleep(c.death_signal); }, c.death);
    ASSERT_GT(child, 0) << c.what;
    EXPECT_TRUE(until(60s, [&] { return ended(child); })) << c.what << ": pid " << child << " still runs";
    if (!ended(child)) kill(child, SIGKILL);
  }
}

TEST(ChildCleanup, DisplayServerEndsWithAKilledTestProcess) {
  const std::string xvfb = find_program("Xvfb");
  if (xvfb.empty()) GTEST_FAIL() << "Xvfb is not installed";
  const pid_t server = start_then_die(
      [&] {
        const std::optional<test::XvfbServer> started = test::start_xvfb(xvfb, "320x240x24");
        return started ? started->pid : 0;
      },
      Death::Killed);
  ASSERT_GT(server, 0) << "Xvfb did not start";
  EXPECT_TRUE(until(60s, [&] { return ended(server); })) << "Xvfb " << server << " still runs";
  if (!ended(server)) kill(server, SIGKILL);
}

TEST(ChildCleanup, AChildOutOfScopeIsKilledAndReaped) {
  pid_t pid = 0;
  {
    Child child;
    child.pid = start_sleep(SIGKILL);
    ASSERT_GT(child.pid, 0);
    pid = child.pid;
    EXPECT_FALSE(child.wait_for(0ms));
  }
  // Reaped by the destructor: no zombie left, the pid no longer a child of ours.
  EXPECT_TRUE(ended(pid));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);

  // Moving hands the process on: the moved-from Child ends nothing.
  Child first;
  first.pid = start_sleep(SIGKILL);
  ASSERT_GT(first.pid, 0);
  Child second = std::move(first);
  first = Child();
  EXPECT_FALSE(ended(second.pid));
  second.kill_if_running();
  ASSERT_TRUE(second.status);
  EXPECT_TRUE(WIFSIGNALED(*second.status));
}

TEST(ChildCleanup, AProgramThatCannotRunIsNotStarted) {
  test::ChildLaunch launch;
  launch.argv = {"/nonexistent/tavrin"};
  errno = 0;
  EXPECT_EQ(test::start_child(launch), 0);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace tavrin
