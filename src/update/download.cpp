/*
 * Fetches a release asset into the update cache and gives it its final name only after its
 * checksum has matched a signed list. download_update runs the whole job and reports through the
 * job's sender; download first loads the checksum list and its signature, verifies them, then
 * streams the asset into a temporary file beside the target. That file is synced, hashed from
 * disk, compared and renamed, in this order. Failures come back as translated texts, and the
 * temporary file is removed on the way out. The public helpers check names, versions, signatures
 * and digests and share no state.
 */
#include "update/download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/text.h"
#include "i18n/i18n.h"
#include "update/https_get.h"
#include "update/version.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

// A variable that holds only white space counts as not set. The UTF-8 conversion serves that test
// alone: out receives the bytes as they are, since a path need not be valid UTF-8. On false, out
// is left untouched.
bool env_set(const char* name, std::string& out) {
  const char* v = std::getenv(name);
  if (!v) return false;
  std::string lossy = utf8_lossy(v);
  if (trim_unicode_space(lossy).empty()) return false;
  out = v;
  return true;
}

// Accepts only text that decodes to exactly `expected` bytes in the standard alphabet with
// padding. For 42 bytes that is 56 characters, for 74 it is 100 with one "=". As no end pointer is
// passed, libsodium also refuses characters left over after the encoded part.
std::optional<std::string> decode_base64(std::string_view text, size_t expected) {
  std::string out(expected + 3, '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != expected) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// write may take fewer bytes than it is given, so the rest is offered again until nothing remains.
// An interrupted call is repeated. On false, errno still tells the cause and the caller has to
// read it at once.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Owns one descriptor, with -1 for none. Code that closes it by hand must set fd back to -1, or
// the destructor closes a number that may by then belong to another file.
struct Fd {
  int fd = -1;
  ~Fd() { if (fd >= 0) ::close(fd); }
};

// A new file beside the others, never one that exists or a link: O_EXCL and O_NOFOLLOW.
Result<fs::path, int> create_unique(const fs::path& dir, std::string_view name, int& fd_out) {
  // Only a name that is already taken leads to another try with a new random number; any other
  // error ends the search. The error is an errno value, EEXIST after 16 taken names, and fd_out is
  // set on success only.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path p = dir / ("." + std::string(name) + "." + std::to_string(randombytes_random()) + ".part");
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_out = fd;
      return p;
    }
    if (errno != EEXIST) return make_error(errno);
  }
  return make_error(EEXIST);
}

// A rename survives a power cut only when the directory itself has been synced too. Failure is
// ignored, because the file is already complete under its name.
void fsync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Loads a small text asset of the release into memory, found by its exact name, with
// kMaxReleaseText as the limit for the client.
Result<std::string, std::string> fetch_release_text(const GiteaRelease& release, std::string_view name,
                                                    const UpdateServerSettings& s,
                                                    const std::shared_ptr<const std::atomic<bool>>& cancel) {
  const GiteaAsset* asset = nullptr;
  for (const GiteaAsset& a : release.assets) {
    if (a.name == name) {
      asset = &a;
      break;
    }
  }
  if (!asset) return make_error(format_named(tr("Release enthält keine {name}."), {{"name", name}}));
  std::string body;
  net::HttpSettings client = release_client_settings(s.ca_file, kMaxReleaseText);
  client.cancel = cancel;
  // The sink appends to the local body by reference, which holds because https_get returns only
  // when the transfer is over.
  auto head = https_get(client, asset->browser_download_url, s.token,
                        s.allow_http, [&body](const net::HttpHead&) -> net::BodySink {
                          return [&body](std::string_view piece) {
                            body.append(piece);
                            return true;
                          };
                        });
  if (!head) {
    const HttpsGetError& e = head.error();
    if (!e.in_body) return make_error(format_named(tr("Konnte {name} nicht laden: {e}."), {{"name", name}, {"e", e.text}}));
    // The sink accepts each piece, so an abort does not come from it and is reported as the size
    // limit. After a cancel the text does not matter: download_update then sends Cancelled
    // instead.
    std::string why = e.failure == net::HttpFailure::Aborted ? "more than 10485760 bytes" : e.transport;
    return make_error(format_named(tr("Konnte {name} nicht dekodieren: {e}."), {{"name", name}, {"e", why}}));
  }
  return utf8_lossy(body);
}

}  // namespace

// Returns the name without surrounding white space, so callers go on with the result and not with
// raw. The messages quote raw, to show what was really given.
Result<std::string, std::string> validate_asset_name(std::string_view raw) {
  std::string lossy = utf8_lossy(raw);
  std::string name(trim_unicode_space(lossy));
  const std::string quoted(raw);
  if (name.empty()) return make_error(std::string(tr("Asset-Name darf nicht leer sein.")));
  // Two dots are refused anywhere, not just as a path step, so "a..b" fails as well.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find("..") != std::string::npos) {
    return make_error(format_named(tr("Ungültiger Asset-Name (enthält unzulässige Pfadkomponenten): '{raw_name}'"),
                                   {{"raw_name", quoted}}));
  }
  // A zero byte would end the name early once it is passed to the system as a C string.
  if (name == "." || name.find('\0') != std::string::npos) {
    return make_error(format_named(tr("Ungültiger Dateiname: '{raw_name}'"), {{"raw_name", quoted}}));
  }
  // The temporary files of create_unique start with a dot, so a valid asset name cannot equal one
  // of them.
  if (name[0] == '.') {
    return make_error(format_named(tr("Ungültiger oder versteckter Asset-Name: '{raw_name}'"), {{"raw_name", quoted}}));
  }
  return name;
}

// Takes the version from the name itself: what stands between kAssetPrefix and the next "_". A
// name that goes on with "1.4.0_x.AppImage" after the prefix gives "1.4.0". It must parse as a
// version and be newer than kProgramVersion; a missing prefix or "_" is refused with the same
// message.
Result<std::string, std::string> check_installable_asset(std::string_view raw) {
  auto name = validate_asset_name(raw);
  if (!name) return name;
  auto refuse = [&] {
    return make_error(format_named(tr("'{asset_name}' ist keine neuere Version und wird nicht installiert."),
                                   {{"asset_name", *name}}));
  };
  if (name->size() < kAssetPrefix.size() || name->compare(0, kAssetPrefix.size(), kAssetPrefix) != 0) return refuse();
  size_t end = name->find('_', kAssetPrefix.size());
  if (end == std::string::npos) return refuse();
  std::string candidate = name->substr(kAssetPrefix.size(), end - kAssetPrefix.size());
  if (!parse_tag_version(candidate) || !version_is_newer(candidate, kProgramVersion, true)) return refuse();
  return name;
}

// Prefers XDG_CACHE_HOME and falls back to .cache under HOME. The folder is created if needed, so
// even a call that only wants the path leaves it behind.
Result<fs::path, std::string> update_cache_dir() {
  std::string base;
  fs::path cache;
  if (env_set("XDG_CACHE_HOME", base)) {
    cache = base;
  } else if (env_set("HOME", base)) {
    cache = fs::path(base) / ".cache";
  } else {
    return make_error(std::string(tr("HOME-Umgebungsvariable ist nicht gesetzt.")));
  }
  fs::path dir = cache / "tavrin" / "updates";
  std::error_code ec;
  // A directory that already exists is no error here. The mode is set afterwards on each call,
  // which narrows an older directory to its owner too.
  fs::create_directories(dir, ec);
  if (ec) {
    return make_error(format_named(tr("Konnte Update-Cache-Verzeichnis nicht anlegen ({path}): {e}"),
                                   {{"path", dir}, {"e", ec.message()}}));
  }
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// Checks a minisign signature in two steps: first the signature over the hash of the checksum
// list, then the global one over that signature and the trusted comment. Malformed key or
// signature files are told apart from a signature that does not fit, so the message names the
// right cause.
Status<std::string> verify_checksums_signature(std::string_view checksums, std::string_view signature,
                                               std::string_view public_key) {
  std::string key_text(trim_unicode_space(utf8_lossy(public_key)));
  if (key_text.empty()) {
    return make_error(std::string(
        tr("In dieser Version ist kein Signaturschlüssel für Updates hinterlegt. Bitte das Update manuell installieren.")));
  }
  // A repeated call returns 1, so only a negative value is a failure.
  if (sodium_init() < 0) return make_error(std::string("libsodium could not start"));
  // 2 bytes of algorithm, 8 of key id and 32 of Ed25519 key make 42; the key itself therefore
  // starts at offset 10.
  auto key = decode_base64(key_text, 42);
  if (!key || (key->compare(0, 2, "Ed") != 0 && key->compare(0, 2, "ED") != 0)) {
    return make_error(format_named(tr("Ungültiger Update-Signaturschlüssel: {e}."), {{"e", "invalid encoding"}}));
  }
  const std::string file_sig(kSignatureName);
  auto bad_signature_file = [&](const char* why) {
    return make_error(format_named(tr("{file} ist ungültig: {e}."), {{"file", file_sig}, {"e", why}}));
  };
  // untrusted comment, signature, trusted comment, global signature
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits off at most four lines and ignores what follows. A closing carriage return is dropped,
  // so files with Windows line ends read the same; this matters for the trusted comment, whose
  // exact bytes are signed.
  while (start <= signature.size() && lines.size() < 4) {
    size_t nl = signature.find('\n', start);
    std::string line(signature.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(kTrusted, 0) != 0) {
    return bad_signature_file("invalid encoding");
  }
  // Laid out like the key: algorithm, key id, then the 64 signature bytes, 74 in all. The global
  // signature is 64 bare bytes.
  auto sig = decode_base64(lines[1], 74);
  auto global = decode_base64(lines[3], 64);
  if (!sig || !global || (sig->compare(0, 2, "Ed") != 0 && sig->compare(0, 2, "ED") != 0)) {
    return bad_signature_file("invalid encoding");
  }
  const std::string file_sums(kChecksumsName);
  auto failed = [&](const char* why) {
    return make_error(format_named(tr("Signaturprüfung von {file} fehlgeschlagen: {e}."), {{"file", file_sums}, {"e", why}}));
  };
  // Comparing the key ids first gives a clear message for a signature from another key, which
  // would otherwise just fail to verify.
  if (sig->compare(2, 8, *key, 2, 8) != 0) return failed("the signature was made with another key");
  // Both spellings pass the format check above, but only "ED" is accepted, which signs a hash of
  // the file; "Ed" signs the file directly.
  if (sig->compare(0, 2, "ED") != 0) return failed("unexpected algorithm: the signature is not pre-hashed");
  // The longest BLAKE2b output, 64 bytes. The length is part of the scheme: a shorter digest would
  // not match what was signed.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(checksums.data()), checksums.size(),
                     nullptr, 0);
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data() + 10), digest, sizeof digest, pk) != 0) {
    return failed("signature verification failed");
  }
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // The first line, the untrusted comment, is covered by neither signature.
  std::string signed_comment = sig->substr(10, 64) + lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0) {
    return failed("the trusted comment's signature is invalid");
  }
  return Unit{};
}

// Reads lines of a digest, white space and a file name, and skips blank lines and those that start
// with "#". The line "ab12  *x.AppImage" gives "ab12" for the name x.AppImage. If a name is listed
// more than once, the last entry counts, as the search does not stop at a match.
std::optional<std::string> checksum_for(std::string_view checksums, std::string_view asset_name) {
  std::optional<std::string> found;
  size_t start = 0;
  while (start <= checksums.size()) {
    size_t nl = checksums.find('\n', start);
    std::string_view line = checksums.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string lossy = utf8_lossy(line);
    std::string_view t = trim_unicode_space(lossy);
    if (!t.empty() && t[0] != '#') {
      std::vector<std::string_view> words;
      size_t i = 0;
      // Two words are enough. A file name ends at its first white space, so a name containing a
      // space finds no entry.
      while (i < t.size() && words.size() < 2) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        size_t w = i;
        while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        if (i > w) words.push_back(t.substr(w, i - w));
      }
      if (words.size() >= 2) {
        // A leading "*" is how sha256sum marks binary mode; it is not part of the name.
        std::string_view file = words[1];
        while (!file.empty() && file[0] == '*') file.remove_prefix(1);
        auto name = validate_asset_name(file);
        // Entries whose name has a path, such as "./x", fail the validation and are passed over.
        // The digest is copied because the words point into lossy, which ends with this turn of
        // the loop.
        if (name && *name == asset_name) found = std::string(words[0]);
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return found;
}

// Hashes the file in pieces of 16 KiB, so its size does not matter for memory. A symbolic link as
// the last path part is refused by O_NOFOLLOW. The result is 64 lower-case hex digits.
Result<std::string, std::string> file_sha256(const fs::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) {
    return make_error(format_named(tr("Konnte Datei '{path}' zur Prüfsummenberechnung nicht öffnen: {e}"),
                                   {{"path", path}, {"e", os_error(errno)}}));
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  char buf[16384];
  while (true) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(format_named(tr("Fehler beim Lesen der Prüfsummendatei: {e}"), {{"e", os_error(errno)}}));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
  }
  unsigned char digest[32];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // High half first: the byte 0xAF becomes "af".
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Ignores upper and lower case, since a checksum list may use either while file_sha256 writes
// lower case.
bool digests_match(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(expected[i])) != std::tolower(static_cast<unsigned char>(actual[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

// Announced sizes: decimal digits with an optional "+"; anything else announces nothing.
std::optional<uint64_t> announced_size(const net::HttpHead& head) {
  auto v = head.header("Content-Length");
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so n cannot wrap around. 18446744073709551615 still passes; with a
    // final 6 instead, n is 1844674407370955161 against a limit of 1844674407370955160, and the
    // header counts as absent.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// A job without a flag cannot be cancelled. Relaxed order is enough because the flag announces no
// other data.
bool cancelled(const DownloadJob& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

// Does the work of download_update and returns either the finished file or a translated error. The
// signed list is settled before the asset is requested, so a release that fails there costs no
// large transfer.
Result<update_msg::Downloaded, std::string> download(DownloadJob& job) {
  auto dir = update_cache_dir();
  if (!dir) return make_error(std::move(dir).error());
  if (!job.release) return make_error(std::string(tr("Kein Release ausgewählt. Download abgelehnt.")));
  const UpdateServerSettings& s = job.settings;
  auto refused = [](const std::string& e) {
    return make_error(format_named(tr("{e} Download abgelehnt."), {{"e", e}}));
  };
  std::string checksums;
  // Without a key nothing could be verified, so the job ends before any request. The call with
  // empty texts is made only for its error message, which the key check returns first.
  if (trim_unicode_space(utf8_lossy(s.public_key)).empty()) {
    auto verdict = verify_checksums_signature("", "", s.public_key);
    return refused(verdict.error());
  }
  auto sums = fetch_release_text(*job.release, kChecksumsName, s, job.cancel);
  if (!sums) return refused(sums.error());
  auto sig = fetch_release_text(*job.release, kSignatureName, s, job.cancel);
  if (!sig) return refused(sig.error());
  if (auto verdict = verify_checksums_signature(*sums, *sig, s.public_key); !verdict) return refused(verdict.error());
  checksums = std::move(sums).value();

  const fs::path final_path = *dir / job.asset_name;
  // These locals are shared with the sink below by reference and tell afterwards why it stopped,
  // since the sink itself can only answer false.
  Fd file;
  fs::path temp;
  bool too_large = false, write_failed = false;
  int create_errno = 0, write_errno = 0;
  uint64_t total = 0;
  auto last_progress = std::chrono::steady_clock::now();
  net::HttpSettings client = release_client_settings(s.ca_file, kMaxUpdateSize);
  client.cancel = job.cancel;
  auto head = https_get(client, job.download_url, s.token, s.allow_http,
                        [&](const net::HttpHead& h) -> net::BodySink {
    std::optional<uint64_t> size = announced_size(h);
    // An announced size over the limit ends the transfer before a file is created.
    if (size && *size > kMaxUpdateSize) {
      too_large = true;
      return [](std::string_view) { return false; };
    }
    auto made = create_unique(*dir, job.asset_name, file.fd);
    if (!made) {
      create_errno = made.error();
      return [](std::string_view) { return false; };
    }
    temp = std::move(made).value();
    last_progress = std::chrono::steady_clock::now();
    // The size is captured by value because it belongs to the outer function, which has returned
    // by the time the pieces arrive; the rest lives in download.
    return [&, size](std::string_view piece) {
      total += piece.size();
      // Counted as well, because the announced size may be missing or wrong.
      if (total > kMaxUpdateSize) {
        too_large = true;
        return false;
      }
      if (!write_all(file.fd, piece)) {
        write_failed = true;
        write_errno = errno;
        return false;
      }
      auto now = std::chrono::steady_clock::now();
      // At most one message in 100 ms, so a fast transfer does not flood the receiver.
      if (now - last_progress >= std::chrono::milliseconds(100)) {
        // 5 MB of 20 MB gives 0.25. Without an announced size the value stays 0, and more data
        // than announced is capped at 1.
        float fraction = size && *size > 0 ? std::min(1.0f, static_cast<float>(static_cast<double>(total) / *size)) : 0.0f;
        job.sender.send(update_msg::Progress{fraction});
        last_progress = now;
      }
      return true;
    };
  });
  // Can be called at any stage: it closes only an open descriptor and unlinks only a file that was
  // created.
  auto drop_temp = [&] {
    if (file.fd >= 0) {
      ::close(file.fd);
      file.fd = -1;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
  };
  if (!head) {
    drop_temp();
    const HttpsGetError& e = head.error();
    // The sink's own reasons are asked first, because its refusal also shows up as a failed
    // transfer and the general texts below would hide the cause.
    if (too_large) return make_error(std::string(tr("Update-Datei überschreitet die maximale Größe.")));
    if (create_errno) {
      return make_error(format_named(tr("Konnte Zieldatei '{path}' nicht erstellen: {e}"),
                                     {{"path", final_path}, {"e", os_error(create_errno)}}));
    }
    if (write_failed) return make_error(format_named(tr("Fehler beim Schreiben auf die Festplatte: {e}"), {{"e", os_error(write_errno)}}));
    if (e.in_body) return make_error(format_named(tr("Fehler beim Lesen des Download-Streams: {e}"), {{"e", e.transport}}));
    return make_error(format_named(tr("Download-Verbindungsfehler: {e}"), {{"e", e.text}}));
  }
  if (temp.empty()) {  // an empty body never reached the sink
    // The empty file takes the same path as any other and still has to match its listed checksum.
    auto made = create_unique(*dir, job.asset_name, file.fd);
    if (!made) {
      return make_error(format_named(tr("Konnte Zieldatei '{path}' nicht erstellen: {e}"),
                                     {{"path", final_path}, {"e", os_error(made.error())}}));
    }
    temp = std::move(made).value();
  }
  // Cancelled once the last piece was in: what came is not kept.
  if (cancelled(job)) {
    drop_temp();
    return make_error(std::string(tr("Download abgebrochen")));
  }
  // Durable before it is checked and given its name.
  if (::fsync(file.fd) != 0) {
    // Saved first, because close and unlink in drop_temp may overwrite errno.
    int err = errno;
    drop_temp();
    return make_error(format_named(tr("Fehler beim Schreiben auf die Festplatte: {e}"), {{"e", os_error(err)}}));
  }
  ::close(file.fd);
  // The descriptor is closed already; this keeps drop_temp and the destructor from closing it
  // again.
  file.fd = -1;

  auto expected = checksum_for(checksums, job.asset_name);
  if (!expected) {
    drop_temp();
    return make_error(format_named(
        tr("Kein Eintrag für '{asset_name}' in SHA256SUMS.txt gefunden. Heruntergeladene Datei wurde gelöscht."),
        {{"asset_name", job.asset_name}}));
  }
  // Read back from the file rather than summed up while receiving, so the digest covers what was
  // really stored.
  auto actual = file_sha256(temp);
  if (!actual) {
    drop_temp();
    return make_error(std::move(actual).error());
  }
  if (!digests_match(*expected, *actual)) {
    drop_temp();
    return make_error(format_named(tr("Integritätsprüfung fehlgeschlagen für '{asset_name}': Erwartet {expected_hash}, "
                                      "berechnet {actual_hash}. Datei wurde gelöscht."),
                                   {{"asset_name", job.asset_name}, {"expected_hash", *expected}, {"actual_hash", *actual}}));
  }
  // The execute bits are set while the file still has its temporary name, so it never appears
  // under the final one without them.
  constexpr std::string_view kAppImage = ".AppImage";
  if (job.asset_name.size() >= kAppImage.size() &&
      job.asset_name.compare(job.asset_name.size() - kAppImage.size(), kAppImage.size(), kAppImage) == 0) {
    ::chmod(temp.c_str(), 0755);
  }
  // Both names are in the same directory, so the rename is a single step that replaces an older
  // file of that name. A reader sees the old file or the complete new one, not a part.
  if (::rename(temp.c_str(), final_path.c_str()) != 0) {
    int err = errno;
    drop_temp();
    return make_error(format_named(tr("Konnte Zieldatei '{path}' nicht erstellen: {e}"),
                                   {{"path", final_path}, {"e", os_error(err)}}));
  }
  fsync_dir(*dir);
  return update_msg::Downloaded{final_path, job.asset_name, *actual};
}

}  // namespace

// Removes the regular files directly in the cache, including .part files left by an interrupted
// run; subdirectories stay. Errors are passed over, so one file that cannot be removed does not
// keep the others. It must not run during a download, whose temporary file lies in the same place.
void clear_update_cache() {
  auto dir = update_cache_dir();
  if (!dir) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(*dir, ec)) {
    std::error_code e;
    if (entry.is_regular_file(e)) fs::remove(entry.path(), e);
  }
}

// Ends with exactly one closing message: Downloaded, Cancelled or Error. The flag is looked at
// only after a failure, so a cancel that comes after the last check in download still yields
// Downloaded, and one that made a request fail is not shown as an error.
void download_update(DownloadJob job) {
  auto result = download(job);
  if (result) {
    job.sender.send(std::move(result).value());
  } else if (cancelled(job)) {
    // Every step removes what it wrote when it fails, a cancelled one too.
    job.sender.send(update_msg::Cancelled{});
  } else {
    job.sender.send(update_msg::Error{std::move(result).error(), true});
  }
}

}  // namespace tavrin
