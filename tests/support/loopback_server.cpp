/*
 * Builds what network tests need to talk to a local server: throwaway certificates made by the
 * openssl command line, and a Python child process that serves them. Certificates come first,
 * since their paths are handed to the server's constructor. The constructor forks, runs the script
 * and blocks on a pipe until the child reports its port, so a constructed object can already give
 * out URLs. The destructor ends and reaps that child. Setup failures abort the process rather than
 * return an error.
 */
#include "support/loopback_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrin::test {

namespace {

// The command's own output is discarded, so the printed command line is the only clue to a
// failure; run it by hand to see the reason.
void run_or_abort(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "test setup failed: %s\n", command.c_str());
    std::abort();
  }
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& dir) {
  // Filled by position, so this order must match the field order of TestCertificates.
  TestCertificates c{dir / "ca.pem",      dir / "server.pem",   dir / "server.key",
                     dir / "other.pem",   dir / "other.key",    dir / "expired.pem",
                     dir / "expired.key", dir / "stranger.pem", dir / "stranger.key"};
  const std::string d = dir.string();
  const std::string names = "-addext subjectAltName=IP:127.0.0.1,DNS:localhost";
  run_or_abort("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -subj /CN=TestCA "
               "-keyout " + d + "/ca.key -out " + c.ca.string());
  // A request carries no CA signature yet; the next command turns it into a certificate. The same
  // two steps make the expired and stranger pairs.
  run_or_abort("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 " + names +
               " -keyout " + c.server_key.string() + " -out " + d + "/server.csr");
  // Without -copy_extensions the subjectAltName of the request would be dropped and the
  // certificate would match no host.
  run_or_abort("openssl x509 -req -in " + d + "/server.csr -CA " + c.ca.string() + " -CAkey " + d +
               "/ca.key -CAcreateserial -days 30 -copy_extensions copy -out " + c.server_cert.string());
  // Same names as the server certificate but signed by its own key, so only the trust check can
  // tell them apart.
  run_or_abort("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -subj /CN=127.0.0.1 " +
               names + " -keyout " + c.other_key.string() + " -out " + c.other_cert.string());
  // Valid from now until a day ago: past its end at once.
  run_or_abort("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 " + names +
               " -keyout " + c.expired_key.string() + " -out " + d + "/expired.csr");
  run_or_abort("openssl x509 -req -in " + d + "/expired.csr -CA " + c.ca.string() + " -CAkey " + d +
               "/ca.key -CAcreateserial -days -1 -copy_extensions copy -out " + c.expired_cert.string());
  // The reverse case: the chain leads to the test CA, and only the host name is wrong for
  // 127.0.0.1.
  run_or_abort("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=cloud.example "
               "-addext subjectAltName=DNS:cloud.example -keyout " + c.stranger_key.string() + " -out " + d +
               "/stranger.csr");
  run_or_abort("openssl x509 -req -in " + d + "/stranger.csr -CA " + c.ca.string() + " -CAkey " + d +
               "/ca.key -CAcreateserial -days 30 -copy_extensions copy -out " + c.stranger_cert.string());
  return c;
}

std::string openssl_fingerprint(const std::filesystem::path& pem) {
  std::string command = "openssl x509 -noout -fingerprint -sha256 -in " + pem.string();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  char line[256] = {0};
  std::string out = fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  // The output has the form "label=AB:CD:...", and the part after "=" is kept. When openssl fails
  // there is no "=", and the result is empty.
  auto eq = out.find('=');
  if (eq == std::string::npos) return {};
  out = out.substr(eq + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

LoopbackServer::LoopbackServer(const std::filesystem::path& routes_file, const std::filesystem::path& cert,
                               const std::filesystem::path& key, const std::filesystem::path& log)
    : tls_(!cert.empty()) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::string script = std::string(TAVRIN_TEST_SUPPORT_DIR) + "/loopback_https.py";
  pid_ = fork();
  if (pid_ == 0) {
    // The child's standard output becomes the pipe, which is how the port number reaches the
    // parent.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // These strings must live until execvp, because argv holds only pointers into them.
    std::string routes = routes_file.string(), c = cert.string(), k = key.string(), l = log.string();
    std::vector<const char*> argv = {"python3", script.c_str(), "--routes", routes.c_str()};
    if (!c.empty()) argv.insert(argv.end(), {"--cert", c.c_str(), "--key", k.c_str()});
    if (!l.empty()) argv.insert(argv.end(), {"--log", l.c_str()});
    argv.push_back(nullptr);
    execvp("python3", const_cast<char* const*>(argv.data()));
    // Reached only when execvp fails. _exit skips the exit handlers and buffered output inherited
    // from the parent; the closed pipe then makes the parent's fgets fail.
    _exit(127);
  }
  // While the parent held this end open, a child that died early would never cause end of file,
  // and fgets would hang.
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[32] = {0};
  if (!out || !fgets(line, sizeof line, out)) {
    std::fprintf(stderr, "the loopback server did not start\n");
    std::abort();
  }
  fclose(out);
  port_ = std::atoi(line);
}

LoopbackServer::~LoopbackServer() {
  // kill with -1 would signal every process it may reach, so an unset pid must not get there.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace tavrin::test
