/*
 * Keeps a notebook's pages as light slots and makes a heap-allocated Page for one only when the
 * whole page is asked for. Element access ends in body_of, which fills a missing body from the
 * slot, while the field readers choose between body and slot and allocate nothing. Methods that
 * change the order or number of pages call reshaped first, which gives the list a new revision and
 * drops the cached body indices. Titles of placeholders sit in a side table that slots refer to by
 * index.
 */
#include "model/page_list.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace tavrin {

PageList::PageList(std::vector<Page> pages) { *this = std::move(pages); }

// Relaxed order is enough, since callers need distinct numbers and no ordering of other memory.
// Counting starts at 1, so 0 is never handed out.
uint64_t PageList::next_revision() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

void PageList::reshaped() {
  shape_revision_ = next_revision();
  bodies_known_ = false;
  bodies_.clear();
}

// The list keeps the revision of the one it was moved from, since the content is the same; the
// source, now empty, takes a fresh one so that a cache keyed on the old value cannot match it.
PageList::PageList(PageList&& other) noexcept
    : slots_(std::move(other.slots_)),
      titles_(std::move(other.titles_)),
      shape_revision_(other.shape_revision_),
      bodies_(std::move(other.bodies_)),
      bodies_known_(other.bodies_known_) {
  other.reshaped();
}

PageList& PageList::operator=(PageList&& other) noexcept {
  if (this != &other) {
    slots_ = std::move(other.slots_);
    titles_ = std::move(other.titles_);
    shape_revision_ = other.shape_revision_;
    bodies_ = std::move(other.bodies_);
    bodies_known_ = other.bodies_known_;
    // Assignment may leave a moved-from vector in an unspecified state, so both are emptied
    // explicitly.
    other.slots_.clear();
    other.titles_.clear();
    other.reshaped();
  }
  return *this;
}

// Built by a full scan once after each reshaping; from then on body_of appends to it, so later
// entries may be out of page order. Making a body while iterating over the returned reference can
// invalidate it.
const std::vector<size_t>& PageList::body_indices() const {
  if (!bodies_known_) {
    bodies_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].body) bodies_.push_back(i);
    }
    bodies_known_ = true;
  }
  return bodies_;
}

// Slots hold a unique_ptr and cannot be copied, so each is rebuilt field by field and its body
// cloned; a new Slot field must be added here too. The copy starts with its own revision and no
// cached indices, from the member initializers.
PageList::PageList(const PageList& other) : titles_(other.titles_) {
  slots_.reserve(other.slots_.size());
  for (const Slot& s : other.slots_) {
    Slot& c = slots_.emplace_back();
    c.id = s.id;
    c.size = s.size;
    c.title = s.title;
    c.background = s.background;
    c.outline_level = s.outline_level;
    c.bookmarked = s.bookmarked;
    c.read_only = s.read_only;
    if (s.body) c.body = std::make_unique<Page>(s.body->clone());
  }
}

PageList& PageList::operator=(const PageList& other) {
  // The copy is complete before it is moved in, so an exception while cloning leaves this list as
  // it was.
  if (this != &other) *this = PageList(other);
  return *this;
}

PageList& PageList::operator=(std::vector<Page> pages) {
  reshaped();
  slots_.clear();
  titles_.clear();
  slots_.reserve(pages.size());
  for (Page& p : pages) slots_.push_back(slot_of(std::move(p)));
  return *this;
}

void PageList::clear() {
  reshaped();
  slots_.clear();
  titles_.clear();
}

// Shrinking destroys the bodies of the pages cut off. Titles stay in the table, which is harmless
// to the remaining indices.
void PageList::resize(size_t n) {
  reshaped();
  slots_.resize(n);
}

Page& PageList::at(size_t i) {
  if (i >= slots_.size()) throw std::out_of_range("PageList::at");
  return body_of(i);
}

const Page& PageList::at(size_t i) const {
  if (i >= slots_.size()) throw std::out_of_range("PageList::at");
  return body_of(i);
}

// Only the id is copied to the slot; the other slot fields keep their defaults because the readers
// go to the body when there is one. The id is read before the page is moved away.
PageList::Slot PageList::slot_of(Page page) {
  Slot s;
  s.id = page.id;
  s.body = std::make_unique<Page>(std::move(page));
  return s;
}

void PageList::push_back(Page page) {
  reshaped();
  slots_.push_back(slot_of(std::move(page)));
}

// Iterators hold an index, not a pointer, so pos is still usable after reshaped and after the
// slots reallocate.
PageList::iterator PageList::insert(const_iterator pos, Page page) {
  reshaped();
  const auto at = slots_.begin() + pos.index();
  slots_.insert(at, slot_of(std::move(page)));
  return {this, pos.index()};
}

PageList::iterator PageList::erase(const_iterator first, const_iterator last) {
  reshaped();
  slots_.erase(slots_.begin() + first.index(), slots_.begin() + last.index());
  return {this, first.index()};
}

// Rotates just the range between the two positions. With A B C D, moving 1 to 3 gives A C D B, and
// moving 3 to 1 gives A D B C. Equal indices change nothing but the revision.
void PageList::move(size_t from, size_t to) {
  reshaped();
  const auto a = slots_.begin() + static_cast<std::ptrdiff_t>(from);
  const auto b = slots_.begin() + static_cast<std::ptrdiff_t>(to);
  if (from < to) {
    std::rotate(a, a + 1, b + 1);
  } else if (to < from) {
    std::rotate(b, a, a + 1);
  }
}

void PageList::push_placeholder(uint64_t id, PageSize size, Background background,
                                const std::optional<std::string>& title, bool bookmarked, uint8_t outline_level) {
  reshaped();
  Slot& s = slots_.emplace_back();
  s.id = id;
  s.size = size;
  s.background = background;
  s.bookmarked = bookmarked;
  s.outline_level = outline_level;
  // The size check keeps an index from ever equalling kNoTitle; past that limit a page is listed
  // without its title. The table only grows until the list is cleared or replaced, so erasing
  // pages never shifts an index.
  if (title && titles_.size() < kNoTitle) {
    s.title = static_cast<uint32_t>(titles_.size());
    titles_.push_back(*title);
  }
}

// Const because the body is a mutable cache of the slot: readers of a const list may trigger it,
// and it writes to shared state when they do. The index is not checked here; at does that. The
// shape revision stays, as the pages themselves are unchanged.
Page& PageList::body_of(size_t i) const {
  const Slot& s = slots_[i];
  if (!s.body) {
    auto p = std::make_unique<Page>();
    p->id = s.id;
    p->size = s.size;
    p->background = s.background;
    p->bookmarked = s.bookmarked;
    p->outline_level = s.outline_level;
    p->read_only = s.read_only;
    if (s.title != kNoTitle) p->title = titles_[s.title];
    s.body = std::move(p);
    // Keeps a list already built by body_indices complete without another scan; when none is
    // built, the next scan finds this body.
    if (bodies_known_) bodies_.push_back(i);
  }
  return *s.body;
}

uint64_t PageList::id(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->id : s.id;
}

PageSize PageList::page_size(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->size : s.size;
}

Background PageList::background(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->background : s.background;
}

bool PageList::bookmarked(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->bookmarked : s.bookmarked;
}

uint8_t PageList::outline_level(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->outline_level : s.outline_level;
}

bool PageList::read_only(size_t i) const {
  const Slot& s = slots_[i];
  return s.body ? s.body->read_only : s.read_only;
}

bool PageList::loaded(size_t i) const {
  const Slot& s = slots_[i];
  return s.body && s.body->loaded;
}

// The pointer borrows from the body or the title table, so it must not be kept across changes to
// the list.
const std::string* PageList::title(size_t i) const {
  const Slot& s = slots_[i];
  if (s.body) return s.body->title ? &*s.body->title : nullptr;
  return s.title != kNoTitle ? &titles_[s.title] : nullptr;
}

size_t PageList::body_count() const {
  size_t n = 0;
  for (const Slot& s : slots_) n += s.body ? 1 : 0;
  return n;
}

// A page without a body gets the flag in its slot, and body_of carries it into a body made later.
void PageList::mark_all_read_only() {
  for (Slot& s : slots_) {
    if (s.body) {
      s.body->read_only = true;
    } else {
      s.read_only = true;
    }
  }
}

}  // namespace tavrin
