// The recognition worker: the loop of the thread "tavrin-ocr", which takes requests one at a
// time in arrival order, loads the model when a request first needs it, keeps the notebooks'
// ".ocr_cache.json" files current (it is their only writer) and answers over the reply channel.
// It ends when the request channel is disconnected, or earlier when told to stop.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ocr/ocr_messages.h"

namespace tavrin {

// Set by the owner to end the worker after the page in hand, queued requests left undone.
using OcrStopFlag = std::shared_ptr<std::atomic<bool>>;

void ocr_worker_loop(const std::string& model_folder, Receiver<OcrRequest> requests, OcrReplySender replies,
                     OcrStopFlag stop = nullptr);

// Copies of the handwriting strokes among the given ones, in their order.
std::vector<Stroke> handwriting_copies(std::span<const Stroke> strokes);

// The runtime strokes of the handwriting records of a page file, in their order: points,
// box, width and tool as recognition reads them (no render geometry).
std::vector<Stroke> handwriting_from_records(std::span<const StrokeData> records);

}  // namespace tavrin
