// Runs a check as the user "nobody" in a forked child, for the cases of files that exist but
// cannot be read: the tests run as root, who reads everything. The tree the check works on is
// handed to nobody first; the check's own messages go to standard error.
#pragma once

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tavrin::test {

inline void give_tree_to_nobody(const std::filesystem::path& root) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return;
  (void)::lchown(root.c_str(), nobody->pw_uid, nobody->pw_gid);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    (void)::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
  }
}

// True when the check returned true in the child. The child never returns into the test.
inline bool run_as_nobody(const std::function<bool()>& check) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return false;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavrin::test
