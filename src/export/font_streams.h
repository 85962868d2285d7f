// The embedded file of a built-in face as its PDF stream ("/Length1" and the whole file,
// deflated at the best level). Every export embeds the same bytes, so each face is packed once
// per process, by whichever thread asks first (others asking meanwhile wait), and kept for the
// life of the process. Any thread.
#pragma once

#include "export/pdf_file.h"
#include "model/page_records.h"

namespace tavrin {

const PackedStream& font_file_stream(FontFamily family);

// Whether the face has been packed already (asking for it then costs nothing).
bool font_file_stream_ready(FontFamily family);

}  // namespace tavrin
