/*
 * Runs the Python server as a child process whose standard output is a pipe, and learns its port
 * from the first line printed there. The constructor blocks until that line arrives, so port() and
 * base_url() are usable once it returns. The destructor ends the child with SIGTERM and waits for
 * it.
 */
#include "support/fake_nextcloud.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrin::test {

FakeNextcloud::FakeNextcloud(const std::vector<FakeNextcloudUser>& users, const std::filesystem::path& cert,
                             const std::filesystem::path& key)
    : tls_(!cert.empty()) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::string script = std::string(TAVRIN_TEST_SUPPORT_DIR) + "/fake_nextcloud.py";
  std::vector<std::string> args = {"python3", script};
  for (const FakeNextcloudUser& u : users) {
    args.push_back("--user");
    args.push_back(u.login + ":" + u.password + ":" + u.user_id + ":" + u.display_name);
  }
  if (tls_) args.insert(args.end(), {"--cert", cert.string(), "--key", key.string()});
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("python3", argv.data());
    _exit(127);
  }
  // The parent's copy of the write end has to go, or a child that dies before printing would leave
  // fgets waiting instead of reaching end of file.
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[32] = {0};
  if (!out || !fgets(line, sizeof line, out)) {
    std::fprintf(stderr, "the fake Nextcloud did not start\n");
    std::abort();
  }
  fclose(out);
  port_ = std::atoi(line);
}

FakeNextcloud::~FakeNextcloud() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string FakeNextcloud::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace tavrin::test
