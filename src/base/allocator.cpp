#include "base/allocator.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tavrin {

void tune_allocator() {
  // Blocks below 32 MiB come from the heap, and up to 128 MiB of free heap top stays mapped.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  // One heap for every thread (set before any thread starts). A thread's own arena gives back
  // its free top only beyond the trim threshold, which a 64 MiB arena never reaches, and
  // malloc_trim leaves the top alone: what the page loader and the font build once needed
  // stayed resident (30 to 70 MB).
  mallopt(M_ARENA_MAX, 1);
}

uint64_t heap_slack(const HeapFigures& figures) {
  return figures.resident > figures.in_use ? figures.resident - figures.in_use : 0;
}

bool heap_trim_due(const HeapTrim& trim, const HeapFigures& now, uint64_t step) {
  if (!trim.slack) return false;
  const uint64_t slack = heap_slack(now);
  return slack > *trim.slack && slack - *trim.slack >= step;
}

void note_heap_slack(HeapTrim& trim, const HeapFigures& now, bool trimmed) {
  const uint64_t slack = heap_slack(now);
  trim.slack = trimmed || !trim.slack ? slack : std::min(*trim.slack, slack);
}

HeapFigures read_heap_figures() {
  HeapFigures f;
  if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
    unsigned long long size = 0, resident = 0;
    if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2) {
      f.resident = resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    std::fclose(statm);
  }
  const struct mallinfo2 m = mallinfo2();
  f.in_use = static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
  return f;
}

bool freed_worth_a_trim(uint64_t freed) { return freed >= kFreedBytesWorthATrim; }

bool trim_heap() { return malloc_trim(0) != 0; }

bool trim_heap_when_due(HeapTrim& trim, uint64_t step) {
  const HeapFigures before = read_heap_figures();
  // Without the resident set nothing is known: no trim on a guess.
  if (before.resident == 0) return false;
  const bool due = heap_trim_due(trim, before, step);
  if (due) (void)malloc_trim(0);
  note_heap_slack(trim, due ? read_heap_figures() : before, due);
  return due;
}

}  // namespace tavrin
