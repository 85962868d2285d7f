// Interface language: German is the source and fallback, English the only translation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// Process-wide language flag: false German (the default), true English. Written on the UI
// thread, read everywhere without a lock.
bool ui_is_english();
void set_ui_is_english(bool english);

// The English text of a German interface text when `english` is set and the table has a row;
// otherwise the text itself. The result views either the argument or the constant table.
std::string_view tr(bool english, std::string_view german);
// Same, reading the process-wide flag.
std::string_view tr(std::string_view german);

// Makes sure the lookup map is built (once per process, thread-safe).
void translations_init();

// One row of the constant German-English table.
struct TranslationRow {
  std::string_view german;
  std::string_view english;
};
std::span<const TranslationRow> translation_table();

// A placeholder value for format_named, already in its display form.
struct NamedArg {
  std::string_view name;
  std::string value;

  NamedArg(std::string_view n, std::string_view v) : name(n), value(v) {}
  NamedArg(std::string_view n, const std::string& v) : name(n), value(v) {}
  NamedArg(std::string_view n, const char* v) : name(n), value(v) {}
  NamedArg(std::string_view n, int64_t v);
  NamedArg(std::string_view n, uint64_t v);
  NamedArg(std::string_view n, int v) : NamedArg(n, static_cast<int64_t>(v)) {}
  NamedArg(std::string_view n, unsigned v) : NamedArg(n, static_cast<uint64_t>(v)) {}
  NamedArg(std::string_view n, float v);
  NamedArg(std::string_view n, const std::filesystem::path& v);
};

// Fills the {name} placeholders of an (already translated) template; the first pair with a
// matching name wins, a placeholder without a pair stays as it is. Never fails.
std::string format_named(std::string_view templ, std::span<const NamedArg> args);
inline std::string format_named(std::string_view templ, std::initializer_list<NamedArg> args) {
  return format_named(templ, std::span<const NamedArg>(args.begin(), args.size()));
}

// The language the environment asks for when the settings name none (true = English).
bool ui_language_is_english();

}  // namespace tavrin
