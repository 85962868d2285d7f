/*
 * Builds a complete Apache setup in a temporary folder, runs it as a child process and reads its
 * logs back. The constructor prepares the folders and calls start() up to five times; each try
 * picks two ports, writes httpd.conf, forks and polls until both ports accept connections. From
 * then on port_, proxy_port_ and pid_ describe the running server: the address getters use the
 * ports, the destructor the pid. replies() depends on the log format that start() puts into the
 * configuration.
 */
#include "support/apache_dav.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tavrin::test {

namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules";

// A port nothing listens on right now; Apache may still lose it to someone else, and start()
// then tries again.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in a is 0, so bind lets the kernel choose one, and getsockname writes the choice back
  // into a.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  close(s);
  return ntohs(a.sin_port);
}

bool answers(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

// Without root the workers run as the test's own user, who already owns the path, so there is
// nothing to hand over.
void give_to_workers(const std::filesystem::path& path) {
  if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) != 0) std::abort();  // nobody:nogroup
}

}  // namespace

ApacheDav::ApacheDav(std::string user_id, bool depth_infinity)
    : user_id_(std::move(user_id)), depth_infinity_(depth_infinity) {
  if (access(kApache, X_OK) != 0) {
    std::fprintf(stderr, "Apache (%s) is missing: run scripts/install-deps\n", kApache);
    std::abort();
  }
  chmod(dir_.path().c_str(), 0755);  // the workers run as nobody
  for (const char* sub : {"files", "lock", "run"}) std::filesystem::create_directories(dir_ / sub);
  give_to_workers(files());
  give_to_workers(dir_ / "lock");
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (start()) return;
  }
  std::fprintf(stderr, "Apache did not start:\n%s\n", error_log().c_str());
  std::abort();
}

bool ApacheDav::start() {
  port_ = free_port();
  proxy_port_ = free_port();
  // free_port() closes its socket before returning, so the second call may be given the first
  // one's port again.
  if (proxy_port_ == port_) return false;
  const std::string d = dir_.path().string(), f = files().string(), m = kModules, p = std::to_string(port_),
                    pp = std::to_string(proxy_port_);
  std::string conf = "ServerRoot \"" + d + "\"\nServerName 127.0.0.1\nPidFile \"" + d + "/run/httpd.pid\"\n" +
                     "DefaultRuntimeDir \"" + d + "/run\"\nMutex file:" + d + "/run default\n" + "ErrorLog \"" + d +
                     "/error.log\"\nLogLevel warn\n" + "LogFormat \"%m %>s %U\" dav\nCustomLog \"" + d + "/access.log\" dav\n";
  // dav_fs, for example, becomes dav_fs_module loaded from mod_dav_fs.so.
  for (const char* module : {"mpm_event", "authz_core", "alias", "dav", "dav_fs", "proxy", "proxy_http"})
    conf += std::string("LoadModule ") + module + "_module " + m + "/mod_" + module + ".so\n";
  if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
  conf +=
      "StartServers 1\nServerLimit 1\nThreadLimit 16\nThreadsPerChild 16\nMaxRequestWorkers 16\n"
      "KeepAlive On\nListen 127.0.0.1:" + p + "\nListen 127.0.0.1:" + pp + "\n" +
      "DavLockDB \"" + d + "/lock/DavLock\"\n"
      "<Directory />\n  Require all denied\n</Directory>\n"
      "Alias /remote.php/dav/files/" + user_id_ + " \"" + f + "\"\n"
      "Alias /cloud/remote.php/dav/files/" + user_id_ + " \"" + f + "\"\n"
      "<Directory \"" + f + "\">\n  Dav On\n" + (depth_infinity_ ? "  DavDepthInfinity On\n" : "") +
      "  Require all granted\n</Directory>\n"
      "<VirtualHost 127.0.0.1:" + pp + ">\n"
      "  ProxyPass /cloud/ http://127.0.0.1:" + p + "/cloud/\n"
      "  ProxyPass /bare/ http://127.0.0.1:" + p + "/\n"
      "</VirtualHost>\n";
  write_file(dir_ / "httpd.conf", conf);
  const std::string conf_path = (dir_ / "httpd.conf").string();
  pid_ = fork();
  if (pid_ == 0) {
    // Kept in the foreground, Apache stays the process that pid_ names, so waitpid here and the
    // kill in the destructor reach it.
    execl(kApache, "apache2", "-f", conf_path.c_str(), "-DFOREGROUND", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until both ports answer, or Apache gives up (a port taken meanwhile, say).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // waitpid has reaped the child at this point, so pid_ goes back to -1 to keep the destructor
    // from signalling a number that may belong to another process by then.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (answers(port_) && answers(proxy_port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

// The wait after SIGTERM holds the destructor until Apache's main process has exited, before dir_
// and the other members are destroyed.
ApacheDav::~ApacheDav() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ApacheDav::server() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string ApacheDav::proxy(std::string_view prefix) const {
  return "http://127.0.0.1:" + std::to_string(proxy_port_) + std::string(prefix);
}

std::string ApacheDav::error_log() const { return read_file(dir_ / "error.log"); }

ApacheDav::Replies ApacheDav::replies(std::string_view method) const {
  Replies r;
  const std::string log = read_file(dir_ / "access.log");
  // A log line holds method, status and path, so "PUT 412 /x" adds one to both counts and "PUT 201
  // /x" only to all. The space in the prefix keeps a shorter method name from matching a longer
  // one, as PROP would PROPFIND.
  const std::string prefix = std::string(method) + " ";
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + at, end - at);
    if (line.starts_with(prefix)) {
      ++r.all;
      if (line.substr(prefix.size()).starts_with("412 ")) ++r.refused;
    }
    at = end + 1;
  }
  return r;
}

}  // namespace tavrin::test
