// The notebook's pages in order, held compactly: each page is a small slot of the fields the
// manifest lists for it (id, size, background, bookmark, outline level, title), and only a page
// that is in memory beyond that (read from its file, made here, or asked for as a whole Page)
// has a separately allocated Page, its body. A notebook of millions of listed pages so costs
// about the slots, not a Page each.
//
// Element access (operator[], at, front, back, the iterators) hands out the whole Page and
// makes its body first when it has none, from the slot's fields: code that walks every page
// for a slot field uses the slot readers (id, page_size, loaded, ...) instead, which never make
// one. Once a page has a body, the body holds its fields and the slot's copy is not read.
// A body stays where it is when pages are added, moved or removed: a reference to a Page stays
// valid until that page itself is removed or the list is cleared.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/page.h"

namespace tavrin {

class PageList;

template <bool Const>
class PageListIterator {
  using List = std::conditional_t<Const, const PageList, PageList>;

 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Page;
  using difference_type = std::ptrdiff_t;
  using reference = std::conditional_t<Const, const Page&, Page&>;
  using pointer = std::conditional_t<Const, const Page*, Page*>;

  PageListIterator() = default;
  PageListIterator(List* list, difference_type index) : list_(list), index_(index) {}
  // A mutable iterator passes for a const one.
  template <bool C = Const, typename = std::enable_if_t<C>>
  PageListIterator(const PageListIterator<false>& other) : list_(other.list()), index_(other.index()) {}

  reference operator*() const;
  pointer operator->() const { return &**this; }
  reference operator[](difference_type n) const { return *(*this + n); }

  PageListIterator& operator++() { ++index_; return *this; }
  PageListIterator operator++(int) { PageListIterator t = *this; ++index_; return t; }
  PageListIterator& operator--() { --index_; return *this; }
  PageListIterator operator--(int) { PageListIterator t = *this; --index_; return t; }
  PageListIterator& operator+=(difference_type n) { index_ += n; return *this; }
  PageListIterator& operator-=(difference_type n) { index_ -= n; return *this; }
  friend PageListIterator operator+(PageListIterator it, difference_type n) { return it += n; }
  friend PageListIterator operator+(difference_type n, PageListIterator it) { return it += n; }
  friend PageListIterator operator-(PageListIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const PageListIterator& a, const PageListIterator& b) { return a.index_ - b.index_; }
  friend bool operator==(const PageListIterator& a, const PageListIterator& b) { return a.index_ == b.index_; }
  friend auto operator<=>(const PageListIterator& a, const PageListIterator& b) { return a.index_ <=> b.index_; }

  List* list() const { return list_; }
  difference_type index() const { return index_; }

 private:
  List* list_ = nullptr;
  difference_type index_ = 0;
};

class PageList {
 public:
  using value_type = Page;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Page&;
  using const_reference = const Page&;
  using iterator = PageListIterator<false>;
  using const_iterator = PageListIterator<true>;

  // What a page without a body holds. Its defaults are a default Page's.
  struct Slot {
    uint64_t id = 0;
    PageSize size = kA4PageSize;
    uint32_t title = kNoTitle;  // index into the title table
    Background background = Background::Blank;
    uint8_t outline_level = 0;
    bool bookmarked = false;
    bool read_only = false;
    mutable std::unique_ptr<Page> body;
  };
  static constexpr uint32_t kNoTitle = UINT32_MAX;

  PageList() = default;
  explicit PageList(std::vector<Page> pages);
  PageList(const PageList& other);
  PageList& operator=(const PageList& other);
  PageList(PageList&& other) noexcept;
  PageList& operator=(PageList&& other) noexcept;
  PageList& operator=(std::vector<Page> pages);

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void reserve(size_t n) { slots_.reserve(n); }
  void clear();
  // New pages past the end are default pages without a body.
  void resize(size_t n);

  // The whole page, its body made when it has none.
  Page& operator[](size_t i) { return body_of(i); }
  const Page& operator[](size_t i) const { return body_of(i); }
  // As operator[]; throws std::out_of_range past the end, as a vector's at.
  Page& at(size_t i);
  const Page& at(size_t i) const;
  Page& front() { return body_of(0); }
  const Page& front() const { return body_of(0); }
  Page& back() { return body_of(slots_.size() - 1); }
  const Page& back() const { return body_of(slots_.size() - 1); }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, static_cast<difference_type>(slots_.size())}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, static_cast<difference_type>(slots_.size())}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator<iterator>(end()); }
  std::reverse_iterator<iterator> rend() { return std::reverse_iterator<iterator>(begin()); }

  void push_back(Page page);
  Page& emplace_back() { push_back(Page{}); return *slots_.back().body; }
  iterator insert(const_iterator pos, Page page);
  // Inserts the pages of [first, last) before `pos`, in order.
  template <typename It>
  iterator insert(const_iterator pos, It first, It last) {
    std::vector<Slot> added;
    for (; first != last; ++first) added.push_back(slot_of(Page(*first)));
    reshaped();
    slots_.insert(slots_.begin() + pos.index(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    return {this, pos.index()};
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last);
  // Moves page `from` to index `to` (both below size()), the pages between shifting by one.
  void move(size_t from, size_t to);

  // Appends a page without a body: one the manifest lists and that is not in memory.
  void push_placeholder(uint64_t id, PageSize size, Background background, const std::optional<std::string>& title,
                        bool bookmarked, uint8_t outline_level);

  // The fields of page `i`, from its body when it has one, else from its slot; none makes a body.
  uint64_t id(size_t i) const;
  PageSize page_size(size_t i) const;
  Background background(size_t i) const;
  bool bookmarked(size_t i) const;
  uint8_t outline_level(size_t i) const;
  bool read_only(size_t i) const;
  bool loaded(size_t i) const;  // false for a page without a body
  const std::string* title(size_t i) const;  // null when it has none

  // Page `i` when it has a body (anything more than its slot is in memory), else null.
  Page* body_if_any(size_t i) { return slots_[i].body.get(); }
  const Page* body_if_any(size_t i) const { return slots_[i].body.get(); }
  // How many pages have a body.
  size_t body_count() const;
  // Every page read-only, without making a body for any.
  void mark_all_read_only();

  // Changes at every change made through the list's own methods (pages added, removed, moved,
  // replaced, the list cleared or resized), not at a change inside a page's body; no two lists
  // share a value, except a list and the one it was moved from.
  uint64_t shape_revision() const { return shape_revision_; }
  // The indices of the pages that have a body, in no particular order.
  const std::vector<size_t>& body_indices() const;

  // Changes with the storage of the slots (a copy, a move elsewhere, a growth): for caches
  // that hold something made from the list.
  const void* identity() const { return slots_.data(); }

 private:
  Page& body_of(size_t i) const;
  static Slot slot_of(Page page);

  void reshaped();

  std::vector<Slot> slots_;
  std::vector<std::string> titles_;  // the placeholders' titles, by Slot::title
  uint64_t shape_revision_ = next_revision();
  mutable std::vector<size_t> bodies_;  // body_indices, while bodies_known_
  mutable bool bodies_known_ = false;

 public:
  // A value never handed out before (for shape revisions and list marks).
  static uint64_t next_revision();
};

template <bool Const>
typename PageListIterator<Const>::reference PageListIterator<Const>::operator*() const {
  return (*list_)[static_cast<size_t>(index_)];
}

}  // namespace tavrin
