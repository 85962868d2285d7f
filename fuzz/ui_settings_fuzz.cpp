// The ui.json reader over any text: the whole-text read and the tree read agree; the lenient
// read that start-up uses takes anything and gives a normalised record; and after one write
// and read, writing and reading again gives the same record. (Not after the first: a float
// out of f32 range reads as an infinity, normalising leaves the eraser radius alone, and the
// writer gives a non-finite float as null, which reads back as the default.)
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_check.h"
#include "settings/ui_settings.h"

using namespace tavrin;

namespace {

// The reading lines go nowhere: every input would print some.
std::FILE* quiet() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

UiSettings write_and_read(const UiSettings& settings) {
  const Result<std::string, StorageError> written = ui_settings_json(settings);
  fuzz::require(written.ok(), "settings read from UTF-8 can be written");
  return read_ui_settings_text(*written, "ui.json", quiet());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  // Start-up never gives the readers a file that is not UTF-8.
  if (!is_valid_utf8(text)) return 0;

  const Result<UiSettings, JsonError> whole = parse_ui_settings(text);
  fuzz::require_tree_form_agrees(text, whole, [](const JsonValue& v) { return ui_settings_from_value(v); });

  const UiSettings settings = read_ui_settings_text(text, "ui.json", quiet());
  UiSettings again = settings;
  normalize_ui_settings(again);
  fuzz::require(again == settings, "normalising a normalised record changes nothing");

  const UiSettings saved_once = write_and_read(settings);
  fuzz::require(write_and_read(saved_once) == saved_once, "written settings read back the same");
  return 0;
}
