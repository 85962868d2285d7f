/*
 * Classifies files by extension, loads their bytes within a size limit and decodes base64. The is_
 * functions all go through extension_in and never open the file, whereas read_import_file detects
 * gzip from the content itself. Failures to read come back as display text, and a successful
 * whole-file read is also counted into the thread's import progress.
 */
#include "import/import_files.h"

#include <algorithm>
#include <initializer_list>

#include "base/text.h"
#include "i18n/i18n.h"
#include "import/import_progress.h"
#include "import/inflate.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The extension of the path's last component, lower-cased in ASCII; none for names without a
// usable one (no dot, only a leading dot, a trailing dot, "." and "..").
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  // An extension that is not valid UTF-8 counts as none. The loop below changes only ASCII
  // letters, so multi-byte characters stay intact.
  if (!is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool extension_in(const fs::path& path, std::initializer_list<std::string_view> kinds) {
  const std::optional<std::string> ext = extension_of(path);
  // The kinds must be given in lower case without a dot, as extension_of returns "pdf" for
  // "A.PDF".
  return ext && std::find(kinds.begin(), kinds.end(), *ext) != kinds.end();
}

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool is_picture_file(const fs::path& p) { return extension_in(p, {"png", "jpg", "jpeg", "gif", "webp", "bmp"}); }
bool is_pdf_file(const fs::path& p) { return extension_in(p, {"pdf"}); }
bool is_xournal_file(const fs::path& p) { return extension_in(p, {"xoj", "xopp"}); }
bool is_rnote_file(const fs::path& p) { return extension_in(p, {"rnote"}); }
bool is_saber_file(const fs::path& p) { return extension_in(p, {"sba", "sbn", "sbn2"}); }
// Pictures are left out: they are not notebooks that import_file could read.
bool is_importable_file(const fs::path& p) {
  return is_pdf_file(p) || is_xournal_file(p) || is_rnote_file(p) || is_saber_file(p);
}

Result<std::string, std::string> read_import_file(std::string_view bytes, uint64_t limit) {
  if (is_gzip(bytes)) {
    Result<std::string, InflateError> unpacked = gunzip_capped(bytes, limit);
    if (unpacked) return std::move(*unpacked);
    // Content over the limit gets the same message as an oversized plain file; other unpacking
    // errors carry their own text.
    if (unpacked.error().kind == InflateError::Kind::TooLarge) return make_error(std::string(tr("Die Datei ist zu groß")));
    return make_error(format_named(tr("Datei nicht lesbar: {err}"), {{"err", unpacked.error().message}}));
  }
  // Reached only for content that is not gzip. A size equal to the limit is still accepted.
  if (bytes.size() > limit) return make_error(std::string(tr("Die Datei ist zu groß")));
  return std::string(bytes);
}

Result<std::string, std::string> read_whole_import_file(const fs::path& path, uint64_t limit) {
  Result<std::string, IoError> read = read_regular_file(path, limit);
  if (!read) return make_error(read.error().display());
  (void)import_progress_step(read->size());
  return std::move(*read);
}

std::optional<std::string> decode_base64(std::string_view text) {
  // Whole groups of four are required, so line breaks or missing padding fail. Empty input passes
  // and gives an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int d[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group; elsewhere '=' falls through
      // to base64_digit and is refused.
      if (c == '=' && last && k >= 2) {
        d[k] = 0;
        ++pad;
      } else {
        if (pad > 0) return std::nullopt;  // a digit after '='
        d[k] = base64_digit(c);
        if (d[k] < 0) return std::nullopt;
      }
    }
    // Four digits of six bits form 24 bits, or three bytes. "TWE=" has the digits 19, 22, 4 and 0,
    // giving 0x4D6100 and so the two bytes "Ma".
    const uint32_t v = static_cast<uint32_t>(d[0] << 18 | d[1] << 12 | d[2] << 6 | d[3]);
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
    // Bits that no output byte uses must be zero, so each byte string has one accepted spelling.
    // "TWF=" leaves 0x40 in the low byte and is refused.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
  }
  return out;
}

}  // namespace tavrin
