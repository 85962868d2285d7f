/*
 * Compresses page sizes into runs and answers layout questions from them: which run holds a page,
 * where a page starts, how many pages start by a given height. The three page_size_runs_of
 * overloads feed one builder, and the lookups are binary searches over the runs it made. They rely
 * on runs being in page order with the first at page 0 and height 0. page_size_runs keeps the
 * result in the document and rebuilds it when its checks fail.
 */
#include "model/page_sizes.h"

#include <algorithm>
#include <cmath>

#include "model/document.h"

namespace tavrin {

namespace {

bool same_size(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

// top is the height above page i when a run is opened, so it becomes that run's top. Page heights
// 100, 100, 200 at one width give two runs: first 0, count 2, top 0, and first 2, count 1, top
// 200. Sums are in double so that long notebooks do not lose float precision.
template <typename SizeAt>
PageSizeRuns make_runs(size_t n, SizeAt size_at) {
  PageSizeRuns r;
  r.count = n;
  double top = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 s = size_at(i);
    if (r.runs.empty() || !same_size(r.runs.back().size, s)) r.runs.push_back(PageSizeRun{s, i, 0, top});
    ++r.runs.back().count;
    top += static_cast<double>(s.y);
  }
  return r;
}

}  // namespace

PageSizeRuns page_size_runs_of(std::span<const Vec2> sizes) {
  return make_runs(sizes.size(), [&](size_t i) { return sizes[i]; });
}

PageSizeRuns page_size_runs_of(std::span<const Page> pages) {
  return make_runs(pages.size(), [&](size_t i) { return Vec2{pages[i].size[0], pages[i].size[1]}; });
}

// Reads sizes through page_size, so no bodies are made for a long list.
PageSizeRuns page_size_runs_of(const PageList& pages) {
  return make_runs(pages.size(), [&](size_t i) {
    const PageSize s = pages.page_size(i);
    return Vec2{s[0], s[1]};
  });
}

// Finds the first run starting after page i and steps back one. An index past the end yields the
// last run, and empty runs yield 0, so callers check for emptiness before using the result.
size_t run_index_of(const PageSizeRuns& r, size_t i) {
  const auto after = std::upper_bound(r.runs.begin(), r.runs.end(), i,
                                      [](size_t page, const PageSizeRun& run) { return page < run.first; });
  return after == r.runs.begin() ? 0 : static_cast<size_t>(after - r.runs.begin()) - 1;
}

Vec2 size_of_page(const PageSizeRuns& r, size_t i) {
  if (r.runs.empty()) return {0.0f, 0.0f};
  return r.runs[run_index_of(r, i)].size;
}

double top_of_page(const PageSizeRuns& r, size_t i) {
  if (r.runs.empty()) return 0.0;
  if (i >= r.count) return total_height(r);
  const PageSizeRun& run = r.runs[run_index_of(r, i)];
  return run.top + static_cast<double>(i - run.first) * static_cast<double>(run.size.y);
}

double total_height(const PageSizeRuns& r) {
  if (r.runs.empty()) return 0.0;
  const PageSizeRun& last = r.runs.back();
  return last.top + static_cast<double>(last.count) * static_cast<double>(last.size.y);
}

size_t pages_with_top_at_most(const PageSizeRuns& r, double y) {
  // Written as a negated comparison so that NaN also returns 0.
  if (r.runs.empty() || !(y >= 0.0)) return 0;
  // The last run that starts at or above y; within it the pages are of one height.
  const auto after = std::upper_bound(r.runs.begin(), r.runs.end(), y,
                                      [](double h, const PageSizeRun& run) { return h < run.top; });
  // Stepping back is valid because the first run's top is 0 and y is at least 0, so the search
  // never stops at the beginning.
  const PageSizeRun& run = *(after - 1);
  const double h = static_cast<double>(run.size.y);
  size_t within = run.count;
  if (h > 0.0) {
    // With heights 100, 100, 200, y = 99 gives k = 0 and one page, y = 100 gives k = 1 and two.
    // Comparing as double before the cast keeps a huge y from overflowing size_t. In a run of zero
    // height all tops coincide, so the whole run counts.
    const double k = std::floor((y - run.top) / h);
    within = k >= static_cast<double>(run.count - 1) ? run.count : static_cast<size_t>(k) + 1;
  }
  return run.first + within;
}

const PageSizeRuns& page_size_runs(const Document& doc) {
  Document::SizeRunsCache& c = doc.size_runs_cache;
  const size_t n = doc.pages.size();
  // The key, and the pages a change is most likely to touch unnoticed by it: the current one
  // (loaded in place, converted to the endless page) and both ends.
  bool valid = c.valid && c.revision == doc.layout_revision && c.pages == doc.pages.identity() && c.runs.count == n;
  // An index past the end agrees, which covers an empty list and a current page out of range.
  const auto agrees = [&](size_t i) {
    return i >= n || same_size(size_of_page(c.runs, i), Vec2{doc.pages.page_size(i)[0], doc.pages.page_size(i)[1]});
  };
  // Sampled only once the key matches, so c.runs has n pages. A size change on any other page must
  // raise layout_revision to be noticed.
  if (valid) valid = agrees(doc.current) && agrees(0) && (n == 0 || agrees(n - 1));
  if (!valid) {
    c.runs = page_size_runs_of(doc.pages);
    c.revision = doc.layout_revision;
    c.pages = doc.pages.identity();
    c.valid = true;
  }
  return c.runs;
}

}  // namespace tavrin
