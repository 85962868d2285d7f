// What the update tests share: certificates made once per test program, and a check or a
// download run to its one message.
#pragma once

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "update/release_check.h"
#include "update/update_settings.h"

namespace tavrin::test {

inline const TestCertificates& shared_certificates() {
  static TempDir* dir = new TempDir;  // kept for the whole run
  static TestCertificates certs = [] {
    net::http_global_init();
    return make_test_certificates(dir->path());
  }();
  return certs;
}

inline UpdateServerSettings settings_for(const std::string& server) {
  UpdateServerSettings s;
  s.server = server;
  s.ca_file = shared_certificates().ca.string();
  return s;
}

// Runs one release check on this thread and returns its message.
inline UpdateMsg run_check(const UpdateServerSettings& settings, const std::string& current = "0.52.1") {
  auto [sender, receiver] = make_channel<UpdateMsg>();
  check_for_updates(UpdateConfig{sender, settings, current});
  std::optional<UpdateMsg> msg;
  EXPECT_EQ(receiver.try_recv(msg), TryRecv::Message);
  return msg ? *msg : UpdateMsg{update_msg::Error{"no message"}};
}

inline std::string error_text(const UpdateMsg& msg) {
  const auto* e = std::get_if<update_msg::Error>(&msg);
  return e ? e->message : std::string("(not an error)");
}

}  // namespace tavrin::test
