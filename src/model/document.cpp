#include "model/document.h"

#include <algorithm>

namespace tavrin {

Page Document::fresh_page(Background background) {
  Page p;
  p.id = next_page_id;
  next_page_id = id_after(next_page_id);
  p.size = current < pages.size() ? pages[current].size : kA4PageSize;
  p.loaded = true;
  p.background = background;
  p.made_here = new_made_here_mark();
  return p;
}

Document Document::create() {
  Document doc;
  doc.append_page(Background::Grid5mm);
  return doc;
}

Document Document::from_pages(std::vector<Page> pages, size_t current, uint64_t next_stroke_id,
                              uint64_t next_page_id) {
  Document doc;
  doc.next_stroke_id = next_stroke_id;
  doc.next_page_id = next_page_id;
  for (const Page& p : pages) {
    doc.next_page_id = std::max(doc.next_page_id, id_after(p.id));
    for (const Stroke& s : p.strokes) doc.next_stroke_id = std::max(doc.next_stroke_id, id_after(s.id));
  }
  doc.pages = std::move(pages);
  if (doc.pages.empty()) {
    doc.current = 0;
    doc.append_page(Background::Grid5mm);
  }
  doc.current = current < doc.pages.size() ? current : 0;
  return doc;
}

size_t Document::append_page(Background background) {
  pages.push_back(fresh_page(background));
  return pages.size() - 1;
}

size_t Document::insert_page_after_current(Background background) {
  Page p = fresh_page(background);
  const size_t at = std::min(current + 1, pages.size());
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(p));
  return at;
}

size_t Document::insert_page(size_t index, Page page) {
  next_page_id = std::max(next_page_id, id_after(page.id));
  const size_t at = std::min(index, pages.size());
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(page));
  current = at;
  return at;
}

std::optional<Page> Document::delete_current_page() {
  if (pages.size() <= 1) return std::nullopt;
  Page removed = std::move(pages[current]);
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(current));
  page_map_remove(removed.id);
  current = std::min(current, pages.size() - 1);
  return removed;
}

bool Document::move_page(size_t from, size_t to) {
  if (from >= pages.size() || to >= pages.size() || from == to) return false;
  const uint64_t current_id = pages[current].id;
  ++layout_revision;
  Page moving = std::move(pages[from]);
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(from));
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].id == current_id) {
      current = i;
      break;
    }
  }
  return true;
}

void Document::next_page() {
  if (current + 1 < pages.size()) {
    ++current;
    return;
  }
  // A fresh page takes the current page's size: after the endless page it would be a second
  // endless page, and the notebook would no longer be endless.
  if (shows_endless_page(*this)) return;
  current = append_page(pages[current].background);
}

bool shows_endless_page(const Document& doc) {
  return doc.pages.size() == 1 && doc.pages[0].size == kEndlessPageSize;
}

size_t duplicate_page(Document& doc) {
  const Page& src = doc.pages[doc.current];
  Page copy;
  copy.id = doc.next_page_id;
  doc.next_page_id = id_after(doc.next_page_id);
  copy.made_here = new_made_here_mark();
  copy.size = src.size;
  copy.background = src.background;
  copy.pdf_background = src.pdf_background;
  copy.title = src.title;
  copy.bookmarked = src.bookmarked;
  copy.outline_level = src.outline_level;
  copy.strokes = src.strokes;
  for (Stroke& s : copy.strokes) {
    s.id = doc.next_stroke_id;
    doc.next_stroke_id = id_after(doc.next_stroke_id);
  }
  copy.revision = 0;
  copy.loaded = true;
  copy.read_only = false;
  copy.geometry_dirty = true;
  rebuild_geometry_cache(copy);
  const size_t at = std::min(doc.current + 1, doc.pages.size());
  doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  doc.current = at;
  return at;
}

std::vector<uint64_t> page_id_list(const NotebookManifest& manifest) {
  if (manifest.pages.empty()) return manifest.page_ids;
  std::vector<uint64_t> ids;
  ids.reserve(manifest.pages.size());
  for (const PageMeta& m : manifest.pages) ids.push_back(m.id);
  return ids;
}

Page* find_page(Document& doc, uint64_t page_id) {
  for (Page& p : doc.pages) {
    if (p.id == page_id) return &p;
  }
  return nullptr;
}

const Page* find_page(const Document& doc, uint64_t page_id) { return find_page(const_cast<Document&>(doc), page_id); }

}  // namespace tavrin
