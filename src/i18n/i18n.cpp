/*
 * Turns German interface text into English by using the German string itself as the lookup key,
 * and fills {name} placeholders in templates. A process-wide flag picks the language for the
 * one-argument tr. The map is built once, on the first English lookup or by translations_init, and
 * only read afterwards, so threads need no lock. ui_language_is_english just reads the
 * environment; its answer counts once it is passed to set_ui_is_english.
 */
#include "i18n/i18n.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/number_format.h"
#include "base/text.h"

namespace tavrin {

namespace {

// Relaxed order is enough because the flag guards no other data; call_once is what makes the map
// visible to other threads.
std::atomic<bool> g_english{false};

// Built once, never freed: detached workers may still translate while the process exits.
const std::unordered_map<std::string_view, std::string_view>* g_map = nullptr;
std::once_flag g_map_once;

void build_translation_map() {
  auto* map = new std::unordered_map<std::string_view, std::string_view>();
  const auto rows = translation_table();
  map->reserve(rows.size());
  // The map stores views, so the table's text must outlive it. If a German text occurs twice, the
  // later row wins.
  for (const TranslationRow& row : rows) (*map)[row.german] = row.english;
  g_map = map;
}

}  // namespace

bool ui_is_english() { return g_english.load(std::memory_order_relaxed); }
void set_ui_is_english(bool english) { g_english.store(english, std::memory_order_relaxed); }

void translations_init() { std::call_once(g_map_once, build_translation_map); }

// Text without a translation comes back as the caller's own view, valid only as long as that
// string is.
std::string_view tr(bool english, std::string_view german) {
  if (!english) return german;
  translations_init();
  auto it = g_map->find(german);
  return it == g_map->end() ? german : it->second;
}

std::string_view tr(std::string_view german) { return tr(ui_is_english(), german); }

NamedArg::NamedArg(std::string_view n, int64_t v) : name(n), value(std::to_string(v)) {}
NamedArg::NamedArg(std::string_view n, uint64_t v) : name(n), value(std::to_string(v)) {}
NamedArg::NamedArg(std::string_view n, float v) : name(n), value(format_float_plain(v)) {}
NamedArg::NamedArg(std::string_view n, const std::filesystem::path& v)
    : name(n), value(utf8_lossy(v.native())) {}

// Inserted values are not searched for placeholders again. With only n = 3 given, "{n} of {total}"
// becomes "3 of {total}", so a missing argument stays visible.
std::string format_named(std::string_view templ, std::span<const NamedArg> args) {
  std::string out;
  out.reserve(templ.size() + 16);
  std::string_view rest = templ;
  for (;;) {
    const size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      out += rest;
      return out;
    }
    out += rest.substr(0, open);
    const size_t close = rest.find('}', open + 1);
    // An opening brace that is never closed is copied as it stands, with all that follows.
    if (close == std::string_view::npos) {
      out += rest.substr(open);
      return out;
    }
    const std::string_view name = rest.substr(open + 1, close - open - 1);
    const NamedArg* hit = nullptr;
    for (const NamedArg& a : args) {
      if (a.name == name) {
        hit = &a;
        break;
      }
    }
    if (hit) {
      out += hit->value;
    } else {
      out += rest.substr(open, close - open + 1);
    }
    rest = rest.substr(close + 1);
  }
}

// The first variable that names a language decides, and the later ones are not looked at.
bool ui_language_is_english() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    const char* raw = std::getenv(var);
    if (!raw || !is_valid_utf8(raw)) continue;
    const std::string_view v = trim_unicode_space(raw);
    // These values name no language, so the next variable is asked.
    if (v.empty() || v == "C" || v.starts_with("C.") || v == "POSIX") continue;
    if (v.size() < 2) return true;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only two letters count: "de_AT.UTF-8" and "DE" mean German, "en:de" English.
    return !(lower(v[0]) == 'd' && lower(v[1]) == 'e');
  }
  return true;
}

}  // namespace tavrin
