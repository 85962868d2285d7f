#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

extern char** environ;

namespace tavrin::test {
namespace {

// The listed processes: plain slots, so that a signal handler can read them.
struct Listed {
  std::atomic<pid_t> pid{0};
  std::atomic<pid_t> owner{0};  // the test process that started it (not a fork of it)
  std::atomic<int> signal{SIGKILL};
};
constexpr int kSlots = 64;
Listed g_listed[kSlots];

void list(pid_t pid, int signal) {
  for (Listed& slot : g_listed) {
    pid_t free_slot = 0;
    if (slot.pid.load() == 0 && slot.pid.compare_exchange_strong(free_slot, -1)) {
      slot.owner = getpid();
      slot.signal = signal;
      slot.pid = pid;
      return;
    }
  }
  // More than kSlots at once: the parent-death signal still ends it with the test process.
}

void unlist(pid_t pid) {
  for (Listed& slot : g_listed) {
    pid_t listed = pid;
    if (slot.pid.compare_exchange_strong(listed, 0)) return;
  }
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction g_previous[NSIG];

// Ends what this process listed (only kill(), which a handler may call), then does what was to
// be done before: another handler (the sanitizers' report) or the default, which ends the process.
void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const pid_t self = getpid();
  for (Listed& slot : g_listed) {
    const pid_t pid = slot.pid.load();
    if (pid > 0 && slot.owner.load() == self) kill(pid, slot.signal.load());
  }
  const struct sigaction& previous = g_previous[sig];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL) {
    previous.sa_handler(sig);
    return;
  }
  sigaction(sig, &previous, nullptr);
  raise(sig);  // blocked until this handler returns, then the default action
}

// The handler runs on a stack of its own, so that a stack overflow of the test's thread reaches it.
alignas(16) char g_signal_stack[256 * 1024];

void watch_fatal_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
      stack_t own{};
      own.ss_sp = g_signal_stack;
      own.ss_size = sizeof g_signal_stack;
      sigaltstack(&own, nullptr);
    }
    for (int sig : kFatalSignals) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal_signal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, &g_previous[sig]);
    }
  });
}

}  // namespace

pid_t start_child(const ChildLaunch& launch) {
  if (launch.argv.empty()) {
    errno = EINVAL;
    return 0;
  }
  watch_fatal_signals();
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (launch.env) {
    for (const std::string& e : *launch.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char** const env = launch.env ? envp.data() : environ;
  const auto open_output = [](const std::filesystem::path& path) {
    return path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  };
  const int out = open_output(launch.out);
  const int err = launch.err == launch.out ? out : open_output(launch.err);
  const auto close_outputs = [&] {
    if (out >= 0) close(out);
    if (err >= 0 && err != out) close(err);
  };
  if ((!launch.out.empty() && out < 0) || (!launch.err.empty() && err < 0)) {
    const int saved = errno;
    close_outputs();
    errno = saved;
    return 0;
  }
  // The child writes its errno here when the program cannot be run; exec closes it otherwise.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int saved = errno;
    close_outputs();
    errno = saved;
    return 0;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (launch.death_signal != 0) {
      prctl(PR_SET_PDEATHSIG, launch.death_signal);
      if (getppid() != parent) _exit(127);  // the test process died before the signal was set
    }
    if ((out >= 0 && dup2(out, 1) < 0) || (err >= 0 && dup2(err, 2) < 0)) {
      const int e = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
      _exit(127);
    }
    execve(argv[0], argv.data(), env);
    const int e = errno;
    [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
    _exit(127);
  }
  const int fork_errno = errno;
  close(report[1]);
  close_outputs();
  if (pid < 0) {
    close(report[0]);
    errno = fork_errno;
    return 0;
  }
  list(pid, launch.death_signal != 0 ? launch.death_signal : SIGKILL);
  int child_errno = 0;
  ssize_t n = 0;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == sizeof child_errno) {
    reap_child(pid, true);
    errno = child_errno;
    return 0;
  }
  return pid;
}

std::optional<int> reap_child(pid_t pid, bool block) {
  if (pid <= 0) return std::nullopt;
  int status = 0;
  pid_t got = 0;
  do {
    got = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid) {
    unlist(pid);
    return status;
  }
  if (got < 0) unlist(pid);  // not ours, or reaped already
  return std::nullopt;
}

int end_child(pid_t pid, int signal, int grace_ms) {
  kill(pid, signal);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (const std::optional<int> status = reap_child(pid, false)) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (signal != SIGKILL) kill(pid, SIGKILL);
  return reap_child(pid, true).value_or(0);
}

}  // namespace tavrin::test
