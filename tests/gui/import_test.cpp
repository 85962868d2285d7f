// The import as a user reaches it. A Xournal++ file in the Downloads folder is imported through
// the further-functions popover's import entry and a click on it in the file browser: the new
// notebook opens on its first page, and the window shows the ink where a headless rendering of
// the page file the import wrote puts it. A PDF dropped on the window (a real XDND drop, from a
// source window of the test's own) asks what it is for, and "open as a new notebook" makes a
// notebook of its pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "model/record_build.h"
#include "settings/ui_settings.h"
#include "storage/page_load.h"
#include "support/gzip_bytes.h"
#include "support/pdf_fixtures.h"
#include "text/text_layout.h"
// Last: it brings Xlib, whose macros (Status among them) would break the headers above.
#include "gui/import_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;

// Window points of the widgets (1280 × 850 window, tool bar on the left).
constexpr Point kOpenAsNotebook{670, 238};  // in the PDF drop dialog

// The page of a freshly opened notebook below the tab strip, which no panel covers.
struct Region {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
constexpr Region kCanvasRegion{390, 60, 950, 820};

struct Rendered {
  std::string rgb;
  Vec2 origin;  // window pixels of the page's corner
  float zoom = 1.0f;  // window pixels per page unit
};

// A page file of the notebook rendered by the canvas on surfaceless EGL as the program shows a
// freshly opened notebook (default paper, user zoom 1, no scroll) in a window of kWidth × kHeight.
// The page is fitted beside the tool bar, whose room is read off the window: the page is centred
// in what the tool bar leaves, so the room is twice the paper's centre's distance from the
// window's, a whole number of pixels at scale 1. The centre, not one edge: which pixel an edge
// inside a pixel starts on depends on the canvas's sample count (half covered is paper at one
// sample, not yet at four), while the two edges' roundings cancel. RGB rows, or the reason it
// could not be made.
Result<Rendered, std::string> render_page_file(const fs::path& notebook, uint64_t page_id, const std::string& shot) {
  Result<LoadedPageFile, StorageError> loaded = load_page_file(notebook, page_id);
  if (!loaded) return make_error("page file: " + loaded.error().display());
  const BuiltinTextLayouter layouter;
  Page page = page_from_record(loaded->page, layouter);
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) return make_error("no surfaceless EGL: " + instance.error());
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), kWidth, kHeight);
  if (!made) return make_error("no canvas: " + made.error().text);
  gpu::Canvas& canvas = **made;
  const UiSettings defaults;
  gpu::set_paper_colour(canvas, static_cast<uint8_t>(defaults.paper_theme), defaults.adapt_ink_colors);
  const auto pattern = static_cast<uint8_t>(defaults.pattern_color);
  if (pattern != canvas.pattern_colour) {
    canvas.pattern_colour = pattern;
    gpu::update_paper_pattern(canvas);
  }
  canvas.sync_renderer_page(page);
  Viewport& v = canvas.view.viewport;
  v.user_zoom = 1.0f;
  v.scroll = {};
  v.inset_right = 0.0f;
  const uint32_t row = kHeight - 40;
  const std::optional<uint32_t> left = paper_left_edge(shot, row);
  if (!left) return make_error("no paper on the window's lower rows");
  // The paper's last pixel on the row, as light as paper_left_edge takes its first; sought from
  // the window's right, since a toast may cover the row's middle.
  const auto light = [&](uint32_t x) {
    const Rgb p = pixel(shot, kWidth, x, row);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  uint32_t right = kWidth - 1;
  while (right > *left && !light(right)) --right;
  v.inset_left = static_cast<float>(*left + right + 1) - static_cast<float>(kWidth);
  fit_page_to_window(canvas.view);
  gpu::update_camera(canvas);
  if (gpu::render_frame(canvas, nullptr) != gpu::FrameResult::Done) return make_error("the frame was not drawn");
  const std::vector<uint8_t> rgba = gpu::read_pixels(*canvas.gpu.surface);
  if (rgba.size() != size_t{kWidth} * kHeight * 4) return make_error("the read-back has the wrong size");
  Rendered out{std::string(size_t{kWidth} * kHeight * 3, '\0'), v.origin, v.zoom};
  for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
    for (size_t c = 0; c < 3; ++c) out.rgb[i * 3 + c] = static_cast<char>(rgba[i * 4 + c]);
  }
  return out;
}

struct Difference {
  double mean = 0.0;      // per pixel and channel over the region
  double ink_mean = 0.0;  // the same over the pixels the rendering inks
  size_t ink_pixels = 0;
};

// Ink is what is clearly darker or more coloured than the paper and its pattern lines.
bool inked(const Rgb& p) {
  const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
  return lo < 170 || hi - lo > 60;
}

Difference compare(const std::string& shot, const std::string& rendered, Region r) {
  Difference d;
  double all = 0.0, ink = 0.0;
  size_t n = 0;
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    for (uint32_t x = r.x0; x < r.x1; ++x) {
      const Rgb a = pixel(shot, kWidth, x, y), b = pixel(rendered, kWidth, x, y);
      const double e = (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
      all += e;
      ++n;
      if (inked(b)) {
        ink += e;
        ++d.ink_pixels;
      }
    }
  }
  d.mean = all / static_cast<double>(n);
  d.ink_mean = d.ink_pixels ? ink / static_cast<double>(d.ink_pixels) : 0.0;
  return d;
}

// The points of the solid pen strokes of a Xournal++ document, in its points, that its eraser
// strokes leave visible. Dashed and dotted strokes leave gaps, and highlighters are too pale to
// tell from the paper's lines.
std::vector<Vec2> visible_pen_points(const std::string& xml) {
  std::vector<Vec2> pen, eraser;
  float eraser_radius = 0.0f;
  // Scanned by hand, not with std::regex: libstdc++'s regex recurses once per character a
  // repetition takes, which a long stroke turns into a stack overflow under the sanitizers.
  const std::string open = "<stroke ", close = "</stroke>", width = "width=\"";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t attributes_end = xml.find('>', at + open.size());
    if (attributes_end == std::string::npos) break;
    const size_t coords_end = xml.find('<', attributes_end + 1);
    if (coords_end == std::string::npos || xml.compare(coords_end, close.size(), close) != 0) continue;
    const std::string attributes = xml.substr(at + open.size(), attributes_end - at - open.size());
    const bool erases = attributes.find("tool=\"eraser\"") != std::string::npos;
    if (!erases && (attributes.find("tool=\"pen\"") == std::string::npos ||
                    attributes.find("style=") != std::string::npos)) {
      continue;
    }
    if (const size_t w = attributes.find(width); erases && w != std::string::npos) {
      const size_t digits = w + width.size();
      const size_t digits_end = attributes.find_first_not_of("0123456789.", digits);
      if (digits_end != digits) {
        const float stroke_width = std::stof(attributes.substr(digits, digits_end - digits));
        eraser_radius = std::max(eraser_radius, stroke_width / 2.0f + 2.0f);
      }
    }
    std::istringstream coords(xml.substr(attributes_end + 1, coords_end - attributes_end - 1));
    float px = 0, py = 0;
    while (coords >> px >> py) (erases ? eraser : pen).push_back({px, py});
  }
  std::vector<Vec2> out;
  for (const Vec2& p : pen) {
    const bool covered = std::any_of(eraser.begin(), eraser.end(), [&](const Vec2& e) {
      return std::hypot(e.x - p.x, e.y - p.y) < eraser_radius;
    });
    if (!covered) out.push_back(p);
  }
  return out;
}

// The file: URI of an absolute path, as file managers put it in a text/uri-list: every byte
// but the unreserved ones and '/' percent-encoded.
std::string file_uri(const fs::path& path) {
  std::string out = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The Xlib calls of a drag-and-drop source, looked up at run time like the harness's.
struct XdndLib {
  void* lib = nullptr;
  ::Window (*create_simple_window)(Display*, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                   unsigned long) = nullptr;
  int (*destroy_window)(Display*, ::Window) = nullptr;
  int (*set_selection_owner)(Display*, Atom, ::Window, Time) = nullptr;
  int (*change_property)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
  int (*pending)(Display*) = nullptr;
  int (*next_event)(Display*, XEvent*) = nullptr;
  Status (*translate_coordinates)(Display*, ::Window, ::Window, int, int, int*, int*, ::Window*) = nullptr;

  bool load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    create_simple_window = reinterpret_cast<decltype(create_simple_window)>(dlsym(lib, "XCreateSimpleWindow"));
    destroy_window = reinterpret_cast<decltype(destroy_window)>(dlsym(lib, "XDestroyWindow"));
    set_selection_owner = reinterpret_cast<decltype(set_selection_owner)>(dlsym(lib, "XSetSelectionOwner"));
    change_property = reinterpret_cast<decltype(change_property)>(dlsym(lib, "XChangeProperty"));
    pending = reinterpret_cast<decltype(pending)>(dlsym(lib, "XPending"));
    next_event = reinterpret_cast<decltype(next_event)>(dlsym(lib, "XNextEvent"));
    translate_coordinates =
        reinterpret_cast<decltype(translate_coordinates)>(dlsym(lib, "XTranslateCoordinates"));
    return create_simple_window && destroy_window && set_selection_owner && change_property && pending &&
           next_event && translate_coordinates;
  }
};

class ImportOnXvfb : public ImportSession {
 protected:
  void start() {
    rest_pointer();
    ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
    ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
  }

  // Drops the file on the window at p the way a file manager does (XDND version 5 with a
  // text/uri-list): enter, position until the window accepts, drop, the selection handed over,
  // and the window's finished message. The reason when a step does not come.
  std::optional<std::string> drop_file(const fs::path& file, Point p) {
    XdndLib xl;
    if (!xl.load()) return "libX11 cannot be loaded";
    const ::Window root = DefaultRootWindow(display);
    const ::Window source = xl.create_simple_window(display, root, 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return x.intern_atom(display, name, False); };
    const Atom selection = atom("XdndSelection"), uri_list = atom("text/uri-list");
    xl.set_selection_owner(display, selection, source, CurrentTime);
    const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = atom(type);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(source);
      e.xclient.data.l[1] = l1;
      e.xclient.data.l[2] = l2;
      e.xclient.data.l[3] = l3;
      e.xclient.data.l[4] = l4;
      x.send_event(display, window, False, NoEventMask, &e);
      x.flush(display);
    };
    // The next event the predicate wants, within 60 s.
    const auto wait_for = [&](const std::function<bool(const XEvent&)>& wanted) -> std::optional<XEvent> {
      const auto end = std::chrono::steady_clock::now() + 60s;
      while (std::chrono::steady_clock::now() < end) {
        while (xl.pending(display) > 0) {
          XEvent e{};
          xl.next_event(display, &e);
          if (wanted(e)) return e;
        }
        std::this_thread::sleep_for(10ms);
      }
      return std::nullopt;
    };
    const auto client = [&](const char* type) {
      const Atom t = atom(type);
      return [t](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == t; };
    };
    int rx = 0, ry = 0;
    ::Window child = 0;
    xl.translate_coordinates(display, window, root, p.x, p.y, &rx, &ry, &child);
    std::optional<std::string> failure;
    send("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
    send("XdndPosition", 0, (static_cast<long>(rx) << 16) | ry, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
    const std::optional<XEvent> status = wait_for(client("XdndStatus"));
    if (!status) {
      failure = "no XdndStatus";
    } else if ((status->xclient.data.l[1] & 1) == 0) {
      failure = "the window refused the drop";
    } else {
      send("XdndDrop", 0, CurrentTime, 0, 0);
      const std::optional<XEvent> request = wait_for([](const XEvent& e) { return e.type == SelectionRequest; });
      if (!request) {
        failure = "the window did not ask for the dropped data";
      } else {
        const XSelectionRequestEvent& r = request->xselectionrequest;
        const std::string uris = file_uri(file) + "\r\n";
        xl.change_property(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.property = r.property;
        reply.xselection.time = r.time;
        x.send_event(display, r.requestor, False, NoEventMask, &reply);
        x.flush(display);
        if (!wait_for(client("XdndFinished"))) failure = "no XdndFinished";
      }
    }
    xl.destroy_window(display, source);
    x.flush(display);
    return failure;
  }
};

// The toast's green outline in the band above the window's bottom edge.
bool toast_shown(const std::string& s) {
  return count_where(s, 240, int(kHeight) - 140, 1039, int(kHeight) - 21,
                     [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; }) > 400;
}

// A long import shows its progress with a cancel button; the cancel stops it at once and nothing
// is imported. The file: a small gzip file that unpacks to 480 MiB of empty elements, which
// takes seconds to read.
TEST_F(ImportOnXvfb, ALongImportShowsItsProgressAndStopsWhenCancelled) {
  fs::create_directories(downloads());
  {
    std::string chunk;
    while (chunk.size() < (1u << 20)) chunk += "<a/>";
    const std::string member = test::gzip_of(chunk);
    std::string bomb = test::gzip_of("<?xml version=\"1.0\"?><xournal><page width=\"595\" height=\"842\"><layer>");
    for (int i = 0; i < 480; ++i) bomb += member;
    bomb += test::gzip_of("</layer></page></xournal>");
    test::write_file(downloads() / "bombe.xopp", bomb);
  }
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);

  // The panel above the toast's place: the line and the "Abbrechen" button.
  std::optional<Point> cancel;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) { return (cancel = progress_cancel_button(s)).has_value(); }))
      << "no progress panel; screenshot " << keep_last_shot("import_progress");
  keep_png("import_progress.png");
  const auto clicked = std::chrono::steady_clock::now();
  click_at(*cancel);
  const std::string line = "'" + (downloads() / "bombe.xopp").string() + "': abgebrochen";
  ASSERT_TRUE(until(30s, [&] { return stderr_text().find(line) != std::string::npos; }))
      << "the import did not stop; stderr:\n" << stderr_text();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
  std::printf("[import] stopped %.2f s after the cancel\n", took);
  EXPECT_LT(took, 10.0) << "the cancel is seen within moments";
  // Its toast says so, and the panel is gone.
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return !progress_cancel_button(s) && toast_shown(s); }))
      << "screenshot " << keep_last_shot("import_cancelled");
  // Nothing was imported: no notebook folder besides the one that was open.
  std::vector<std::string> folders;
  for (const auto& e : fs::directory_iterator(notebooks())) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name != "default" && !name.starts_with(".")) folders.push_back(name);
  }
  EXPECT_TRUE(folders.empty()) << testing::PrintToString(folders);
  EXPECT_EQ(title().find("bombe"), std::string::npos) << title();
}

// The light pixels of the toast's label inside its green outline, as a set of window points;
// empty when no toast is shown at full strength (before its fade).
std::vector<uint32_t> toast_label(const std::string& s) {
  const int y0 = int(kHeight) - 140, y1 = int(kHeight) - 21;
  int left = int(kWidth), right = -1, top = int(kHeight), bottom = -1;
  bool full = false;  // the outline's own green (46, 204, 113), not faded
  for (int y = y0; y < y1; ++y) {
    for (int x = 240; x < 1040; ++x) {
      const Rgb p = pixel(s, kWidth, uint32_t(x), uint32_t(y));
      if (p[1] - p[0] > 60 && p[1] > 120) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        full = full || near(p, Rgb{46, 204, 113}, 6);
      }
    }
  }
  std::vector<uint32_t> points;
  if (!full || right - left < 40 || bottom - top < 12) return points;
  for (int y = top + 3; y < bottom - 2; ++y) {
    for (int x = left + 3; x < right - 2; ++x) {
      const Rgb p = pixel(s, kWidth, uint32_t(x), uint32_t(y));
      if (p[0] > 150 && p[1] > 200) points.push_back(uint32_t(y) * kWidth + uint32_t(x));
    }
  }
  return points;
}

// A file named in Chinese: the import's toast names it with its own characters from the first
// frame it is shown in. The interface's atlas holds no Chinese until a text needs it, and the
// atlas that holds it is built in the background; the toast waits for it instead of showing
// boxes that the characters replace a moment later. Every screenshot of the toast at full
// strength shows the same label as the last.
TEST_F(ImportOnXvfb, AFileNamedInChineseIsNamedWithItsCharactersFromTheToastsFirstFrame) {
  fs::create_directories(downloads());
  fs::copy_file(fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "xournalpp" / "strokes.xopp", downloads() / "笔记.xopp");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);

  std::vector<std::vector<uint32_t>> labels;
  std::optional<std::chrono::steady_clock::time_point> first;
  // Screenshots for 2 s from the first that shows the toast, while it is at full strength (3 s,
  // which a loaded machine's slow screenshots can outlast).
  // On a machine so loaded that one screenshot takes longer than the toast's full strength, none
  // may catch it: the import itself must still be done (the window is titled by the notebook).
  std::optional<std::chrono::steady_clock::time_point> imported;
  until(90s, [&] {
    std::optional<std::string> s = shot();
    if (!s) return false;
    std::vector<uint32_t> label = toast_label(*s);
    if (label.empty()) {
      if (first) return true;
      if (!imported && title().find("笔记") != std::string::npos) imported = std::chrono::steady_clock::now();
      return imported && std::chrono::steady_clock::now() - *imported > 10s;
    }
    if (!first) first = std::chrono::steady_clock::now();
    last_shot = std::move(s);
    labels.push_back(std::move(label));
    return std::chrono::steady_clock::now() - *first > 2s;
  }, 20ms);
  EXPECT_TRUE(until(30s, [&] { return title().find("笔记") != std::string::npos; })) << title();
  // (On a very slow machine one screenshot or none may be all there is: nothing to compare then.)
  std::printf("[import] %zu screenshots of the toast at full strength\n", labels.size());
  // The page drawn behind the toast's nearly opaque fill can tip a pixel or two of the label's
  // smoothed edges; boxes in place of the two characters change a sixth of its pixels or more.
  const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> d;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
    return d.size();
  };
  for (size_t i = 0; i + 1 < labels.size(); ++i) {
    EXPECT_LE(differing(labels[i], labels.back()), labels.back().size() / 25 + 2)
        << "the toast's label changed after screenshot " << i << " of " << labels.size()
        << "; the last: " << keep_last_shot("chinese_toast");
  }
}

// What the canvas fills the PDF export fills too: the light blue stroke of the Xournal++ file
// filled at half opacity, imported, then exported with Ctrl+E, shows its fill in poppler's
// rendering of the PDF (before, only its outline came out).
TEST_F(ImportOnXvfb, AnImportedFilledStrokeIsFilledInTheExportedPdf) {
  const std::string pdftoppm = find_program("pdftoppm");
  ASSERT_FALSE(pdftoppm.empty()) << "pdftoppm (poppler-utils) is not installed";
  fs::create_directories(downloads());
  fs::copy_file(fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "xournalpp" / "strokes.xopp", downloads() / "strokes.xopp");
  const fs::path documents = dir / "Dokumente";
  auto e = x11_env();
  e["XDG_DOCUMENTS_DIR"] = documents.string();
  rest_pointer();
  ASSERT_NO_FATAL_FAILURE(launch(e));
  ASSERT_TRUE(screen_within(30s, page_shown)) << "the page is not on the screen";
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);
  ASSERT_TRUE(until(30s, [&] { return title().find("strokes") != std::string::npos; })) << title();

  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  const std::regex done("\\[Export\\] PDF erfolgreich exportiert: '([^']+)'");
  std::smatch m;
  std::string text;
  ASSERT_TRUE(until(30s, [&] {
    text = stdout_text();
    return std::regex_search(text, m, done);
  })) << "no export line; stdout:\n" << text << "\nstderr:\n" << stderr_text();
  const fs::path pdf = m[1].str();
  ASSERT_TRUE(capture(pdftoppm + " -r 72 -singlefile '" + shell_quoted(pdf.string()) + "' '" +
                      shell_quoted((dir / "export").string()) + "'"));
  const std::string ppm = test::read_file(dir / "export.ppm");
  unsigned w = 0, h = 0, max = 0;
  int used = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %u %u %u%n", &w, &h, &max, &used), 3);
  ASSERT_NEAR(w, 595u, 1u);  // the page is A4 as in the file: one pixel a point
  const std::string rgb = ppm.substr(static_cast<size_t>(used) + 1);
  // Inside the stroke (its points span x 129..455, y 272..452 points): light blue where the fill
  // lies, the paper's white without it.
  size_t blue = 0, all = 0;
  for (uint32_t y = 330; y < 400; y += 5) {
    for (uint32_t x = 240; x < 340; x += 5) {
      const Rgb p = pixel(rgb, w, x, y);
      ++all;
      blue += p[2] > 230 && p[0] < 215 && p[0] > 140;
    }
  }
  EXPECT_GT(blue, all * 8 / 10) << blue << " of " << all << " pixels inside the stroke show its fill";
}

TEST_F(ImportOnXvfb, AXournalFileChosenInTheFileBrowserOpensWithItsInkInPlace) {
  fs::create_directories(downloads());
  const fs::path source = fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "xournalpp" / "strokes.xopp";
  fs::copy_file(source, downloads() / "strokes.xopp");
  ASSERT_NO_FATAL_FAILURE(start());

  // The browser opens in Downloads, whose only entry is the notebook.
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  click_and_rest(kFirstFile);

  std::optional<fs::path> made;
  ASSERT_TRUE(until(30s, [&] { return (made = new_notebook()).has_value(); }))
      << "no notebook was made; stderr: " << stderr_text();
  EXPECT_TRUE(until(30s, [&] { return title().find("strokes") != std::string::npos; })) << title();

  // The new page on the screen: paper where the default notebook's page was.
  ASSERT_TRUE(screen_within(30s, page_shown));
  Result<Rendered, std::string> rendered = render_page_file(*made, 1, *last_shot);
  ASSERT_TRUE(rendered) << rendered.error();
  // The window's canvas settles on the new page: the same shot twice in a row, close to the
  // rendering.
  Difference d;
  std::string previous;
  const bool settled = screen_within(30s, [&](const std::string& s) {
    d = compare(s, rendered->rgb, kCanvasRegion);
    const bool same = s == previous;
    previous = s;
    return same && d.mean < 1.0;
  });
  // Here both come out alike to the pixel (0.0); the bound leaves room for rounding in other
  // drivers, far below what a page moved by one pixel gives.
  EXPECT_TRUE(settled) << "mean difference " << d.mean << ", over the ink " << d.ink_mean;
  EXPECT_GT(d.ink_pixels, 5000u) << "the page file holds too little ink";
  EXPECT_LT(d.ink_mean, 4.0) << "the window does not show the ink where the page file puts it";

  // And the ink lies where the Xournal++ file drew it: an A4 page of 595 × 842 points fills
  // the page's height of 2970 units, centred across its 2100.
  const std::optional<std::string> xml = capture("gzip -dc '" + shell_quoted(source.string()) + "'");
  ASSERT_TRUE(xml);
  const std::vector<Vec2> points = visible_pen_points(*xml);
  ASSERT_GT(points.size(), 100u);
  const float scale = 2970.0f / 841.88976f, offset_x = (2100.0f - 595.27559f * scale) / 2.0f;
  size_t inked_near = 0;
  for (const Vec2& p : points) {
    const int cx = static_cast<int>(rendered->origin.x + (offset_x + p.x * scale) * rendered->zoom);
    const int cy = static_cast<int>(rendered->origin.y + p.y * scale * rendered->zoom);
    bool found = false;
    for (int y = cy - 3; y <= cy + 3 && !found; ++y) {
      for (int x = cx - 3; x <= cx + 3 && !found; ++x) {
        found = x >= 0 && y >= 0 && x < static_cast<int>(kWidth) && y < static_cast<int>(kHeight) &&
                inked(pixel(*last_shot, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
      }
    }
    inked_near += found;
  }
  EXPECT_GE(inked_near, points.size() * 98 / 100) << inked_near << " of " << points.size() << " points show ink";
}

TEST_F(ImportOnXvfb, ADroppedPdfAsksWhatItIsForAndOpensAsANotebook) {
  const fs::path pdf = dir / "zwei seiten.pdf";
  test::write_file(pdf, test::cairo_pdf({{595.0, 842.0}, {595.0, 842.0}}));
  ASSERT_NO_FATAL_FAILURE(start());

  const std::optional<std::string> failed = drop_file(pdf, {640, 400});
  ASSERT_FALSE(failed) << *failed;
  // The dialog's panel in the middle of the window.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return near(pixel(s, kWidth, 860, 160), kWindowFill, 3); }))
      << "the PDF dialog did not open";
  click_and_rest(kOpenAsNotebook);

  std::optional<fs::path> made;
  ASSERT_TRUE(until(30s, [&] { return (made = new_notebook()).has_value(); }))
      << "no notebook was made; stderr: " << stderr_text();
  EXPECT_TRUE(until(30s, [&] { return fs::exists(*made / "page_2.json"); }));
  EXPECT_NE(test::read_file(*made / "page_1.json").find("pdf_background"), std::string::npos);
  EXPECT_TRUE(until(30s, [&] { return title().find("zwei seiten") != std::string::npos; })) << title();
}

}  // namespace
}  // namespace tavrin::gui_test
