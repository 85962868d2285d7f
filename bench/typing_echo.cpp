// The echo of a key typed into a text box on a page of handwriting (200 strokes of 80 samples,
// about 510,000 strip vertices), on Mesa's surfaceless EGL in a 1280 × 850 window: the
// toolkit's frame with a tool bar and the box's editor one character longer, and the window's
// frame drawn from it, waited for. Argument 1 draws what the changed windows of the toolkit
// cover; 0 draws the whole window, as when the interface's pieces are not told apart.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/gui.h"
#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"
#include "model/page.h"
#include "render/page_render_data.h"
#include "toolkit.h"

namespace tavrin {
namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 850;

Page handwritten_page() {
  Page page;
  page.id = 1;
  page.loaded = true;
  page.background = Background::Lined;
  const Rgba ink{0.1f, 0.1f, 0.15f, 1};
  for (uint64_t k = 0; k < 200; ++k) {
    const float x0 = 40.0f + 25.0f * static_cast<float>(k % 20);
    const float y0 = 40.0f + 75.0f * static_cast<float>(k / 20);
    std::vector<StrokePoint> pts;
    std::vector<Vertex> vertices;
    for (int i = 0; i < 80; ++i) {
      const float s = static_cast<float>(i) * 0.08f;
      const float x = x0 + 2.0f * s + 8.0f * std::sin(s * 3.0f);
      const float y = y0 + 10.0f * std::cos(s * 2.0f);
      pts.push_back(StrokePoint{x, y, 0.005 * i, 0.6f});
      // 16 subdivisions a sample, two strip vertices each, as the stored strip has them.
      for (int j = 0; j < 16; ++j) {
        const float t = s + static_cast<float>(j) * 0.005f;
        const float px = x0 + 2.0f * t + 8.0f * std::sin(t * 3.0f);
        const float py = y0 + 10.0f * std::cos(t * 2.0f);
        vertices.push_back(Vertex{{px - 0.7f, py}, ink});
        vertices.push_back(Vertex{{px + 0.7f, py}, ink});
      }
    }
    page.strokes.push_back(Stroke::create(k + 1, std::move(pts), std::move(vertices), ink));
  }
  page.geometry_dirty = true;
  return page;
}

// The toolkit's frame drawn over the canvas as the program draws it (app/gui.h).
class ToolkitPass final : public gpu::UiRenderer {
 public:
  explicit ToolkitPass(bool pieces) : pieces_(pieces) {}
  void apply_texture_updates() override {}
  void apply_texture_frees() override {}
  void prepare() override {}
  bool has_primitives() const override { return true; }
  uint64_t picture() const override { return draw_data_picture(ImGui::GetDrawData()); }
  std::vector<UiPart> parts() const override {
    return pieces_ ? draw_data_parts(ImGui::GetDrawData()) : std::vector<UiPart>{};
  }
  void draw(const gpu::SurfaceView& target, const std::optional<PixelRect>& clip) override {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    draw_draw_data(ImGui::GetDrawData(), clip, target.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

 private:
  bool pieces_;
};

// A tool bar down the left edge and the editor of a text box in the middle of the page.
void toolkit_frame(const std::string& text) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(40, 830));
  ImGui::Begin("tools", nullptr, fixed);
  for (int i = 0; i < 24; ++i) {
    ImGui::PushID(i);
    ImGui::Button("T", ImVec2(28, 28));
    ImGui::PopID();
  }
  ImGui::End();
  ImGui::SetNextWindowPos(ImVec2(700, 440));
  ImGui::Begin("editor", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::TextUnformatted(text.c_str());
  ImGui::End();
  ImGui::Render();
}

void BM_TypingEcho(benchmark::State& state) {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  std::unique_ptr<gpu::Canvas> canvas;
  if (instance) {
    auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), kWidth, kHeight);
    if (made) canvas = std::move(made).value();
  }
  if (!canvas) {
    state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
    return;
  }
  gpu::configure_canvas_surface(*canvas, kWidth, kHeight, "");
  Page page = handwritten_page();
  rebuild_geometry_cache(page);
  canvas->sync_renderer_page(page);
  bench::ToolkitContext toolkit;
  ImGui_ImplOpenGL3_Init("#version 300 es");
  ToolkitPass pass(state.range(0) != 0);
  std::string text = "M";
  // The page's ink and the first frame with the editor, before the keys.
  for (int i = 0; i < 8; ++i) {
    toolkit_frame(text);
    gpu::render_frame(*canvas, &pass);
    gpu::draw_owed_ink(*canvas);
  }
  glFinish();
  for (auto _ : state) {
    text += text.size() % 24 == 23 ? '\n' : 'M';
    toolkit_frame(text);
    gpu::render_frame(*canvas, &pass);
    glFinish();
  }
  ImGui_ImplOpenGL3_Shutdown();
}
BENCHMARK(BM_TypingEcho)->ArgName("pieces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace
}  // namespace tavrin
