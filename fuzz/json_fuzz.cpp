// The JSON reader and value tree over any bytes: the bytes reader and the text reader agree on
// valid UTF-8, and a parsed tree written compactly parses back to an equal tree that is
// written the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "json/reader.h"
#include "json/value.h"

namespace {

using namespace tavrin;

Result<JsonValue, JsonError> parse_as_text(std::string_view text) {
  json::Reader reader(text, false);
  JsonValue value;
  if (!reader.parse_value(value) || !reader.finish()) return make_error(reader.take_error());
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<JsonValue, JsonError> parsed = parse_json_value(bytes);

  if (is_valid_utf8(bytes)) {
    const Result<JsonValue, JsonError> as_text = parse_as_text(bytes);
    fuzz::require(as_text.ok() == parsed.ok(), "text and bytes parsers agree");
    if (parsed) {
      fuzz::require(json_value_eq(*as_text, *parsed), "text and bytes parsers give equal trees");
    } else {
      fuzz::require(as_text.error().display() == parsed.error().display(), "text and bytes parsers give one error");
    }
  }

  if (!parsed) return 0;
  const std::string written = json_value_to_vec(*parsed);
  const Result<JsonValue, JsonError> again = parse_json_value(written);
  fuzz::require(again.ok(), "written tree parses", written);
  fuzz::require(json_value_eq(*again, *parsed), "written tree parses equal", written);
  fuzz::require(json_value_to_vec(*again) == written, "written tree is written again the same", written);
  return 0;
}
