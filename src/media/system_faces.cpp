#include "media/system_faces.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrin {
namespace {

// A font file larger than this is not taken (the CJK collections are about 20 MB).
constexpr off_t kMaxFaceFileBytes = off_t{512} << 20;

struct SystemFace {
  std::string path;
  int index = 0;
  std::string name;
  std::span<const uint8_t> bytes;
  const ParsedFace* face = nullptr;
};

// The answer for a character: a face and glyph, or (a control or invisible formatting
// character that no face has) nothing to draw.
struct Answer {
  FaceGlyph glyph;
  bool draws = true;
};

// Process-wide, never destroyed: export threads left running at exit may still ask.
struct Registry {
  std::mutex mutex;
  std::vector<SystemFace> faces;  // under the mutex; key = kFirstSystemFace + position
  std::array<std::atomic<const ParsedFace*>, kMaxSystemFaces> parsed{};
  std::unordered_map<uint32_t, Answer> answers;  // under the mutex
};

Registry& registry() {
  static Registry* const r = new Registry();
  return *r;
}

uint32_t answer_key(FontFamily family, char32_t ch) {
  return (family == FontFamily::Mono ? 0x80000000u : 0u) | static_cast<uint32_t>(ch);
}

// Characters that take no room when nothing has them: controls and the default-ignorable
// formatting characters (joiners, marks of direction, variation selectors, soft hyphen).
bool invisible(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0xAD || ch == 0x34F || (ch >= 0x180B && ch <= 0x180F) ||
         (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2060 && ch <= 0x206F) ||
         (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF || (ch >= 0xE0000 && ch <= 0xE0FFF);
}

std::string postscript_name(const char* raw, const std::string& path, int index) {
  std::string name;
  if (raw != nullptr) {
    for (const char* p = raw; *p != 0; ++p) {
      const char c = *p;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
        name.push_back(c);
      }
    }
  }
  if (name.empty()) {
    const size_t slash = path.rfind('/');
    for (char c : path.substr(slash == std::string::npos ? 0 : slash + 1)) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name.push_back(c);
    }
    name += "-" + std::to_string(index);
  }
  return name.substr(0, 100);
}

// The whole file mapped read-only for the rest of the process; empty when it cannot be read.
std::span<const uint8_t> map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFaceFileBytes) {
    data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (data == MAP_FAILED) return {};
  return {static_cast<const uint8_t*>(data), static_cast<size_t>(st.st_size)};
}

// The key of the system face in that file, taking and parsing it on first use; nothing when it
// cannot be read. Under the registry's mutex.
std::optional<uint8_t> take_face(Registry& r, const std::string& path, int index, const char* ps_name) {
  for (size_t i = 0; i < r.faces.size(); ++i) {
    if (r.faces[i].path == path && r.faces[i].index == index) {
      if (r.faces[i].face == nullptr) return std::nullopt;
      return static_cast<uint8_t>(kFirstSystemFace + i);
    }
  }
  if (r.faces.size() >= kMaxSystemFaces) return std::nullopt;
  SystemFace f;
  f.path = path;
  f.index = index;
  f.name = postscript_name(ps_name, path, index);
  f.bytes = map_file(path);
  if (!f.bytes.empty()) {
    std::optional<ParsedFace> parsed = parse_face(f.bytes, index);
    if (parsed) {
      f.face = new ParsedFace(*parsed);  // lives as long as the process
    } else {
      std::fprintf(stderr, "[Schrift] %s ist nicht lesbar\n", path.c_str());
    }
  }
  const size_t at = r.faces.size();
  const ParsedFace* face = f.face;
  r.faces.push_back(std::move(f));
  if (face == nullptr) return std::nullopt;
  r.parsed[at].store(face, std::memory_order_release);
  return static_cast<uint8_t>(kFirstSystemFace + at);
}

bool readable_format(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// The system face fontconfig ranks first for the family among those that have `ch`.
std::optional<FaceGlyph> ask_fontconfig(Registry& r, FontFamily family, char32_t ch) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family == FontFamily::Mono ? "monospace" : "sans-serif"));
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, static_cast<FcChar32>(ch));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  std::optional<FaceGlyph> found;
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
      FcPattern* font = set->fonts[i];
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch)) continue;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !readable_format(font)) continue;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      FcChar8* ps = nullptr;
      if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch) ps = nullptr;
      const std::optional<uint8_t> key =
          take_face(r, reinterpret_cast<const char*>(file), index & 0xFFFF, reinterpret_cast<const char*>(ps));
      if (!key) continue;
      const uint16_t g = face_of_key(*key).glyph_index(ch);
      if (g != 0) found = FaceGlyph{*key, g};
    }
    if (set != nullptr) FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return found;
}

Answer find(FontFamily family, char32_t ch) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const uint32_t key = answer_key(family, ch);
  if (auto it = r.answers.find(key); it != r.answers.end()) return it->second;
  Answer a;
  // A face taken already is asked first: a text in one script then needs one fontconfig query
  // for its first character, not one for each.
  for (size_t i = 0; i < r.faces.size() && !a.glyph.glyph; ++i) {
    if (r.faces[i].face == nullptr) continue;
    const uint16_t g = r.faces[i].face->glyph_index(ch);
    if (g != 0) a.glyph = FaceGlyph{static_cast<uint8_t>(kFirstSystemFace + i), g};
  }
  if (a.glyph.glyph == 0) {
    if (std::optional<FaceGlyph> f = ask_fontconfig(r, family, ch)) {
      a.glyph = *f;
    } else {
      a.glyph = FaceGlyph{static_cast<uint8_t>(family == FontFamily::Mono ? 1 : 0), 0};
      a.draws = !invisible(ch);
    }
  }
  r.answers.emplace(key, a);
  return a;
}

}  // namespace

std::optional<FaceGlyph> face_glyph_for(FontFamily family, char32_t ch) {
  const FontFamily f = family == FontFamily::Mono ? FontFamily::Mono : FontFamily::Sans;
  const uint16_t own = ensure_builtin_face(f).glyph_index(ch);
  if (own != 0) return FaceGlyph{static_cast<uint8_t>(f), own};
  thread_local std::unordered_map<uint32_t, Answer> known;
  const uint32_t key = answer_key(f, ch);
  auto it = known.find(key);
  if (it == known.end()) it = known.emplace(key, find(f, ch)).first;
  if (!it->second.draws) return std::nullopt;
  return it->second.glyph;
}

const ParsedFace& face_of_key(uint8_t key) {
  if (key >= kFirstSystemFace) {
    const size_t at = key - kFirstSystemFace;
    if (at < kMaxSystemFaces) {
      const ParsedFace* face = registry().parsed[at].load(std::memory_order_acquire);
      if (face != nullptr) return *face;
    }
  }
  return ensure_builtin_face(key == 1 ? FontFamily::Mono : FontFamily::Sans);
}

FaceSource face_source(uint8_t key) {
  if (key >= kFirstSystemFace) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const size_t at = key - kFirstSystemFace;
    if (at < r.faces.size() && r.faces[at].face != nullptr) return FaceSource{r.faces[at].bytes, r.faces[at].index, r.faces[at].name};
  }
  const bool mono = key == 1;
  return FaceSource{font_for_family(mono ? FontFamily::Mono : FontFamily::Sans), 0, mono ? "DejaVuSansMono" : "DejaVuSans"};
}

}  // namespace tavrin
