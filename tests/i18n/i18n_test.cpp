/*
 * Pins the three steps that bring a message into the user's language: choosing it from the
 * environment, looking up a German text, and filling its named placeholders. The German text is
 * itself the key, so it is also the result when German is chosen or no row matches. The language
 * test changes the environment of the whole process and puts it back at its end.
 */
#include "i18n/i18n.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Tr, GermanReturnsTextUnchangedEnglishLooksUpExactKeys) {
  const char* key = "Seite {id} nicht gefunden";
  EXPECT_EQ(tr(false, key), key);
  EXPECT_EQ(tr(true, key), "Page {id} not found");
  EXPECT_EQ(tr(true, "Seite {id} nicht gefunden "), "Seite {id} nicht gefunden ");  // full match only
  EXPECT_EQ(tr(true, "Kein Eintrag"), "Kein Eintrag");
}

TEST(FormatNamed, Table) {
  struct Case {
    const char* templ;
    std::vector<NamedArg> args;
    const char* want;
  };
  // A name runs to the first "}", so "{a{b}" asks for "a{b", while "{{a}}" asks for "{a", finds
  // none and stays. An inserted value is not scanned again: "{name}" becomes "{count}", not 5.
  const Case cases[] = {
      {"Seite {number} / {count}", {{"number", 3}}, "Seite 3 / {count}"},
      {"{title}_Seite_{number}{suffix}", {{"title", "T"}, {"number", 2}, {"suffix", ".png"}}, "T_Seite_2.png"},
      {"offen {x", {{"x", 1}}, "offen {x"},
      {"leer {}", {{"x", 1}}, "leer {}"},
      {"leer {}", {{"", "E"}}, "leer E"},
      {"{a} {a}", {{"a", "first"}, {"a", "second"}}, "first first"},
      {"{name}", {{"name", "{count}"}, {"count", 5}}, "{count}"},
      {"{{a}}", {{"a", 1}}, "{{a}}"},
      {"{a{b}", {{"a{b", "X"}}, "X"},
      {"{f} {g} {h}", {{"f", 0.5f}, {"g", 3.0f}, {"h", -7}}, "0.5 3 -7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_named(c.templ, c.args), c.want) << c.templ;
  }
}

TEST(UiLanguage, EnvironmentTable) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* language;
    bool english;
  };
  // Null means unset. C and POSIX in LC_ALL leave the choice to the later variables, but a
  // lower-case "c" does not.
  const Case cases[] = {
      {"C", nullptr, "de_DE.UTF-8", nullptr, false},
      {"POSIX", nullptr, "C.UTF-8", "de", false},
      {nullptr, nullptr, "  DE_at  ", nullptr, false},
      {nullptr, nullptr, "German", nullptr, true},
      {nullptr, nullptr, nullptr, "en:de", true},
      {nullptr, nullptr, nullptr, nullptr, true},
      {"c", nullptr, "de_DE", nullptr, true},
      {"d", nullptr, nullptr, nullptr, true},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  // Unset is kept apart from empty, so that the last loop can restore either.
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_messages, c.lang, c.language};
    for (int i = 0; i < 4; ++i) {
      if (values[i]) ::setenv(names[i], values[i], 1);
      else ::unsetenv(names[i]);
    }
    EXPECT_EQ(ui_language_is_english(), c.english)
        << (c.lc_all ? c.lc_all : "-") << "/" << (c.lang ? c.lang : "-") << "/" << (c.language ? c.language : "-");
  }
  for (int i = 0; i < 4; ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace tavrin
