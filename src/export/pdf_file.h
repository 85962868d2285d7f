// The PDF file as it is written: objects go out in ascending number to a file descriptor (or
// into memory), each number's byte offset is noted, and `finish_pdf` closes the file with its
// cross-reference stream, which carries the trailer. Nothing of a written object stays in memory.
// Streams made before the objects that precede them in the file are known can be set aside in
// a spill (a nameless file beside the target, or memory) and copied in when their turn comes, so
// a long document costs no more memory than its biggest page. One thread per writer; no other
// state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

struct PdfFile {
  int fd = -1;                    // -1: everything stays in `buffer`
  std::string buffer;             // bytes not yet written to fd (all bytes when fd is -1)
  uint64_t flushed = 0;           // bytes already written to fd
  std::vector<uint64_t> offsets;  // index n-1: the offset of object n (0 while unwritten)
  std::string error;              // the first write failure; later writes are dropped
  std::filesystem::path spill_dir;  // where a spill of this file goes (empty: the temporary folder)
};

// A number left without an object on purpose: a free entry of the cross-reference stream.
inline constexpr uint64_t kFreeObject = ~0ull;
void free_object(PdfFile& file, uint32_t number);

// Starts the file: header and the binary comment line.
void begin_pdf(PdfFile& file);

// A new object number (from 1).
uint32_t reserve_object(PdfFile& file);

// Writes "n 0 obj\n<body>\nendobj\n".
void write_object(PdfFile& file, uint32_t number, std::string_view body);

// Writes a stream object: `dict_entries` are the dictionary's entries without "Length";
// `deflate` compresses the data (FlateDecode, best level) when that makes it shorter.
void write_stream(PdfFile& file, uint32_t number, std::string_view dict_entries, std::string_view data,
                  bool deflate);

// Every stream of the file is deflated with zlib's best level.
inline constexpr int kDeflateLevel = 9;

// A stream's dictionary entries (without "Filter" and "Length") and its data, deflated when
// that saves more than 19 bytes. Packing needs no file, so it can run on another thread.
struct PackedStream {
  std::string dict;
  std::string data;
  bool deflated = false;
};
PackedStream pack_stream(std::string dict_entries, std::string data, bool deflate);
void write_packed_stream(PdfFile& file, uint32_t number, const PackedStream& stream);

// Streams set aside: the object's text after its "n 0 obj" line.
struct PdfSpill {
  int fd = -1;          // -1: the bytes stay in `memory`
  std::string memory;
  uint64_t size = 0;
  std::string error;    // the first failure; later bytes are dropped
  PdfSpill() = default;
  PdfSpill(const PdfSpill&) = delete;
  PdfSpill& operator=(const PdfSpill&) = delete;
  ~PdfSpill();
};
// A spill for `file`: a nameless file in its spill folder when it writes to a descriptor,
// memory when it stays in memory.
void open_spill(PdfSpill& spill, const PdfFile& file);
struct SpillSpan {
  uint64_t at = 0;
  uint64_t size = 0;
};
SpillSpan spill_stream(PdfSpill& spill, const PackedStream& stream);
// Writes object `number` with the spilled text.
void write_spilled(PdfFile& file, uint32_t number, PdfSpill& spill, SpillSpan span);

// The cross-reference stream with the catalog and the info dictionary; flushes. An
// object reserved but neither written nor freed is an error (the file would not be valid).
Status<std::string> finish_pdf(PdfFile& file, uint32_t catalog, uint32_t info);

// zlib deflate of the data at the given level (1 fast … 9 small).
std::string deflate_bytes(std::string_view data, int level);

// A PDF string: the bytes themselves when every byte is below 0x80, else the text as UTF-16BE
// after a byte order mark; written as a literal string with parentheses and backslashes escaped.
std::string pdf_text_string(std::string_view utf8);

// A number for content streams: fixed point, at most `decimals` decimals, no trailing zeros.
void append_number(std::string& out, float v, int decimals = 2);

}  // namespace tavrin
