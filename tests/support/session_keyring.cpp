/*
 * Starts a dbus-daemon and, when asked, a gnome-keyring-daemon as child processes, and publishes
 * the bus address once they are usable. The order matters: the bus prints its address on a pipe,
 * the keyring gets that address in its environment, and the constructor then polls the bus until
 * the secret service's name is owned. A step that gives up returns from the constructor with
 * failure_ set and address_ empty, and the destructor still stops whatever was started.
 */
#include "support/session_keyring.h"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace tavrin::test {
namespace {

// Returns the child's pid to the parent, or -1 when fork fails. A negative in_fd or out_fd leaves
// that stream as inherited; env is added to the inherited environment.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env, int in_fd, int out_fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (in_fd >= 0) dup2(in_fd, 0);
  if (out_fd >= 0) dup2(out_fd, 1);
  // Nothing else of the test's: a pipe's write end left open here would keep stdin from ending.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // putenv keeps the pointer instead of copying the text, hence the duplicate.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
  // the test process.
  _exit(127);
}

void stop(pid_t& pid) {
  // The guard matters: kill with 0 or -1 would signal a whole process group or every process
  // within reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Asks the bus whether the secret service's name has an owner.
bool secret_service_on(const std::string& address) {
  const std::string command = "dbus-send --bus='" + address +
                              "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[256];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out.find("boolean true") != std::string::npos;
}

}  // namespace

SessionKeyring::SessionKeyring(const std::filesystem::path& dir, bool with_secret_service) {
  std::filesystem::create_directories(dir / "run");
  std::filesystem::create_directories(dir / "home");
  chmod((dir / "run").c_str(), 0700);
  const std::filesystem::path config = dir / "session-bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path="
                        << (dir / "run" / "bus").string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
  int out[2];
  if (pipe(out) != 0) {
    failure_ = "no pipe";
    return;
  }
  bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=1"}, {}, -1, out[1]);
  // The parent drops its write end so that fgets sees end of file, instead of blocking, if the
  // daemon dies without printing an address.
  close(out[1]);
  FILE* from_bus = fdopen(out[0], "r");
  char line[512] = {0};
  if (!from_bus || !fgets(line, sizeof line, from_bus)) {
    if (from_bus) fclose(from_bus);
    failure_ = "dbus-daemon did not start";
    return;
  }
  fclose(from_bus);
  std::string address = line;
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  if (!with_secret_service) {
    address_ = address;
    return;
  }

  int in[2];
  if (pipe(in) != 0) {
    failure_ = "no pipe";
    return;
  }
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   {"DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + (dir / "home").string(),
                    "XDG_DATA_HOME=" + (dir / "home" / "data").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string()},
                   in[0], open("/dev/null", O_WRONLY));
  close(in[0]);
  const char password[] = "keyring-of-the-test";
  // The size less one leaves out the terminating zero, which would otherwise become part of the
  // password.
  if (write(in[1], password, sizeof password - 1) < 0) failure_ = "the keyring's password was not written";
  // Ends the daemon's stdin, which marks the end of the password.
  close(in[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!secret_service_on(address)) {
    if (std::chrono::steady_clock::now() > end) {
      failure_ = "gnome-keyring-daemon did not take the secret service's name within 20 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  address_ = address;
}

SessionKeyring::~SessionKeyring() {
  // The keyring is a client of the bus, so it goes first.
  stop(keyring_);
  stop(bus_);
}

int in_child(const std::string& address, const std::function<int()>& body) {
  // Empties the stdio buffers before the fork, so that pending output is not held twice and
  // printed again by the child.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // Only the low eight bits of body's result survive: 256 comes back as 0, and -1 as 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavrin::test
