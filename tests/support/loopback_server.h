// Test servers on 127.0.0.1, started by a test and stopped when the object goes: the HTTPS
// server of tests/support/loopback_https.py with routes from a JSON file, and the test
// certificates it serves (a CA, a server certificate it signed, and a self-signed stranger).
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tavrin::test {

struct TestCertificates {
  std::filesystem::path ca;            // PEM of the test CA
  std::filesystem::path server_cert;   // signed by the CA, for 127.0.0.1 and localhost
  std::filesystem::path server_key;
  std::filesystem::path other_cert;    // self-signed, same names
  std::filesystem::path other_key;
  std::filesystem::path expired_cert;  // signed by the CA, same names, past its end
  std::filesystem::path expired_key;
  std::filesystem::path stranger_cert;  // signed by the CA for another host name only
  std::filesystem::path stranger_key;
};

// Makes the certificates with OpenSSL's command line in dir; aborts the test run when it fails.
TestCertificates make_test_certificates(const std::filesystem::path& dir);

// The fingerprint of a PEM certificate as OpenSSL's command line gives it (uppercase pairs, ":").
std::string openssl_fingerprint(const std::filesystem::path& pem);

class LoopbackServer {
 public:
  // No certificate: plain HTTP. Routes are read from routes_file for every request.
  LoopbackServer(const std::filesystem::path& routes_file, const std::filesystem::path& cert = {},
                 const std::filesystem::path& key = {}, const std::filesystem::path& log = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" (or http) followed by path.
  std::string url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace tavrin::test
