// The manifest reader over any bytes: its three forms agree, and an accepted manifest written
// back reads back and is written again the same.
#include <cstddef>
#include <cstdint>

#include "format/manifest_file.h"
#include "fuzz_check.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<NotebookManifest, JsonError> manifest = manifest_from_json_slice(bytes);
  fuzz::require_text_form_agrees(bytes, manifest, [](std::string_view t) { return manifest_from_json_str(t); });
  fuzz::require_tree_form_agrees(bytes, manifest, [](const JsonValue& v) { return manifest_from_json_value(v); });
  fuzz::require_round_trip(
      manifest, [](const NotebookManifest& m) { return serialize_manifest(m); },
      [](std::string_view b) { return manifest_from_json_slice(b); });
  return 0;
}
