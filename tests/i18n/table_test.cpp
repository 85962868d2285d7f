// Invariants of the German-English table, checked row by row, and the rows it pins.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "render/gpu_config.h"
#include "i18n/i18n.h"

namespace tavrin {
namespace {

// Placeholders as format_named reads them: from a "{" to the first "}" after it.
std::vector<std::string_view> placeholders(std::string_view s) {
  // The views point into s, so the text must outlive them. They come in text order with repeats
  // kept, which both the row comparison and without_placeholders rely on.
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    const size_t open = s.find('{', pos);
    if (open == std::string_view::npos) return out;
    const size_t close = s.find('}', open + 1);
    // An opening brace that is never closed is plain text, and no later one can be closed either,
    // so the search ends here.
    if (close == std::string_view::npos) return out;
    out.push_back(s.substr(open, close - open + 1));
    pos = close + 1;
  }
}

// Counts without overlap, since each search resumes behind the last hit: "..." is found once in
// four dots. The searched text must not be empty, or the position would never advance.
size_t count(std::string_view s, std::string_view what) {
  size_t n = 0;
  for (size_t pos = s.find(what); pos != std::string_view::npos; pos = s.find(what, pos + what.size())) ++n;
  return n;
}

// The leading symbol of a text (arrows, technical signs, dingbats, emoji, with their variation
// selectors: every code point from U+2190 up) and the blanks after it; empty when the text
// starts with a letter, digit, quote or other punctuation.
std::string_view leading_symbol(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    const size_t len = utf8_decode(s, i, cp);
    // Stops at a byte sequence that does not decode as well as at the first ordinary character.
    // The opening quote „ is U+201E, below the limit, so a key that starts with it has no symbol.
    if (len == 0 || cp < 0x2190) break;
    i += len;
  }
  // Without this exit, a text that merely starts with blanks would report them as its symbol.
  if (i == 0) return {};
  while (i < s.size() && s[i] == ' ') ++i;
  // For "🔍  Indexieren" this is the four bytes of the sign and both blanks, six bytes in all.
  return s.substr(0, i);
}

// Cuts the placeholders out and joins what is left: "{title}_Seite_{number}{suffix}" gives
// "_Seite_". The capitals check needs this, because the lower-case names inside the braces would
// hide a heading in capitals.
std::string without_placeholders(std::string_view s) {
  std::string out;
  size_t pos = 0;
  for (const std::string_view p : placeholders(s)) {
    // Searching from the end of the previous placeholder lets a name that occurs twice be cut at
    // both places.
    const size_t at = s.find(p, pos);
    out += s.substr(pos, at - pos);
    pos = at + p.size();
  }
  out += s.substr(pos);
  return out;
}

bool has_lower(std::string_view s) {
  for (const char c : s)
    if (c >= 'a' && c <= 'z') return true;
  // The German letters take two bytes each in UTF-8, so they are searched as whole strings and not
  // byte by byte. Other accented letters do not count as lower case here.
  return s.find("ä") != std::string_view::npos || s.find("ö") != std::string_view::npos ||
         s.find("ü") != std::string_view::npos || s.find("ß") != std::string_view::npos;
}

// A word in capitals: two capital letters in a row.
bool has_capital_word(std::string_view s) {
  // Written as i + 1 < size because size() - 1 would wrap around for an empty text. Just the ASCII
  // capitals count, so "PDF" qualifies and a single capital does not.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] >= 'A' && s[i] <= 'Z' && s[i + 1] >= 'A' && s[i + 1] <= 'Z') return true;
  return false;
}

// Exact search that does not go through tr, so a test can tell a missing row from a row whose two
// texts are equal; tr gives back the same words for both. The result points at the table's own row
// and is null when none matches.
const TranslationRow* find_row(std::string_view german) {
  for (const TranslationRow& row : translation_table())
    if (row.german == german) return &row;
  return nullptr;
}

// Finds long keys by their beginning, so a test need not repeat the whole message. With several
// matches the first row in table order wins, so the prefix has to be specific enough.
const TranslationRow* find_row_starting(std::string_view prefix) {
  for (const TranslationRow& row : translation_table())
    if (row.german.starts_with(prefix)) return &row;
  return nullptr;
}

TEST(TranslationTable, HasAllRowsWithoutDuplicateKeys) {
  const auto rows = translation_table();
  // Adding or removing a row has to change this number too, which makes a row lost by accident
  // show up.
  EXPECT_EQ(rows.size(), 758u);
  std::set<std::string_view> seen;
  for (const TranslationRow& row : rows) {
    EXPECT_FALSE(row.german.empty());
    EXPECT_FALSE(row.english.empty()) << row.german;
    // The insertion reports false when the key is already in the set. A second row with the same
    // key could not be told apart by a lookup.
    EXPECT_TRUE(seen.insert(row.german).second) << "duplicate key: " << row.german;
  }
}

// Compares properties that hold for each translation, whatever its wording, so a new row is
// checked without being listed here. The trace names the German key when one of the checks fails.
TEST(TranslationTable, EveryRowKeepsTheShapeOfItsKey) {
  for (const TranslationRow& row : translation_table()) {
    const std::string_view g = row.german;
    const std::string_view e = row.english;
    SCOPED_TRACE(std::string(g));
    EXPECT_TRUE(is_valid_utf8(g));
    EXPECT_TRUE(is_valid_utf8(e));
    // The lists are compared in order: names, number and sequence must agree. Words may move
    // around a placeholder, as in "vor {n} Std." and "{n} h ago", but two placeholders may not
    // swap places.
    EXPECT_EQ(placeholders(e), placeholders(g));
    EXPECT_EQ(count(e, "\n"), count(g, "\n"));
    EXPECT_EQ(g.find_first_of("\\\"\t"), std::string_view::npos);

    const std::string_view symbol = leading_symbol(g);
    // With no symbol in the key the prefix is empty and this passes for any text.
    EXPECT_TRUE(e.starts_with(symbol)) << e;
    if (!symbol.empty()) {
      // Guards the index in the next check. Being an ASSERT, it ends the whole test at this row
      // instead of going on to the following ones.
      ASSERT_GT(e.size(), symbol.size()) << e;
      // The prefix check alone would accept extra blanks: for a key with two blanks after its
      // sign, a translation with three still starts with the same bytes.
      EXPECT_NE(e[symbol.size()], ' ') << "more blanks after the symbol than the key has: " << e;
    }
    // Such keys are appended directly to another message, so a translation that lost its comma and
    // blank would run into the words before it.
    if (g.starts_with(", ")) {
      EXPECT_TRUE(e.starts_with(", ")) << e;
    }

    // German quotation marks „…“ become “…”; the ellipsis character and three dots stay as they are.
    EXPECT_EQ(count(e, "„"), 0u) << e;
    // The character “ closes a quotation in German but opens one in English. The English “ is
    // therefore counted against the German „, and the English ” against the German “: „{title}“
    // must give one of each.
    EXPECT_EQ(count(e, "“"), count(g, "„")) << e;
    EXPECT_EQ(count(e, "”"), count(g, "“")) << e;
    EXPECT_EQ(count(e, "…"), count(g, "…")) << e;
    EXPECT_EQ(count(e, "..."), count(g, "...")) << e;

    // German key names become Ctrl, Del, Page Up and Page Down.
    for (const char* german_key : {"Strg", "Entf", "Bild auf", "Bild ab"})
      EXPECT_EQ(e.find(german_key), std::string_view::npos) << e;

    // Headings in capitals stay in capitals.
    const std::string g_text = without_placeholders(g);
    // Both conditions are needed: "PDF-Hintergrund" has a capital word but is no heading, and a
    // key of digits or signs has no lower case but no word either. "DICKEN-PRESETS" meets both, so
    // its translation must stay in capitals.
    if (has_capital_word(g_text) && !has_lower(g_text)) {
      EXPECT_FALSE(has_lower(without_placeholders(e))) << e;
    }

    // American forms.
    for (const char* british : {"colour", "Colour", "grey", "Grey", "centre", "Centre", "recognis"})
      EXPECT_EQ(e.find(british), std::string_view::npos) << e;
  }
}

// Groups the keys by their English text and keeps the groups with more than one key. Two German
// texts that fall together in English can be a mistake in a row, so each such pair has to be
// listed here.
TEST(TranslationTable, ExactlySixEnglishTextsServeTwoKeys) {
  std::map<std::string_view, std::vector<std::string_view>> by_english;
  for (const TranslationRow& row : translation_table()) by_english[row.english].push_back(row.german);
  std::map<std::string_view, std::set<std::string_view>> shared;
  for (const auto& [english, germans] : by_english)
    if (germans.size() > 1) shared[english] = {germans.begin(), germans.end()};
  const std::map<std::string_view, std::set<std::string_view>> want = {
      {"The PDF has no pages", {"Das PDF enthält keine Seiten", "Das PDF hat keine Seiten"}},
      {"I/O error: {e}", {"Ein-/Ausgabefehler: {e}", "I/O-Fehler: {e}"}},
      {"Eraser", {"Radierer", "Radierer (Eraser)"}},
      {"Pen", {"Stift (Pen)", "Stift"}},
      {"Highlighter", {"Textmarker (Highlighter)", "Textmarker"}},
      {"Solid", {"Durchgezogen", "Fläche"}},
  };
  // Comparing the whole map catches a new shared text, a lost one and a third key joining a pair.
  EXPECT_EQ(shared, want);
}

TEST(TranslationTable, LookupGivesEachRowsEnglishAndGermanStaysUnchanged) {
  for (const TranslationRow& row : translation_table()) {
    const std::string_view en = tr(true, row.german);
    EXPECT_EQ(en, row.english);
    // Compares addresses, not characters: an equal copy elsewhere in memory would fail.
    EXPECT_EQ(en.data(), row.english.data()) << "tr must return a view into the table";
    // In German the caller gets back the very view it passed in, so the result lives as long as
    // that argument does.
    EXPECT_EQ(tr(false, row.german).data(), row.german.data());
  }
}

TEST(TranslationTable, PinnedRows) {
  struct Pin {
    const char* german;
    const char* english;
  };
  // Wordings fixed one by one, because the shape rules would accept a different translation. The
  // groups cover cases where a consistent-looking edit would be wrong, such as "Wiederholen",
  // which is "Retry" alone but "Redo" with its shortcut.
  const Pin pins[] = {
      // Tool and shape names without their hint in parentheses.
      {"Auswahl / Lasso (Select)", "Select / Lasso"},
      {"Formen (Shape)", "Shapes"},
      {"Achteck (Oktagon)", "Octagon"},
      {"Fünfeck (Pentagon)", "Pentagon"},
      {"Raute (Rhombus)", "Rhombus"},
      {"Sechseck (Hexagon)", "Hexagon"},
      // Placeholders moved for English word order.
      {"vor {hours} h", "{hours} h ago"},
      {"vor {minutes} min", "{minutes} min ago"},
      {"vor {n} Min.", "{n} min ago"},
      {"vor {n} Std.", "{n} h ago"},
      {"vor {n} Tag(en)", "{n} day(s) ago"},
      {"„{title}“ verschieben nach:", "Move “{title}” to:"},
      {"Zur Seite von {name}", "Go to {name}'s page"},
      {"{title}_Seite_{number}{suffix}", "{title}_page_{number}{suffix}"},
      // Rows naming the program.
      {"tavrin | [{notebook}] {page}{page_title} | [{status}] | {tool} | Hintergrund: {background} | [Ctrl+Z] Undo "
       "[Ctrl+Y] Redo [E] Radierer [Ctrl+E/S] PDF-Export",
       "tavrin | [{notebook}] {page}{page_title} | [{status}] | {tool} | Background: {background} | [Ctrl+Z] Undo "
       "[Ctrl+Y] Redo [E] Eraser [Ctrl+E/S] PDF export"},
      {"tavrin ist auf dem neuesten Stand (v{version}).", "tavrin is up to date (v{version})."},
      {"Der Ordner „tavrin“ auf dem Server fehlt. Zur Sicherheit wird nichts gelöscht – zum erneuten Hochladen die "
       "Verbindung trennen und neu verbinden.",
       "The folder “tavrin” is missing on the server. To be safe, nothing is deleted – to upload again, disconnect "
       "and connect again."},
      // One German word, two English renderings; texts not word for word.
      {"Wiederholen", "Retry"},
      {"Wiederholen (Strg+Y)", "Redo (Ctrl+Y)"},
      {"Standard", "Default"},
      {"Standard-Notizbuch", "Default notebook"},
      {"Stempel", "Stamps"},
      {"Stempel {number}", "Stamp {number}"},
      {"Weitere Funktionen", "More"},
      {"Weitere Funktionen – Update verfügbar", "More – update available"},
      {"Seite nach hinten schieben", "Move page later"},
      {"Seite nach vorne schieben", "Move page earlier"},
      {"🚪 Nicht mehr teilen – aus meiner Liste entfernen", "🚪 Leave – remove it from my list"},
      {"🚀 AppImage aktualisieren", "🚀 Update AppImage"},
      {"🔍  Indexieren", "🔍  Index now"},
      {"⬇  Sprachpaket erneut laden", "⬇  Retry language pack download"},
      {"DICKEN-PRESETS", "WIDTH PRESETS"},
      {"Alle Striche radieren", "Erase whole strokes"},
      // Key names.
      {"1 Objekt | [R] Drehen [Entf] Löschen", "1 object | [R] Rotate [Del] Delete"},
      {"{count} Objekte | [R] Drehen [Entf] Löschen", "{count} objects | [R] Rotate [Del] Delete"},
      {"Nächste Seite (Bild ab)", "Next page (Page Down)"},
      {"Vorherige Seite (Bild auf)", "Previous page (Page Up)"},
      {"Herauszoomen (Strg+-)", "Zoom out (Ctrl+-)"},
      // The blank before a percent sign: kept once, dropped three times.
      {"⏳  Update lädt … {percent} %", "⏳  Downloading update … {percent} %"},
      {"⏳  Sprachpaket lädt … {percent} %", "⏳  Downloading language pack … {percent}%"},
      {"✔  Aktiv (~8 MB, 100 % offline)", "✔  Active (~8 MB, 100% offline)"},
      // Same text in both languages.
      {"NEXTCLOUD", "NEXTCLOUD"},
      {"Name …", "Name …"},
      {"Text (T)", "Text (T)"},
      {"⬇ Downloads", "⬇ Downloads"},
      {"➕ {name}", "➕ {name}"},
      // Look-alike keys, each with its own row.
      {"Speichert …", "Saving …"},
      {"Speichert...", "Saving..."},
      {"Seite {number}", "Page {number}"},
      {"Seite {number} – {title}", "Page {number} – {title}"},
      {"Seite {number} / {count}", "Page {number} / {count}"},
      {"💬  Kommentar", "💬  Comment"},
      {"💬 Kommentar", "💬 Comment"},
      // Fragments appended to another message.
      {", PDF-Hintergrund nicht gefunden: {file}", ", PDF background not found: {file}"},
      {", {count} Elemente übersprungen", ", {count} elements skipped"},
  };
  for (const Pin& pin : pins) {
    // tr returns an unknown key unchanged, so for rows such as "NEXTCLOUD", equal in both
    // languages, the next check would pass even with the row gone.
    ASSERT_NE(find_row(pin.german), nullptr) << pin.german;
    EXPECT_EQ(tr(true, pin.german), pin.english) << pin.german;
  }
}

// The lookup forgives nothing: a blank, a dash, the case of a letter or the kind of dots decides.
// A caller whose text differs from its key in such a detail shows German to an English user.
TEST(TranslationTable, NearMissesStayGerman) {
  for (const char* text : {
           "Speichert",                                       // the word alone has no row
           "Speichert ...",                                   // three dots after a blank
           "Name ...",                                        // three dots for the ellipsis
           "Anmeldung abgelaufen - bitte erneut verbinden",   // hyphen for the en dash
           "💬 Kommentar hinzufügen",                         // one blank after the symbol
           "Abbrechen ",                                      // trailing blank
           "abbrechen",                                       // case
           "Das PDF hat keine Seite",                         // one letter short
       }) {
    // Makes sure that the text comes back for want of a row, and not because a row translates it
    // to itself.
    ASSERT_EQ(find_row(text), nullptr) << text;
    EXPECT_EQ(tr(true, text), text);
  }
}

TEST(TranslationTable, ExportedPageImageNameFollowsTheLanguage) {
  const std::string_view templ = "{title}_Seite_{number}{suffix}";
  const auto name = [&](bool english) {
    // The template is translated first and filled afterwards. The other way round, the filled name
    // would match no key and stay German.
    return format_named(tr(english, templ), {{"title", "Analysis"}, {"number", 3}, {"suffix", "_transparent"}});
  };
  EXPECT_EQ(name(true), "Analysis_page_3_transparent");
  EXPECT_EQ(name(false), "Analysis_Seite_3_transparent");
}

TEST(TranslationTable, CommaFragmentsJoinAfterTheirMessage) {
  const bool en = true;
  // Each part is looked up and filled on its own, so "count" can be 12 in the first and 2 in the
  // last. The fragments bring their own comma and blank, so nothing is put between them.
  const std::string toast =
      format_named(tr(en, "'{title}' importiert ({count} Seiten)"), {{"title", "Skript"}, {"count", 12}}) +
      format_named(tr(en, ", PDF-Hintergrund nicht gefunden: {file}"), {{"file", "a.pdf"}}) +
      format_named(tr(en, ", {count} Elemente übersprungen"), {{"count", 2}});
  EXPECT_EQ(toast, "'Skript' imported (12 pages), PDF background not found: a.pdf, 2 elements skipped");
}

TEST(TranslationTable, GraphicsInterfaceMessageKeepsItsLinesAndCommand) {
  const TranslationRow* row = find_row_starting("Keine nutzbare Grafikschnittstelle gefunden.\n");
  ASSERT_NE(row, nullptr);
  // Four line breaks make five lines; the check of each row's shape holds the English text to the
  // same number.
  EXPECT_EQ(count(row->german, "\n"), 4u);
  // Both languages end in the same example command (the GPU set-up shows exactly this key).
  ASSERT_TRUE(row->german.ends_with("`."));
  // The text ends in a backtick and a full stop, so the closing backtick is at size - 2. Searching
  // backwards from size - 3 skips it and finds the one that opens the command.
  const size_t open = row->german.rfind('`', row->german.size() - 3);
  ASSERT_NE(open, std::string_view::npos);
  const std::string_view command = row->german.substr(open);
  EXPECT_TRUE(command.ends_with(" tavrin`.")) << command;
  // The command still has its backticks and the full stop here, so the English message must end in
  // exactly the same characters.
  EXPECT_TRUE(row->english.ends_with(command)) << row->english;
  for (const char* kept : {"`ls -l /dev/dri`", "`groups`", "`sudo usermod -aG render,video $USER`", "/dev/dri",
                           "mesa-vulkan-drivers"})
    EXPECT_NE(row->english.find(kept), std::string_view::npos) << kept;
}

TEST(TranslationTable, InsecureProtocolMessageNamesTheSameAddress) {
  const std::string_view prefix = "Unsicheres Protokoll '{scheme}' abgewiesen. Es wird zwingend HTTPS verlangt (z. B. ";
  const TranslationRow* row = find_row_starting(prefix);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->german.ends_with(")."));
  // Cuts out what lies between the prefix and the closing ")."; the 2 is the length of that
  // ending, which the line above has made sure of. The address is thus read from the key and not
  // repeated in the test.
  const std::string_view address = row->german.substr(prefix.size(), row->german.size() - prefix.size() - 2);
  EXPECT_TRUE(address.starts_with("https://")) << address;
  EXPECT_EQ(row->english, "Insecure protocol '{scheme}' rejected. HTTPS is required (e.g. " + std::string(address) + ").");
}

TEST(TranslationTable, ServerFieldHintShowsAnExampleAddress) {
  const TranslationRow* row = find_row_starting("z. B. https://");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->english, "e.g. " + std::string(row->german.substr(6)));
}

}  // namespace
}  // namespace tavrin
