/*
 * Lays the pages out as a grid of clickable tiles and paints each visible one from shapes computed
 * in the same frame. `tile_grid` picks the entries and owns two buffers that pass through all
 * tiles: the shapes, overwritten by each visible tile, and the list of missing PDF pictures, which
 * is sent as one action after the loop. Within a tile the click area comes first, since its
 * rectangle and visibility steer the painting. The initial badge is also used by the page
 * scrollbar.
 */
#include "ui/page_tiles.h"

#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "interface/tile_view.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kPlaceholderFill = rgb8(236, 238, 243);
constexpr Rgba8 kPlaceholderOutline = rgb8(150, 150, 150);
constexpr Rgba8 kPictureFill = rgb8(168, 182, 200);
constexpr Rgba8 kAccent = rgb8(90, 150, 255);
constexpr Rgba8 kHoverBorder = premul8(200, 200, 200, 200);
constexpr Rgba8 kBorder = premul8(60, 60, 60, 60);
constexpr Rgba8 kUnloadedMark = rgb8(140, 140, 140);
constexpr Rgba8 kBookmarkStar = rgb8(255, 200, 60);
constexpr Rgba8 kNumber = rgb8(180, 180, 180);
constexpr Rgba8 kHint = rgb8(150, 150, 150);
constexpr float kCornerRadius = 3.0f;
// One gap fewer than there are columns: four tiles have three gaps between them.
constexpr float kGridWidth = kTileColumns * kTileWidth + (kTileColumns - 1) * kTileSpacing;

ImVec2 im(TilePoint p) { return ImVec2(p.x, p.y); }

// Paints from back to front: paper, PDF page, pictures, text bars, ink. A later layer covers an
// earlier one, so the order matters.
void paint_thumbnail(ImDrawList& dl, const ThumbnailShapes& t) {
  dl.AddRectFilled(im(t.page_min), im(t.page_max), im_colour(t.paper), kCornerRadius);
  if (t.pdf) {
    const auto& c = t.pdf->corners;
    if (t.pdf->state == PdfThumbnailState::Ready) {
      // The image is drawn upright between two opposite corners; the placeholder below uses all
      // four and so follows a rotated quad.
      dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.pdf->texture)), im(c[0]), im(c[2]));
    } else {
      dl.AddQuadFilled(im(c[0]), im(c[1]), im(c[2]), im(c[3]), im_colour(kPlaceholderFill));
      dl.AddQuad(im(c[0]), im(c[1]), im(c[2]), im(c[3]), im_colour(kPlaceholderOutline), 0.8f);
    }
  }
  for (const auto& q : t.pictures) dl.AddQuadFilled(im(q[0]), im(q[1]), im(q[2]), im(q[3]), im_colour(kPictureFill));
  for (const ThumbnailBar& b : t.bars) dl.AddLine(im(b.from), im(b.to), im_colour(b.colour), b.thickness);
  std::vector<ImVec2> line;
  // Each stroke is a range in the shared `points` array: `first` 10 with `count` 3 means points
  // 10, 11 and 12. A single point becomes a dot as wide as the stroke, because a polyline needs at
  // least two points to show anything.
  for (const ThumbnailInk& ink : t.ink) {
    const ImU32 colour = im_colour(ink.colour);
    if (ink.count == 1) {
      dl.AddCircleFilled(im(t.points[ink.first]), ink.width / 2.0f, colour);
      continue;
    }
    line.clear();
    for (uint32_t k = 0; k < ink.count; ++k) line.push_back(im(t.points[ink.first + k]));
    dl.AddPolyline(line.data(), static_cast<int>(line.size()), colour, ImDrawFlags_None, ink.width);
  }
}

// Expects shapes already computed for this very page. The marks go over the thumbnail, and the
// star is drawn after the title's corner triangle because both sit at the top right.
void paint_marks(ImDrawList& dl, const ThumbnailShapes& t, const Page& page, size_t index, bool current, bool hovered,
                 ImVec2 tile_min, ImVec2 tile_max) {
  const ImVec2 pmin = im(t.page_min);
  const ImVec2 pmax = im(t.page_max);
  if (!page.loaded) {
    painter_text_centered(dl, sym::kEllipsis, 16.0f, kUnloadedMark, ImVec2((pmin.x + pmax.x) / 2.0f, (pmin.y + pmax.y) / 2.0f));
  }
  if (page.title) {
    dl.AddTriangleFilled(ImVec2(pmax.x - 14.0f, pmin.y), ImVec2(pmax.x, pmin.y), ImVec2(pmax.x, pmin.y + 14.0f),
                         im_colour(kAccent));
  }
  // The current page's border wins over the hover border, so pointing at the current page does not
  // change its frame.
  if (current) {
    dl.AddRect(pmin, pmax, im_colour(kAccent), kCornerRadius, 0, 2.5f);
  } else if (hovered) {
    dl.AddRect(pmin, pmax, im_colour(kHoverBorder), kCornerRadius, 0, 1.5f);
  } else {
    dl.AddRect(pmin, pmax, im_colour(kBorder), kCornerRadius, 0, 1.0f);
  }
  if (page.bookmarked) painter_text_centered(dl, sym::kStar, 13.0f, kBookmarkStar, ImVec2(pmax.x - 9.0f, pmin.y + 9.0f));
  painter_text_centered(dl, std::to_string(index + 1), 13.0f, current ? kWhite : kNumber,
                        ImVec2((tile_min.x + tile_max.x) / 2.0f, tile_max.y - 8.0f));
}

std::string tile_hover(const Page& page, size_t index) {
  const uint64_t number = index + 1;
  if (page.title) return format_named(tr("Seite {number} – {title}"), {{"number", number}, {"title", *page.title}});
  return format_named(tr("Seite {number}"), {{"number", number}});
}

// One tile; a visible one paints its thumbnail and adds the PDF page it lacks to `requests`.
void page_tile(size_t index, const Page& page, float tile_h, const Document& doc, UiState& ui, const ThumbnailLook& look,
               ActionList& actions, const TextLayouter& layouter, ThumbnailShapes& shapes, std::vector<PdfBackground>& requests) {
  // The page index keeps the equally named tile buttons apart.
  ImGui::PushID(static_cast<int>(index));
  const bool clicked = ImGui::InvisibleButton("##tile", ImVec2(kTileWidth, tile_h));
  ImGui::PopID();
  const ImVec2 rmin = ImGui::GetItemRectMin();
  const ImVec2 rmax = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered();
  // Tiles scrolled out of view still take their place in the layout through the button above, but
  // cost no shape computation and request no PDF picture.
  if (ImGui::IsItemVisible()) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    thumbnail_shapes(page, TilePoint{rmin.x, rmin.y}, tile_h, look, layouter, ui.panels.pdf_thumbnails, shapes);
    // Reads the page's PDF background without a check; it relies on PDF shapes being there only
    // for a page that has one.
    if (shapes.pdf && shapes.pdf->state == PdfThumbnailState::Missing) requests.push_back(*page.pdf_background);
    paint_thumbnail(dl, shapes);
    paint_marks(dl, shapes, page, index, index == doc.current, hovered, rmin, rmax);
  }
  if (hovered) hover_text(tile_hover(page, index));
  size_t k = 0;
  for (const Presence& p : ui.overlays.presence_list) {
    if (p.page != page.id) continue;
    // Badges for several people on one page line up leftwards: their centres lie 10, 28 and 46
    // pixels from the tile's right edge.
    draw_initial_badge(*ImGui::GetWindowDrawList(), p.name, ImVec2(rmax.x - 10.0f - 18.0f * k, rmin.y + 10.0f));
    ++k;
  }
  if (clicked) {
    push_action(actions, action::GoToPage{index});
    ui.panels.pages_panel_open = false;
  }
}

}  // namespace

void tile_grid(const Document& doc, UiState& ui, const ThumbnailLook& look, ActionList& actions, const TextLayouter& layouter) {
  const std::vector<size_t> entries = tile_entries(doc, ui.panels.bookmarks_only);
  // Only an empty bookmark filter gets the hint; its text is wrapped to the grid's width.
  if (entries.empty() && ui.panels.bookmarks_only) {
    wrapped_label(tr("Noch keine Lesezeichen gesetzt. Tippe oben auf ☆ oder drücke Strg+D."), kGridWidth, kHint);
    return;
  }
  const float tile_h = tile_height(doc);
  std::vector<PdfBackground> requests;
  ThumbnailShapes shapes;  // reused by the tiles of this frame
  // The same gap both ways; `list_height` in the pages panel counts on it for the rows.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kTileSpacing, kTileSpacing));
  for (size_t p = 0; p < entries.size(); ++p) {
    // Every tile but the first of a row stays on the line: with four columns, entries 0, 4 and 8
    // start new rows.
    if (p % kTileColumns != 0) ImGui::SameLine();
    page_tile(entries[p], doc.pages[entries[p]], tile_h, doc, ui, look, actions, layouter, shapes, requests);
  }
  ImGui::PopStyleVar();
  if (!requests.empty()) push_action(actions, action::RequestPdfThumbnails{std::move(requests)});
}

void draw_initial_badge(ImDrawList& dl, std::string_view name, ImVec2 centre) {
  dl.AddCircleFilled(centre, 8.0f, im_colour(badge_colour(name)));
  // A segment count of 0 lets ImGui choose one for the radius.
  dl.AddCircle(centre, 8.0f, im_colour(kWhite), 0, 1.5f);
  const std::string initial = badge_initial(name);
  // A name that yields no initial still gets its coloured disc.
  if (!initial.empty()) painter_text_centered(dl, initial, 10.0f, kWhite, centre);
}

}  // namespace tavrin::ui
