// Apache with mod_dav on 127.0.0.1, started by a test with a configuration it writes itself and
// stopped when the object goes. It serves a folder on disk as a user's files in Nextcloud's
// layout (/remote.php/dav/files/{user}/), and on a second port runs a path-prefix reverse
// proxy (mod_proxy_http) in front of it:
//   /cloud/ -> the DAV server's /cloud/, where the same files are served too: the server knows
//              the prefix, so its hrefs carry it (a correctly configured proxy);
//   /bare/  -> the DAV server's /: the server never sees the prefix, so its hrefs lack it.
// As root it runs its workers as nobody, who owns the served folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "support/temp_dir.h"

namespace tavrin::test {

class ApacheDav {
 public:
  // depth_infinity: PROPFIND of Depth infinity allowed (DavDepthInfinity On); Apache's
  // default refuses it with 403.
  explicit ApacheDav(std::string user_id = "alice", bool depth_infinity = false);
  ~ApacheDav();
  ApacheDav(const ApacheDav&) = delete;
  ApacheDav& operator=(const ApacheDav&) = delete;

  // "http://127.0.0.1:<port>", no trailing "/": an Account's server address.
  std::string server() const;
  // The proxy's address with a prefix ("/cloud" or "/bare"), no trailing "/".
  std::string proxy(std::string_view prefix) const;
  // The user's files on disk.
  std::filesystem::path files() const { return dir_ / "files"; }
  std::string error_log() const;
  // How many requests of a method the server has answered so far, and how many of them with
  // 412 (a failed If-Match / If-None-Match), from its access log.
  struct Replies {
    uint64_t all = 0, refused = 0;
  };
  Replies replies(std::string_view method) const;

 private:
  bool start();
  TempDir dir_;
  std::string user_id_;
  bool depth_infinity_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
  int proxy_port_ = 0;
};

}  // namespace tavrin::test
