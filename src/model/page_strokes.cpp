/*
 * Edits a page's strokes and records each edit in its history, finding strokes by id through one
 * matching rule. match_strokes pairs a list with the page, and the remove and replace helpers act
 * on those pairs. The functions taking a Page push an undo entry, change the strokes and mark the
 * geometry dirty, so that the render cache is rebuilt. Those that find nothing to do return before
 * touching either.
 */
#include "model/page_strokes.h"

#include <unordered_map>

namespace tavrin {

std::vector<std::optional<size_t>> match_strokes(std::span<const Stroke> strokes,
                                                 std::span<const Stroke> list) {
  std::vector<std::optional<size_t>> out(list.size());
  if (list.empty()) return out;
  // Rank of each list stroke among the list strokes of its id, and how many there are.
  struct Group {
    size_t wanted = 0;
    std::vector<size_t> on_page;  // indices of page strokes with the id, ascending
  };
  std::unordered_map<uint64_t, Group> groups;
  groups.reserve(list.size());
  std::vector<size_t> rank(list.size());
  // The count so far serves as the stroke's rank, and after the loop as the group's total.
  for (size_t i = 0; i < list.size(); ++i) rank[i] = groups[list[i].id].wanted++;
  for (size_t j = 0; j < strokes.size(); ++j) {
    auto it = groups.find(strokes[j].id);
    if (it != groups.end()) it->second.on_page.push_back(j);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const Group& g = groups[list[i].id];
    const size_t take = g.wanted < g.on_page.size() ? g.wanted : g.on_page.size();
    // Lines the list up with the tail of the page's strokes. If two list strokes have id 7 and the
    // page has that id at 1, 4 and 6, take is 2 and they get 4 and 6. If the list has more than
    // the page, the first ones match and the rest get none. No two list strokes share a match.
    if (rank[i] < take) out[i] = g.on_page[g.on_page.size() - take + rank[i]];
  }
  return out;
}

std::optional<size_t> find_stroke(std::span<const Stroke> strokes, uint64_t id) {
  for (size_t j = strokes.size(); j-- > 0;) {
    if (strokes[j].id == id) return j;
  }
  return std::nullopt;
}

void remove_matching_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> list) {
  const auto matches = match_strokes(strokes, list);
  // Matches come in list order, not page order, so they are marked first and removed in a single
  // pass that keeps the indices valid.
  std::vector<bool> drop(strokes.size(), false);
  bool any = false;
  for (const auto& m : matches) {
    if (m) {
      drop[*m] = true;
      any = true;
    }
  }
  if (!any) return;
  size_t w = 0;
  for (size_t r = 0; r < strokes.size(); ++r) {
    if (drop[r]) continue;
    // Skips moving a stroke onto itself while nothing has been dropped yet.
    if (w != r) strokes[w] = std::move(strokes[r]);
    ++w;
  }
  strokes.resize(w);
}

void replace_matching_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> list) {
  // All matches are found before the first write, so a replacement cannot affect how later ones
  // are matched.
  const auto matches = match_strokes(strokes, list);
  for (size_t i = 0; i < list.size(); ++i) {
    if (matches[i]) strokes[*matches[i]] = list[i];
  }
}

void add_stroke(Page& page, Stroke stroke) {
  // The history takes a copy first, because the next line moves the stroke away.
  page.history.push(HistoryEntry::StrokeAdded{stroke});
  page.strokes.push_back(std::move(stroke));
  page.geometry_dirty = true;
}

void add_strokes(Page& page, std::vector<Stroke> strokes) {
  if (strokes.empty()) return;
  page.history.push(HistoryEntry::StrokesAdded{strokes});
  for (Stroke& s : strokes) page.strokes.push_back(std::move(s));
  page.geometry_dirty = true;
}

void update_stroke(Page& page, uint64_t id, Stroke stroke) {
  const auto at = find_stroke(page.strokes, id);
  if (!at) return;
  // Must come before the overwrite, as the entry needs the old stroke for undo.
  page.history.push(HistoryEntry::StrokeChanged{page.strokes[*at], stroke});
  page.strokes[*at] = std::move(stroke);
  page.geometry_dirty = true;
}

void replace_strokes(Page& page, std::vector<Stroke> before, std::vector<Stroke> after) {
  if (before.empty() || after.empty()) return;
  // The page is changed first, since the lists are then moved into the entry. The before list is
  // recorded as the caller gave it, not read from the page.
  replace_matching_strokes(page.strokes, after);
  page.history.push(HistoryEntry::StrokesReplaced{std::move(before), std::move(after)});
  page.geometry_dirty = true;
}

}  // namespace tavrin
