#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

// Keeps freed heap memory for reuse instead of handing it back to the system after every
// stroke: ink geometry allocates vertex buffers of a few hundred kilobytes per stroke, and
// mapping and faulting them in anew each time costs more than the geometry itself.
void tune_allocator();

// The kept memory has a price once pages left behind give their content back: their records
// were spread over the whole heap, and what they free stays resident in the middle of it, where
// the allocator never returns it by itself. The heap is trimmed (malloc_trim) when the resident
// memory beyond its live bytes has grown by a step since the last trim.

// The process's resident set and the heap's live bytes, at one moment.
struct HeapFigures {
  uint64_t resident = 0;  // /proc/self/statm
  uint64_t in_use = 0;    // mallinfo2: bytes in use, mmapped blocks included
};

// Growth of the memory resident beyond the live heap that makes a trim worth its time: it walks
// the whole heap, and what it gives back that the next pages reuse is faulted in again (trimmed
// every 64 MiB, paging through full pages took three times as long).
inline constexpr uint64_t kHeapTrimStepBytes = 128ull << 20;

// The growth that makes a trim worth it when the program is idle (the disk watch's tick): no
// page is being read then that would fault the memory in again at once.
inline constexpr uint64_t kIdleHeapTrimStepBytes = 32ull << 20;

// The resident memory beyond the live heap after the last trim, or the least seen since (the
// allocator gives back its top by itself); none before the first look.
struct HeapTrim {
  std::optional<uint64_t> slack;
};

// Resident bytes beyond the live heap (0 when the heap's figures exceed the resident set).
uint64_t heap_slack(const HeapFigures& figures);

// True when the slack grew by `step` beyond the one noted; the first look only notes it.
bool heap_trim_due(const HeapTrim& trim, const HeapFigures& now, uint64_t step = kHeapTrimStepBytes);

// Notes the slack seen now: the least so far, or after a trim the slack it left.
void note_heap_slack(HeapTrim& trim, const HeapFigures& now, bool trimmed);

// The figures of this process now.
HeapFigures read_heap_figures();

// Heap blocks freed at once that are worth handing back to the system right away: a page's
// strokes giving their vertices to the canvas's buffers free megabytes in thousands of blocks,
// which stay resident beside the buffers holding the same vertices. A hundred handwritten
// strokes free less; a dense page (2000 strokes) frees about 120 MB.
inline constexpr uint64_t kFreedBytesWorthATrim = 32ull << 20;

// True when `freed` bytes given back at once make a trim worth its walk over the heap.
bool freed_worth_a_trim(uint64_t freed);

// Hands the heap's free memory back to the system (malloc_trim); says whether any went back.
bool trim_heap();

// Trims the heap when heap_trim_due; says whether it did. Cheap enough for a frame that gave
// pages back, too slow to run on every frame (mallinfo2 walks the free lists).
bool trim_heap_when_due(HeapTrim& trim, uint64_t step = kHeapTrimStepBytes);

}  // namespace tavrin
