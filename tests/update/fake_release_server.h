// A fake release server for the update tests: the loopback HTTPS server with routes for the
// latest release, its assets and the signed checksum list, made from files in a temp folder,
// with minisign keys and signatures made by the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace tavrin::test {

inline void run_checked(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "test setup failed: %s\n", command.c_str());
    std::abort();
  }
}

// A minisign key pair without a password; `public_key` is the base64 line of the public key.
struct MinisignKey {
  std::filesystem::path public_file, secret_file;
  std::string public_key;
};

inline MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name) {
  MinisignKey k{dir / (name + ".pub"), dir / (name + ".key"), {}};
  run_checked("minisign -G -W -f -p " + k.public_file.string() + " -s " + k.secret_file.string());
  std::string text = read_file(k.public_file);
  size_t nl = text.find('\n');
  k.public_key = text.substr(nl + 1);
  while (!k.public_key.empty() && (k.public_key.back() == '\n' || k.public_key.back() == '\r')) k.public_key.pop_back();
  return k;
}

// Signs file into file.minisig; legacy: the old signature over the raw data.
inline void minisign_sign(const MinisignKey& key, const std::filesystem::path& file, bool legacy = false) {
  run_checked("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + key.secret_file.string() + " -m " +
              file.string() + " -t 'test release'");
}

inline bool minisign_verifies(const MinisignKey& key, const std::filesystem::path& file) {
  return std::system(("minisign -V -q -p " + key.public_file.string() + " -m " + file.string() + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string sha256_hex(const std::filesystem::path& file) {
  std::string command = "sha256sum " + file.string();
  FILE* p = popen(command.c_str(), "r");
  char buf[128] = {0};
  std::string out = p && fgets(buf, sizeof buf, p) ? std::string(buf, 64) : "";
  if (p) pclose(p);
  return out;
}

struct FakeAsset {
  std::string name;
  std::string content;
  long declared_length = -1;  // a Content-Length other than the content's (a cut-off transfer)
  std::string route_options;  // more options of its route, as JSON members (a slow line)
};

// Serves /api/v1/repos/tavrin/tavrin/releases/latest and /files/<name>.
class FakeReleaseServer {
 public:
  FakeReleaseServer(const TempDir& dir, const TestCertificates& certs)
      : dir_(dir.path()), server_(std::make_unique<LoopbackServer>(dir.path() / "routes.json", certs.server_cert,
                                                                   certs.server_key, dir.path() / "requests.log")) {}

  // Writes the release and its routes. The checksum list names every asset with its digest
  // unless sums_override is given; it is signed with key unless signature_override is given.
  void publish(const std::string& tag, const std::vector<FakeAsset>& assets, const MinisignKey& key,
               const std::string& notes = "Fixes and speed", bool with_sums = true, const std::string* sums_override = nullptr,
               bool legacy_signature = false) {
    std::string routes = "{";
    std::string asset_json;
    std::string sums;
    int id = 1;
    auto add = [&](const std::string& name, const std::filesystem::path& file, long declared,
                   const std::string& options = {}) {
      routes += "\"/files/" + name + "\": {\"body_file\": \"" + file.string() + "\"";
      if (declared >= 0) routes += ", \"declared_length\": " + std::to_string(declared);
      if (!options.empty()) routes += ", " + options;
      routes += "},";
      if (!asset_json.empty()) asset_json += ",";
      asset_json += "{\"id\": " + std::to_string(id++) + ", \"name\": \"" + name + "\", \"size\": " +
                    std::to_string(std::filesystem::file_size(file)) + ", \"browser_download_url\": \"" +
                    url("/files/" + name) + "\"}";
    };
    for (const FakeAsset& a : assets) {
      std::filesystem::path file = dir_ / ("asset-" + a.name);
      write_file(file, a.content);
      sums += sha256_hex(file) + "  " + a.name + "\n";
      add(a.name, file, a.declared_length, a.route_options);
    }
    if (with_sums) {
      std::filesystem::path sums_file = dir_ / "SHA256SUMS.txt";
      write_file(sums_file, sums_override ? *sums_override : sums);
      minisign_sign(key, sums_file, legacy_signature);
      add("SHA256SUMS.txt", sums_file, -1);
      add("SHA256SUMS.txt.minisig", dir_ / "SHA256SUMS.txt.minisig", -1);
    }
    std::string release = "{\"id\": 7, \"tag_name\": \"" + tag + "\", \"name\": \"tavrin " + tag + "\", \"body\": \"" +
                          notes + "\", \"prerelease\": false, \"published_at\": null, \"html_url\": \"" +
                          url("/release-page") + "\", \"assets\": [" + asset_json + "]}";
    write_file(dir_ / "release.json", release);
    routes += "\"/api/v1/repos/tavrin/tavrin/releases/latest\": {\"body_file\": \"" + (dir_ / "release.json").string() + "\"}}";
    write_file(dir_ / "routes.json", routes);
  }

  std::string base() const { return "https://127.0.0.1:" + std::to_string(server_->port()); }
  std::string url(const std::string& path) const { return base() + path; }
  std::string request_log() const { return read_file(dir_ / "requests.log"); }
  void clear_request_log() const { write_file(dir_ / "requests.log", ""); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace tavrin::test
