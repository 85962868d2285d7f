/*
 * Packs the two built-in font files into PDF streams, each once per process. font_file_stream does
 * the work under the face's once flag and then sets ready, which font_file_stream_ready reads
 * without waiting.
 */
#include "export/font_streams.h"

#include <atomic>
#include <mutex>
#include <string>

#include "media/builtin_faces.h"

namespace tavrin {
namespace {

struct FaceStream {
  std::once_flag once;
  std::atomic<bool> ready{false};
  PackedStream stream;
};

// Never destroyed: an export thread left running at exit may still read it.
FaceStream& face_stream(FontFamily family) {
  static FaceStream* const streams = new FaceStream[2];
  return streams[family == FontFamily::Mono ? 1 : 0];
}

}  // namespace

const PackedStream& font_file_stream(FontFamily family) {
  FaceStream& f = face_stream(family);
  std::call_once(f.once, [&] {
    const std::span<const uint8_t> data = font_for_family(family);
    f.stream = pack_stream("/Length1 " + std::to_string(data.size()),
                           std::string(reinterpret_cast<const char*>(data.data()), data.size()), true);
    // Stored last and with release order: a thread that reads true with acquire also sees the
    // finished stream.
    f.ready.store(true, std::memory_order_release);
  });
  return f.stream;
}

bool font_file_stream_ready(FontFamily family) { return face_stream(family).ready.load(std::memory_order_acquire); }

}  // namespace tavrin
