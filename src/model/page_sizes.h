// The sizes of a notebook's pages, held compactly: runs of consecutive pages of equal size, each
// with the height of the pages above it, so that a notebook of millions of pages of a few sizes
// takes a few records, the top of any page is found by binary search and the page at a height
// likewise. Made once per change of the page list (page_size_runs caches them in the document),
// never per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vocabulary.h"

namespace tavrin {

struct Page;
struct Document;
class PageList;

// `count` pages from index `first` on, each `size`; `top` is the sum of the heights of the
// pages before `first`.
struct PageSizeRun {
  Vec2 size;
  size_t first = 0;
  size_t count = 0;
  double top = 0.0;
  friend bool operator==(const PageSizeRun&, const PageSizeRun&) = default;
};

struct PageSizeRuns {
  std::vector<PageSizeRun> runs;  // in page order, no two neighbours of the same size
  size_t count = 0;               // pages in all runs
  friend bool operator==(const PageSizeRuns&, const PageSizeRuns&) = default;
};

// The runs of these sizes, in order.
PageSizeRuns page_size_runs_of(std::span<const Vec2> sizes);
// The runs of the pages' sizes, in order.
PageSizeRuns page_size_runs_of(std::span<const Page> pages);
PageSizeRuns page_size_runs_of(const PageList& pages);

// The index into `runs` of the run holding page `i` (below `count`).
size_t run_index_of(const PageSizeRuns& r, size_t i);
// The size of page `i` (below `count`).
Vec2 size_of_page(const PageSizeRuns& r, size_t i);
// The sum of the heights of the pages before page `i` (`i` may equal `count`: the total).
double top_of_page(const PageSizeRuns& r, size_t i);
// The number of pages whose top lies at or above height `y` (a page's top counts as above):
// 0 when `y` is above the first page, `count` when it is at or below the last page's top.
size_t pages_with_top_at_most(const PageSizeRuns& r, double y);
// The sum of all heights.
double total_height(const PageSizeRuns& r);

// The document's runs, made again only when its page list changed (a page added, removed,
// moved or replaced, or a size changed; Document::layout_revision counts the latter kinds).
const PageSizeRuns& page_size_runs(const Document& doc);

}  // namespace tavrin
