// The XML pull reader over any bytes: it ends (Eof or Error) within one event per input byte
// plus one, never reads outside the input, and an Eof means every start tag was closed.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "import/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  tavrin::XmlReader reader(bytes);
  long depth = 0;
  for (size_t events = 0;; ++events) {
    tavrin::fuzz::require(events <= size + 1, "the reader ends");
    const tavrin::XmlEvent e = reader.next();
    if (e.kind == tavrin::XmlEventKind::Start) ++depth;
    if (e.kind == tavrin::XmlEventKind::End) --depth;
    tavrin::fuzz::require(depth >= 0, "end tags match start tags");
    if (e.kind == tavrin::XmlEventKind::Eof) {
      tavrin::fuzz::require(depth == 0, "the end of input closes every element");
      break;
    }
    if (e.kind == tavrin::XmlEventKind::Error) break;
  }
  return 0;
}
