// The update download: names, the signed checksum list and the transfer into the cache.
#include "update/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <cstdlib>

#include "fake_release_server.h"
#include "update/release_check.h"
#include "update_fixture.h"

namespace tavrin {
namespace {

using test::shared_certificates;

TEST(AssetName, ValidationAndInstallability) {
  // The rows hold only while the program's own version is at least 0.52.1 and below 0.53.0-rc.1:
  // the first is refused as not newer, the second accepted. A name also needs a single underscore
  // after "tavrin" and something after the version, so "tavrin_0.53.0" alone is refused.
  struct Case {
    const char* raw;
    const char* result;  // the trimmed name, or the start of the refusal
  } cases[] = {
      {"  tavrin_0.53.0_x86_64.AppImage ", "tavrin_0.53.0_x86_64.AppImage"},
      {"tavrin_v0.53.0_amd64.deb", "tavrin_v0.53.0_amd64.deb"},
      {"tavrin_0.53.0-rc.1_amd64.deb", "tavrin_0.53.0-rc.1_amd64.deb"},
      {"", "Asset-Name darf nicht leer sein."},
      {"a/b", "Ungültiger Asset-Name (enthält unzulässige Pfadkomponenten): 'a/b'"},
      {"a\\b", "Ungültiger Asset-Name (enthält unzulässige Pfadkomponenten): 'a\\b'"},
      {"x..y", "Ungültiger Asset-Name (enthält unzulässige Pfadkomponenten): 'x..y'"},
      {" . ", "Ungültiger Dateiname: ' . '"},
      {".hidden", "Ungültiger oder versteckter Asset-Name: '.hidden'"},
      {"tavrin_0.52.1_x86_64.AppImage", "'tavrin_0.52.1_x86_64.AppImage' ist keine neuere Version"},
      {"tavrin_0.53.0", "'tavrin_0.53.0' ist keine neuere Version"},
      {"tavrin__x", "'tavrin__x' ist keine neuere Version"},
      {"other_0.53.0_x", "'other_0.53.0_x' ist keine neuere Version"},
  };
  for (const Case& c : cases) {
    auto r = check_installable_asset(c.raw);
    std::string got = r ? *r : r.error();
    // rfind with position 0 can match only at the start, so this is a starts-with check; it lets a
    // refusal carry further text after the part given in the table.
    EXPECT_EQ(got.rfind(c.result, 0), 0u) << "'" << c.raw << "' gave " << got;
  }
}

TEST(ChecksumList, LineRules) {
  // Each line tries one rule: a comment line, a Windows line end, the star of binary mode, a name
  // with a folder, extra blanks with words after the name, and a digest without a name.
  const std::string list =
      "# 1111 tavrin_a\n"
      "aaaa  tavrin_a\r\n"
      "bbbb *tavrin_b\n"
      "cccc  dir/tavrin_c\n"
      "  dddd   tavrin_a  trailing words\n"
      "lonely\n";
  EXPECT_EQ(checksum_for(list, "tavrin_a"), "dddd");  // the later line wins
  EXPECT_EQ(checksum_for(list, "tavrin_b"), "bbbb");
  EXPECT_EQ(checksum_for(list, "tavrin_c"), std::nullopt);
  // Split at blanks, the comment line would offer "1111" as a file name with "#" as its digest; no
  // result shows that the line is skipped.
  EXPECT_EQ(checksum_for(list, "1111"), std::nullopt);
  EXPECT_TRUE(digests_match("ABCDEF", "abcdef"));
  // The shorter digest is a true prefix of the longer one, so a comparison that stops at the
  // shorter length would wrongly accept it.
  EXPECT_FALSE(digests_match("abcde", "abcdef"));
}

TEST(ChecksumSignature, MinisignRules) {
  test::TempDir dir;
  auto key = test::make_minisign_key(dir.path(), "release");
  auto other = test::make_minisign_key(dir.path(), "other");
  const std::string sums = "0123  tavrin_0.53.0_x86_64.AppImage\n";
  test::write_file(dir / "SHA256SUMS.txt", sums);
  test::minisign_sign(key, dir / "SHA256SUMS.txt");
  ASSERT_TRUE(test::minisign_verifies(key, dir / "SHA256SUMS.txt"));  // the signature is minisign's own
  const std::string sig = test::read_file(dir / "SHA256SUMS.txt.minisig");

  // The key is accepted with blanks and a line end around it, as it may come from a settings file
  // or a build variable.
  EXPECT_TRUE(verify_checksums_signature(sums, sig, "  " + key.public_key + "\n").ok());
  // Each row changes one input of the valid triple above and leaves the others, so the start of
  // the error tells which check refused it. In "changed list" a single added blank is enough.
  struct Case {
    const char* what;
    std::string sums, sig, key;
    const char* error_start;
  } cases[] = {
      {"blank key", sums, sig, " ", "In dieser Version ist kein Signaturschlüssel"},
      {"key not base64", sums, sig, "not a key", "Ungültiger Update-Signaturschlüssel: "},
      {"another key", sums, sig, other.public_key, "Signaturprüfung von SHA256SUMS.txt fehlgeschlagen: "},
      {"changed list", sums + " ", sig, key.public_key, "Signaturprüfung von SHA256SUMS.txt fehlgeschlagen: "},
      {"no signature", sums, "garbage", key.public_key, "SHA256SUMS.txt.minisig ist ungültig: "},
  };
  for (const Case& c : cases) {
    auto r = verify_checksums_signature(c.sums, c.sig, c.key);
    // Stops the test here on an unexpected success, since the next line reads the error, which
    // only a failed result has.
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << c.what << ": " << r.error();
  }
  // The trusted comment is signed too.
  std::string forged = sig;
  // The searched text is 18 characters long with its line break, so the replacement begins at the
  // comment's own text. The line break matters: without it the search would already hit inside
  // "untrusted comment: " on the first line, which the signature does not cover.
  forged.replace(forged.find("\ntrusted comment: ") + 18, 4, "evil");
  EXPECT_FALSE(verify_checksums_signature(sums, forged, key.public_key).ok());

  // Signs the same list again with the same key, replacing the signature file. Key and content are
  // right this time, so only the legacy form can be the reason for the refusal.
  test::minisign_sign(key, dir / "SHA256SUMS.txt", /*legacy=*/true);
  auto legacy = verify_checksums_signature(sums, test::read_file(dir / "SHA256SUMS.txt.minisig"), key.public_key);
  ASSERT_FALSE(legacy.ok());
  EXPECT_NE(legacy.error().find("not pre-hashed"), std::string::npos) << legacy.error();
}

// Runs the real release check and download against a local server. The cache is moved into a
// temporary folder, so a test sees only its own files and never touches the user's cache.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process, so it is set anew before each test; the paths
    // from updates() match the program's only while it points here.
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    key = test::make_minisign_key(keys.path(), "release");
  }

  // Runs one download of asset from the published release; returns its last message and
  // whether Progress came before.
  UpdateMsg download(test::FakeReleaseServer& server, const std::string& asset) {
    UpdateServerSettings s = test::settings_for(server.base());
    s.public_key = key.public_key;
    UpdateMsg check = test::run_check(s);
    auto* available = std::get_if<update_msg::Available>(&check);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one. After a failed check the download therefore still runs, with no release in the
    // job.
    EXPECT_NE(available, nullptr) << test::error_text(check);
    auto [sender, receiver] = make_channel<UpdateMsg>();
    std::optional<GiteaRelease> release;
    if (available) release = available->release;
    // Runs on this thread and returns when the job is over, so its messages are already queued and
    // the loop below can drain them without waiting.
    download_update(DownloadJob{sender, asset, s, server.url("/files/" + asset), release});
    std::optional<UpdateMsg> last, msg;
    while (receiver.try_recv(msg) == TryRecv::Message) last = msg;
    return last ? *last : UpdateMsg{update_msg::Error{"no message"}};
  }

  std::filesystem::path updates() const { return cache.path() / "tavrin" / "updates"; }

  test::TempDir cache, keys, site;
  test::MinisignKey key;
};

const std::string kAsset = "tavrin_0.53.0_x86_64.AppImage";

TEST_F(DownloadTest, VerifiedDownloadLandsUnderItsName) {
  test::FakeReleaseServer server(site, shared_certificates());
  server.publish("v0.53.0", {{kAsset, std::string(100000, 'n')}, {"tavrin_0.53.0_amd64.deb", "deb"}}, key);
  UpdateMsg msg = download(server, kAsset);
  const auto* done = std::get_if<update_msg::Downloaded>(&msg);
  ASSERT_NE(done, nullptr) << test::error_text(msg);
  EXPECT_EQ(done->path, updates() / kAsset);
  EXPECT_EQ(test::read_file(done->path), std::string(100000, 'n'));
  EXPECT_EQ(done->digest, test::sha256_hex(done->path));
  // The mask keeps all permission bits, so the match is exact: 0755 lets everyone run the file but
  // only the owner change it. The folder below is 0700, closed to others altogether.
  EXPECT_EQ(std::filesystem::status(done->path).permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  EXPECT_EQ(std::filesystem::status(updates()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(test::list_dir(updates()), std::vector<std::string>{kAsset});  // no temporary file left
}

TEST_F(DownloadTest, RefusalsLeaveNoFile) {
  test::FakeReleaseServer server(site, shared_certificates());
  // A well-formed digest that does not belong to the content: the list passes the signature check,
  // and the refusal comes only from comparing digests.
  const std::string wrong_sums = std::string(64, '0') + "  " + kAsset + "\n";
  const std::string other_sums = std::string(64, '0') + "  tavrin_other\n";
  struct Case {
    const char* what;
    std::vector<test::FakeAsset> assets;
    bool with_sums;
    // Replaces the list the server would publish; null keeps the server's own, which fits the
    // assets.
    const std::string* sums;
    bool legacy;
    std::string error_start;
  } cases[] = {
      {"digest differs", {{kAsset, "new"}}, true, &wrong_sums, false, "Integritätsprüfung fehlgeschlagen für '" + kAsset + "'"},
      {"asset not listed", {{kAsset, "new"}}, true, &other_sums, false, "Kein Eintrag für '" + kAsset + "'"},
      {"no checksum list", {{kAsset, "new"}}, false, nullptr, false, "Release enthält keine SHA256SUMS.txt. Download abgelehnt."},
      {"legacy signature", {{kAsset, "new"}}, true, nullptr, true, "Signaturprüfung von SHA256SUMS.txt fehlgeschlagen"},
      {"cut-off transfer", {{kAsset, "short", 5000}}, true, nullptr, false, "Fehler beim Lesen des Download-Streams: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.publish("v0.53.0", c.assets, key, "notes", c.with_sums, c.sums, c.legacy);
    // The server is shared by the cases, so requests of the case before must not count in the log
    // check below.
    server.clear_request_log();
    std::string text = test::error_text(download(server, kAsset));
    EXPECT_EQ(text.rfind(c.error_start, 0), 0u) << text;
    EXPECT_TRUE(test::list_dir(updates()).empty());
    // These two refusals come from the list itself, before any transfer. A differing digest or a
    // cut-off transfer can show only after the asset was requested.
    if (!c.with_sums || c.legacy) {  // nothing of the asset was asked for
      EXPECT_EQ(server.request_log().find("/files/" + kAsset), std::string::npos);
    }
  }
}

TEST_F(DownloadTest, AFailedSecondDownloadKeepsTheVerifiedFile) {
  test::FakeReleaseServer server(site, shared_certificates());
  server.publish("v0.53.0", {{kAsset, "first"}}, key);
  ASSERT_TRUE(std::holds_alternative<update_msg::Downloaded>(download(server, kAsset)));
  // The same asset again, now cut off in transfer: it is written apart and dropped.
  server.publish("v0.53.0", {{kAsset, "second", 100}}, key);
  EXPECT_FALSE(std::holds_alternative<update_msg::Downloaded>(download(server, kAsset)));
  // The old content under the final name shows that the failed transfer never wrote to that file.
  EXPECT_EQ(test::read_file(updates() / kAsset), "first");
  EXPECT_EQ(test::list_dir(updates()), std::vector<std::string>{kAsset});
}

// A cancel ends the download on a slow line (its part file written) as well as while the
// server keeps silent for longer than the wait here: the job says it was cancelled, and the
// cache holds no file of it, neither a part nor one under the asset's name.
TEST_F(DownloadTest, ACancelledDownloadLeavesNoFile) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::string route_options;
    bool body_begun;  // cancelled once the part file exists, else once the asset was asked for
  };
  // The slow line sends 200000 bytes in pieces of 1000 with 100 ms between them, about 20 seconds,
  // which leaves time to cancel midway. The silent server stalls for 300 seconds, far beyond the
  // 60 waited below, so an end in time is due to the cancel.
  const Case cases[] = {
      {"slow line", R"("chunk_delay_ms": 100, "chunk_size": 1000)", true},
      {"silent server", R"("stall": true, "stall_s": 300)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeReleaseServer server(site, shared_certificates());
    server.publish("v0.53.0", {{kAsset, std::string(200000, 'n'), -1, c.route_options}}, key);
    server.clear_request_log();
    UpdateServerSettings s = test::settings_for(server.base());
    s.public_key = key.public_key;
    UpdateMsg check = test::run_check(s);
    ASSERT_TRUE(std::holds_alternative<update_msg::Available>(check)) << test::error_text(check);
    // Shared between this thread and the job: the copies of the job hold the same flag, so storing
    // true here reaches the running download.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = make_channel<UpdateMsg>();
    DownloadJob job{sender, kAsset, s, server.url("/files/" + kAsset), std::get<update_msg::Available>(check).release,
                    cancel};
    // launch::async forces a thread of its own. A deferred call would not start until waited for,
    // and begun() would never become true.
    std::future<void> ran = std::async(std::launch::async, [job]() mutable { download_update(std::move(job)); });
    const auto begun = [&] {
      if (!c.body_begun) return server.request_log().find("/files/" + kAsset) != std::string::npos;
      return !test::list_dir(updates()).empty();
    };
    // Polls up to 30 seconds instead of sleeping a fixed time, so the cancel falls into a running
    // transfer on slow and fast machines alike.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!begun() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(begun());
    cancel->store(true);
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the download did not stop";
    std::optional<UpdateMsg> last, msg;
    while (receiver.try_recv(msg) == TryRecv::Message) last = msg;
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::holds_alternative<update_msg::Cancelled>(*last)) << test::error_text(*last);
    EXPECT_TRUE(test::list_dir(updates()).empty()) << testing::PrintToString(test::list_dir(updates()));
    EXPECT_FALSE(fs::exists(updates() / kAsset));
  }
}

TEST_F(DownloadTest, StartUpEmptiesTheCacheOfFilesAndMakesItPrivate) {
  namespace fs = std::filesystem;
  fs::create_directories(updates() / "kept-folder");
  // Opens the folder to group and others first, so that the owner-only check at the end proves a
  // change.
  fs::permissions(updates(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  test::write_file(updates() / kAsset, "left from the last run");
  test::write_file(updates() / ".tavrin_0.53.0.part", "cut off");
  test::write_file(site.path() / "outside", "not ours");
  fs::create_symlink(site.path() / "outside", updates() / "link");
  clear_update_cache();
  EXPECT_EQ(test::list_dir(updates()), std::vector<std::string>{"kept-folder"});
  EXPECT_EQ(test::read_file(site.path() / "outside"), "not ours");  // the link went, not its target
  EXPECT_EQ(fs::status(updates()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DownloadTest, CacheFolderNeedsAHome) {
  unsetenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // Copied before HOME is changed, since setenv may invalidate the pointer getenv returned.
  std::string saved = home ? home : "";
  // A HOME of blanks only counts as not set. It is put back before the assertions, as a failing
  // ASSERT would leave the test with the changed value in place.
  setenv("HOME", "  ", 1);
  auto dir = update_cache_dir();
  setenv("HOME", saved.c_str(), 1);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "HOME-Umgebungsvariable ist nicht gesetzt.");
}

}  // namespace
}  // namespace tavrin
