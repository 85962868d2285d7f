// The PDF file as it is written: objects go out one after the other to a file descriptor (or
// into memory), each number's byte offset is noted, and `finish_pdf` closes the file with its
// cross-reference stream, which carries the trailer. Nothing of a written object stays in memory, so a long
// document costs no more memory than its biggest page. Numbers are reserved before the object
// is written, so pages can name fonts and their parent that are only written at the end.
// One thread per writer; no other state.
#pragma once

#include <cstdint>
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
};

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

// zlib levels: the best for fonts and the document's own streams; the fastest for the pages'
// content and pictures, the bulk of a notebook, which the best level takes many times as long
// to make barely smaller.
inline constexpr int kBestDeflateLevel = 9;
inline constexpr int kPageDeflateLevel = 1;

// A stream's dictionary entries (without "Filter" and "Length") and its data, deflated when
// that saves more than 19 bytes. Packing needs no file, so it can run on another thread.
struct PackedStream {
  std::string dict;
  std::string data;
  bool deflated = false;
};
PackedStream pack_stream(std::string dict_entries, std::string data, bool deflate, int level);
void write_packed_stream(PdfFile& file, uint32_t number, const PackedStream& stream);

// The cross-reference stream with the catalog and the info dictionary; flushes. An
// object reserved but never written is an error (the file would not be valid).
Status<std::string> finish_pdf(PdfFile& file, uint32_t catalog, uint32_t info);

// zlib deflate of the data at the given level (1 fast … 9 small).
std::string deflate_bytes(std::string_view data, int level);

// A PDF string: the bytes themselves when every byte is below 0x80, else the text as UTF-16BE
// after a byte order mark; written as a literal string with parentheses and backslashes escaped.
std::string pdf_text_string(std::string_view utf8);

// A number for content streams: fixed point, at most `decimals` decimals, no trailing zeros.
void append_number(std::string& out, float v, int decimals = 2);

}  // namespace tavrin
