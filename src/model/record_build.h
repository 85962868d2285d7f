// Stored records into runtime strokes and pages. Runs on the UI thread and on workers (page
// loading, stamps, recognition, export); keeps no state.
#pragma once

#include "model/text_layout.h"
#include "model/page.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

// The runtime stroke of a stored record: a text box (corrected to its typeset size when it was
// stored before its mathematics was typeset), a picture, or ink and shapes with their outline.
// Text and picture records with fewer than four samples become ink.
Stroke build_stroke(const StrokeData& record, const TextLayouter& text);

// The render vertices of a stroke exactly as loading its stored record builds them (equal to
// build_stroke(stroke_to_record(stroke), ...).vertices): the outline of ink and shapes, none for
// text boxes and pictures. A stroke whose vertices were moved, scaled or recoloured directly gets
// what reopening the saved page would show.
std::vector<Vertex> stroke_render_vertices(const Stroke& stroke);

// The in-memory page of a stored page: strokes built in order, size limited to 100 ... 20000 per
// side (the endless page stays 100000 x 100000), empty history, geometry cache built, loaded.
Page page_from_record(const PageData& record, const TextLayouter& text);

}  // namespace tavrin
