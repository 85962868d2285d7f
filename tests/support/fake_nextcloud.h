// The fake Nextcloud of tests/support/fake_nextcloud.py on 127.0.0.1, started by a test and
// stopped when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

namespace tavrin::test {

struct FakeNextcloudUser {
  std::string login;
  std::string password;
  std::string user_id;
  std::string display_name;
};

class FakeNextcloud {
 public:
  // No certificate: plain HTTP.
  explicit FakeNextcloud(const std::vector<FakeNextcloudUser>& users, const std::filesystem::path& cert = {},
                         const std::filesystem::path& key = {});
  ~FakeNextcloud();
  FakeNextcloud(const FakeNextcloud&) = delete;
  FakeNextcloud& operator=(const FakeNextcloud&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" (or http), no trailing "/".
  std::string base_url() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace tavrin::test
