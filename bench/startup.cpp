// The start-up steps that run without a window, one benchmark each, so that their costs show:
// reading ui.json, the window's icon, the canvas on Mesa's surfaceless EGL (instance, adapter,
// device, targets, pipelines; the EGL display and the render targets in fresh memory also alone),
// the font atlas at both coverages, the interface renderer with its font texture, finding and
// opening the notebook, taking its lock, and the first frame drawn.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/text_layout.h"
#include "base/allocator.h"
#include "gpu/canvas_renderer.h"
#include "gpu/device.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"
#include "gpu/surface.h"
#include "gpu/targets.h"
#include "settings/ui_settings.h"
#include "shell/notebook_choice.h"
#include "shell/window_icon.h"
#include "storage/library_scan.h"
#include "storage/lock.h"
#include "storage/notebook_dir.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/widgets.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const bool kAllocatorTuned = (tune_allocator(), true);

constexpr uint32_t kWidth = 1280;  // the window's size at start
constexpr uint32_t kHeight = 850;

struct TempRoot {
  fs::path dir;
  explicit TempRoot(const char* what) {
    dir = fs::temp_directory_path() / ("tavrin-bench-" + std::string(what) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::unique_ptr<gpu::Canvas> make_canvas(benchmark::State& state) {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) {
    state.SkipWithError(instance.error().c_str());
    return nullptr;
  }
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), kWidth, kHeight);
  if (!made) {
    state.SkipWithError(made.error().text.c_str());
    return nullptr;
  }
  return std::move(made).value();
}

// A toolkit context of the window's size with the interface's first atlas.
struct ToolkitContext {
  ImGuiContext* context = ImGui::CreateContext();
  ToolkitContext() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60.0f;
    ui::apply_theme(ImGui::GetStyle());
    ui::use_ui_fonts(ui::build_ui_font_atlas(*io.Fonts, 1.0f, ui::GlyphCoverage::Interface));
  }
  ~ToolkitContext() { ImGui::DestroyContext(context); }
};

void BM_StartupReadSettings(benchmark::State& state) {
  TempRoot root("settings");
  const fs::path path = root.dir / "ui.json";
  if (!write_ui_settings(UiSettings{}, path)) state.SkipWithError("ui.json not written");
  for (auto _ : state) benchmark::DoNotOptimize(read_ui_settings(path));
}
BENCHMARK(BM_StartupReadSettings)->Unit(benchmark::kMicrosecond);

// EGL display, context, targets with four samples, the shader and its pipelines.
void BM_StartupCanvas(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<gpu::Canvas> canvas = make_canvas(state);
    if (!canvas) break;
    glFinish();
    state.PauseTiming();
    canvas.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();

// The EGL display of Mesa's surfaceless platform made and initialised: the first time in the
// process loads the driver (first_ms; run this benchmark alone to see it), later ones find it
// loaded.
void BM_StartupInstance(benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  { auto first = gpu::create_instance(gpu::Platform::Surfaceless, nullptr); }
  const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - t0;
  for (auto _ : state) {
    auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
    if (!instance) state.SkipWithError(instance.error().c_str());
    benchmark::DoNotOptimize(instance);
  }
  state.counters["first_ms"] = first.count();
}
BENCHMARK(BM_StartupInstance)->Unit(benchmark::kMillisecond)->UseRealTime();

// The render targets of a window of the start size: the multisampled colour target, the
// depth-stencil target and the ink cache, with the canvas's sample count. A software driver
// zero-fills their storage as it makes them; each iteration starts from a heap that gave its free
// memory back to the system, as a fresh process's is, so the first write of every page is paid.
void make_start_targets(gpu::CanvasGpu& g) {
  const SurfaceConfig& config = g.surface_state.config;
  auto msaa = gpu::create_msaa_target(g.device, config, g.sample_count, GL_RGBA8);
  auto stencil = gpu::create_stencil_target(g.device, config.width, config.height, g.sample_count);
  auto cache = gpu::create_ink_cache(config.width, config.height, msaa ? msaa->internal_format : GL_RGBA8);
  glFinish();
}

void BM_StartupTargets(benchmark::State& state) {
  std::unique_ptr<gpu::Canvas> canvas = make_canvas(state);
  if (!canvas) return;
  for (auto _ : state) {
    state.PauseTiming();
    (void)malloc_trim(0);
    state.ResumeTiming();
    make_start_targets(canvas->gpu);
  }
  state.counters["samples"] = canvas->gpu.sample_count;
}
BENCHMARK(BM_StartupTargets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's icon, drawn before the window is asked for.
void BM_StartupWindowIcon(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(window_icon());
}
BENCHMARK(BM_StartupWindowIcon)->Unit(benchmark::kMillisecond);

// Building an atlas and turning it into the RGBA pixels the renderer uploads.
void atlas_benchmark(benchmark::State& state, ui::GlyphCoverage coverage, std::span<const char32_t> extra = {}) {
  ToolkitContext toolkit;
  int w = 0, h = 0, glyphs = 0;
  for (auto _ : state) {
    ImFontAtlas atlas;
    const ui::UiFontSet set = ui::build_ui_font_atlas(atlas, 1.0f, coverage, extra);
    unsigned char* pixels = nullptr;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    benchmark::DoNotOptimize(pixels);
    glyphs = 0;
    for (const ImFont* f : atlas.Fonts) glyphs += f->Glyphs.Size;
    benchmark::DoNotOptimize(set);
  }
  state.counters["atlas_w"] = w;
  state.counters["atlas_h"] = h;
  state.counters["glyphs"] = glyphs;
  state.counters["rgba_MB"] = static_cast<double>(w) * h * 4 / 1e6;
}
void BM_StartupFontsInterface(benchmark::State& state) { atlas_benchmark(state, ui::GlyphCoverage::Interface); }
void BM_StartupFontsComplete(benchmark::State& state) { atlas_benchmark(state, ui::GlyphCoverage::Complete); }
BENCHMARK(BM_StartupFontsInterface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupFontsComplete)->Unit(benchmark::kMillisecond);
// The complete atlas with the characters of a library of Chinese, Japanese and Korean titles
// (200 ideographs, 40 kana, 40 Hangul syllables) taken from the system face.
void BM_StartupFontsCompleteWithCjkTitles(benchmark::State& state) {
  std::vector<char32_t> extra;
  for (char32_t c = 0x4E00; c < 0x4E00 + 200; ++c) extra.push_back(c);
  for (char32_t c = 0x30A2; c < 0x30A2 + 40; ++c) extra.push_back(c);
  for (char32_t c = 0xAC00; c < 0xAC00 + 40 * 28; c += 28) extra.push_back(c);
  atlas_benchmark(state, ui::GlyphCoverage::Complete, extra);
}
BENCHMARK(BM_StartupFontsCompleteWithCjkTitles)->Unit(benchmark::kMillisecond);

// The toolkit's renderer: its shaders and the upload of the first atlas.
void BM_StartupGuiRenderer(benchmark::State& state) {
  std::unique_ptr<gpu::Canvas> canvas = make_canvas(state);
  if (!canvas) return;
  ToolkitContext toolkit;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  for (auto _ : state) {
    ImGui_ImplOpenGL3_Init("#version 300 es");
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    glFinish();
    state.PauseTiming();
    ImGui_ImplOpenGL3_Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupGuiRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The storage root listed, the newest notebook chosen and opened (a notebook of one page).
void BM_StartupOpenNotebook(benchmark::State& state) {
  TempRoot root("open");
  if (!create_notebook_dir(root.dir, "Notizen")) state.SkipWithError("notebook not written");
  for (auto _ : state) {
    const std::vector<LibraryEntry> library = scan_library(root.dir);
    const NotebookChoice choice = choose_startup_notebook(library);
    auto opened = open_notebook(root.dir / choice.dir_name, app_text_layouter());
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_StartupOpenNotebook)->Unit(benchmark::kMicrosecond);

// The lock taken (with this device's open marker written) and released.
void BM_StartupLockNotebook(benchmark::State& state) {
  TempRoot root("lock");
  for (auto _ : state) {
    auto locked = lock_notebook_dir(root.dir);
    if (!locked) state.SkipWithError("lock failed");
    state.PauseTiming();
    if (locked) release_notebook_lock(*locked);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupLockNotebook)->Unit(benchmark::kMillisecond)->UseRealTime();

class ToolkitPass final : public gpu::UiRenderer {
 public:
  void apply_texture_updates() override {}
  void apply_texture_frees() override {}
  void prepare() override {}
  bool has_primitives() const override { return true; }
  uint64_t picture() const override { return static_cast<uint64_t>(ImGui::GetFrameCount()); }  // every frame anew
  void draw(const gpu::SurfaceView& target, const std::optional<PixelRect>&) override {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

// The first frame of a fresh canvas and renderer: the interface pass, the canvas pass over an
// empty A4 page with its grid, the interface painted over it, all finished by the driver.
void BM_StartupFirstFrame(benchmark::State& state) {
  Document doc = Document::create();
  UiState ui;
  UiSettings settings;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<gpu::Canvas> canvas = make_canvas(state);
    if (!canvas) break;
    canvas->sync_renderer_page(doc.current_page());
    auto toolkit = std::make_unique<ToolkitContext>();
    ImGui_ImplOpenGL3_Init("#version 300 es");
    glFinish();
    state.ResumeTiming();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, std::chrono::steady_clock::now()};
    benchmark::DoNotOptimize(ui::draw_ui(ui, settings, in));
    ImGui::Render();
    ToolkitPass pass;
    if (gpu::render_frame(*canvas, &pass) != gpu::FrameResult::Done) state.SkipWithError("frame not drawn");
    glFinish();

    state.PauseTiming();
    ImGui_ImplOpenGL3_Shutdown();
    toolkit.reset();
    canvas.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin
