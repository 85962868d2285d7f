#include "app/gui.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>
#include <imgui_internal.h>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "gpu/gl.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin {

FirstUiFonts start_first_ui_fonts(const platform::Window& window) {
  auto [sender, receiver] = make_channel<ui::BuiltUiFonts>();
  FirstUiFonts first;
  first.built = std::move(receiver);
  first.worker = std::thread([done = std::move(sender), ppp = static_cast<float>(window.scale_factor())]() mutable {
    pthread_setname_np(pthread_self(), "ui-fonts");
    ui::BuiltUiFonts built = ui::build_separate_ui_fonts(ppp, ui::GlyphCoverage::Interface);
    // The renderer uploads the atlas as RGBA; converted here, its first frame only uploads it.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    built.atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    (void)done.send(std::move(built));
  });
  return first;
}

Result<std::unique_ptr<Gui>, std::string> Gui::create(platform::Window& window, FirstUiFonts first) {
  std::unique_ptr<Gui> gui(new Gui());
  IMGUI_CHECKVERSION();
  gui->context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(gui->context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the toolkit is kept between runs
  io.LogFilename = nullptr;
  // The canvas chooses its own cursors.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ui::apply_theme(ImGui::GetStyle());
  gui->pixels_per_point_ = static_cast<float>(window.scale_factor());
  // The interface's own glyphs only: the complete atlas follows the first frame.
  if (first.worker.joinable()) first.worker.join();
  std::optional<ui::BuiltUiFonts> built;
  if (first.built.try_recv(built) == TryRecv::Message && built->pixels_per_point == gui->pixels_per_point_) {
    ui::adopt_ui_fonts(io, std::move(*built));
  } else {
    ui::use_ui_fonts(ui::build_ui_font_atlas(*io.Fonts, gui->pixels_per_point_, ui::GlyphCoverage::Interface));
  }
  gui->redraw_ = window.redraw_requester();
  if (!ImGui_ImplSDL2_InitForOpenGL(window.sdl_window(), nullptr)) {
    return make_error(std::string("the interface cannot use the window"));
  }
  gui->sdl_ready_ = true;
  if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
    return make_error(std::string("the interface cannot draw with OpenGL ES 3"));
  }
  gui->gl_ready_ = true;
  return gui;
}

Gui::~Gui() {
  // A complete atlas still being built is not waited for (the program is ending). The toolkit
  // counts every allocation in its current context, the thread's too, so then the context stays.
  const bool build_left = complete_fonts_.building();
  complete_fonts_ = {};
  if (context_ == nullptr) return;
  ImGui::SetCurrentContext(context_);
  if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  if (gl_ready_) ImGui_ImplOpenGL3_Shutdown();
  if (sdl_ready_) ImGui_ImplSDL2_Shutdown();
  if (!build_left) ImGui::DestroyContext(context_);
}

namespace {

bool is_modifier_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI: return true;
    default: return false;
  }
}

// The toolkit's number of an SDL mouse button; -1 for a button it has none for.
int toolkit_button(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return ImGuiMouseButton_Left;
    case SDL_BUTTON_RIGHT: return ImGuiMouseButton_Right;
    case SDL_BUTTON_MIDDLE: return ImGuiMouseButton_Middle;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

}  // namespace

void Gui::process_event(const SDL_Event& e) {
  ImGui::SetCurrentContext(context_);
  frames_after_input_ = 3;
  // The toolkit gives a frame the changes of all distinct keys it has, so Ctrl let go just after
  // A went down (Ctrl↓ A↓ Ctrl↑ A↑, a quick hand's order) reaches a slow frame together with the
  // A and the field sees a plain A: from such a release on, the events wait for the next frame.
  const bool key_event = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
  const bool modifier = key_event && is_modifier_key(e.key.keysym.sym);
  if (!held_events_.empty() || (modifier && key_pressed_in_frame_)) {
    held_events_.push_back(e);
    return;
  }
  if (e.type == SDL_KEYDOWN && !modifier) key_pressed_in_frame_ = true;
  ImGuiIO& io = ImGui::GetIO();
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The first finger down acts as the pointer until it lifts.
      const uint64_t id = static_cast<uint64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN && !touch_down_) {
        touch_down_ = true;
        touch_finger_ = id;
      } else if (!touch_down_ || id != touch_finger_) {
        return;
      }
      SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
      int lw = 0, lh = 0;
      if (w != nullptr) SDL_GetWindowSize(w, &lw, &lh);
      io.AddMouseSourceEvent(ImGuiMouseSource_TouchScreen);
      io.AddMousePosEvent(e.tfinger.x * static_cast<float>(lw), e.tfinger.y * static_cast<float>(lh));
      if (e.type == SDL_FINGERDOWN) io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
      if (e.type == SDL_FINGERUP) {
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        touch_down_ = false;
      }
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Given to the toolkit here, not through its SDL back end: a back end that has seen a
      // button down grabs the pointer in every frame until the frame after the release, and a
      // press in another window in between would be lost. The window layer captures the pointer
      // itself when a held button leaves the window.
      const int button = toolkit_button(e.button.button);
      if (button < 0) return;
      io.AddMouseSourceEvent(e.button.which == SDL_TOUCH_MOUSEID ? ImGuiMouseSource_TouchScreen : ImGuiMouseSource_Mouse);
      io.AddMouseButtonEvent(button, e.type == SDL_MOUSEBUTTONDOWN);
      return;
    }
    case SDL_TEXTINPUT:
      want_text(e.text.text);
      ImGui_ImplSDL2_ProcessEvent(&e);
      return;
    default: ImGui_ImplSDL2_ProcessEvent(&e); return;
  }
}

uint32_t Gui::last_input_id() const { return context_->InputEventsNextEventId - 1; }

bool Gui::input_waiting_before(uint32_t id) const {
  for (const ImGuiInputEvent& e : context_->InputEventsQueue) {
    // Positions are taken all at once; the press's own position comes with it.
    if (e.EventId < id && e.Type != ImGuiInputEventType_MousePos) return true;
  }
  // Held events have no number yet: they are older than any given to the toolkit after them.
  return !held_events_.empty();
}

void Gui::begin_frame(platform::Window& window) {
  ImGui::SetCurrentContext(context_);
  const float scale = static_cast<float>(window.scale_factor());
  if (scale > 0.0f && std::isfinite(scale) && scale != pixels_per_point_) {
    pixels_per_point_ = scale;
    extra_in_atlas_ = extra_chars_.size();
    ui::build_ui_fonts(*ImGui::GetIO().Fonts, scale, extra_chars_);
    replace_font_texture();
  }
  take_complete_fonts();
  ImGui_ImplOpenGL3_NewFrame();
  // The renderer's first frame uploads the atlas; the texture holds it from then on.
  if (ImGui::GetIO().Fonts->TexPixelsRGBA32 != nullptr) ImGui::GetIO().Fonts->ClearTexData();
  ImGuiContext& g = *context_;
  const int queued = g.InputEventsQueue.Size;
  ImGui_ImplSDL2_NewFrame();
  // While the window has focus the SDL back end adds the pointer's global position as well. On
  // X11 SDL answers that from a cache that can lag behind the motion events, so a click right
  // after a move would land where the pointer was before. The motion events carry the position.
  for (int i = g.InputEventsQueue.Size; i-- > queued;) {
    if (g.InputEventsQueue[i].Type == ImGuiInputEventType_MousePos) {
      g.InputEventsQueue.erase(g.InputEventsQueue.Data + i);
    }
  }
  ImGuiIO& io = ImGui::GetIO();
  io.DisplayFramebufferScale = ImVec2(pixels_per_point_, pixels_per_point_);
  ImGui::NewFrame();
  if (frames_after_input_ > 0) --frames_after_input_;
  // What the toolkit kept back itself comes first in the next frame, then what was held here.
  key_pressed_in_frame_ = false;
  for (const ImGuiInputEvent& left : g.InputEventsQueue) {
    if (left.Type != ImGuiInputEventType_Key || !left.Key.Down) continue;
    const ImGuiKey key = left.Key.Key;
    const bool modifier = (key >= ImGuiKey_LeftCtrl && key <= ImGuiKey_RightSuper) || (key & ImGuiMod_Mask_) != 0;
    if (!modifier) key_pressed_in_frame_ = true;
  }
  const std::vector<SDL_Event> held = std::exchange(held_events_, {});
  for (const SDL_Event& e : held) process_event(e);
}

void Gui::end_frame() {
  ImGui::SetCurrentContext(context_);
  ImGui::Render();
  // Whatever this pass drew beyond the atlas (a toast, a tab, a dialog naming a file) is taken
  // in, as the texts wanted before the pass are.
  for (char32_t ch : ui::take_drawn_extra_chars()) want_char(ch);
  if (ui::take_glyphs_awaited()) text_awaits_glyphs_ = true;
  std::vector<float> layout = ui::window_layout();
  layout_settling_ = layout != window_layout_;
  window_layout_ = std::move(layout);
}

namespace {

// Mixes 8 bytes at a time; the draw data of a frame is a few hundred kilobytes.
struct PictureHash {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  void add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      mix(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    mix(tail ^ (uint64_t{size} << 56));
  }
  void mix(uint64_t w) {
    h ^= w + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
  }
};

// A draw list's vertices, indices and commands.
void add_draw_list(PictureHash& hash, const ImDrawList& list) {
  hash.add(list.VtxBuffer.Data, static_cast<size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
  hash.add(list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    // A callback draws what the hash cannot see: such a frame is never the same picture.
    if (cmd.UserCallback != nullptr) hash.mix(reinterpret_cast<uintptr_t>(&cmd) ^ static_cast<uint64_t>(ImGui::GetFrameCount()));
    const float clip[] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
    hash.add(clip, sizeof clip);
    const uint64_t fields[] = {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)), cmd.VtxOffset,
                               cmd.IdxOffset, cmd.ElemCount};
    hash.add(fields, sizeof fields);
  }
}

}  // namespace

uint64_t draw_data_picture(const ImDrawData* data) {
  if (data == nullptr || !data->Valid) return 0;
  PictureHash hash;
  const float frame[] = {data->DisplayPos.x, data->DisplayPos.y, data->DisplaySize.x, data->DisplaySize.y,
                         data->FramebufferScale.x, data->FramebufferScale.y};
  hash.add(frame, sizeof frame);
  for (int n = 0; n < data->CmdListsCount; ++n) add_draw_list(hash, *data->CmdLists[n]);
  return hash.h;
}

std::vector<UiPart> draw_data_parts(const ImDrawData* data) {
  std::vector<UiPart> parts;
  if (data == nullptr || !data->Valid) return parts;
  const float sx = data->FramebufferScale.x > 0.0f ? data->FramebufferScale.x : 1.0f;
  const float sy = data->FramebufferScale.y > 0.0f ? data->FramebufferScale.y : 1.0f;
  const float width = data->DisplaySize.x * sx;
  const float height = data->DisplaySize.y * sy;
  parts.reserve(static_cast<size_t>(data->CmdListsCount));
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    PictureHash hash;
    add_draw_list(hash, *list);
    // What a list paints stays inside its commands' clip rectangles (a callback's as well).
    float x0 = width, y0 = height, x1 = 0.0f, y1 = 0.0f;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.ElemCount == 0 && cmd.UserCallback == nullptr) continue;
      x0 = std::min(x0, (cmd.ClipRect.x - data->DisplayPos.x) * sx);
      y0 = std::min(y0, (cmd.ClipRect.y - data->DisplayPos.y) * sy);
      x1 = std::max(x1, (cmd.ClipRect.z - data->DisplayPos.x) * sx);
      y1 = std::max(y1, (cmd.ClipRect.w - data->DisplayPos.y) * sy);
    }
    // Whole pixels around it, inside the window, from the bottom-left corner; a pixel more on
    // each side for the edges' smoothing.
    const auto left = static_cast<int32_t>(std::max(std::floor(x0) - 1.0f, 0.0f));
    const auto top = static_cast<int32_t>(std::max(std::floor(y0) - 1.0f, 0.0f));
    const auto right = static_cast<int32_t>(std::min(std::ceil(x1) + 1.0f, width));
    const auto bottom = static_cast<int32_t>(std::min(std::ceil(y1) + 1.0f, height));
    UiPart part{hash.h, {0, 0, 0, 0}};
    if (right > left && bottom > top) {
      part.rect = {left, static_cast<int32_t>(height) - bottom, right - left, bottom - top};
    }
    parts.push_back(part);
  }
  return parts;
}

void draw_draw_data(ImDrawData* data, const std::optional<PixelRect>& clip, uint32_t framebuffer_height) {
  if (data == nullptr) return;
  if (clip) {
    // The rectangle in the toolkit's coordinates (points from the top-left corner); every
    // command's clip rectangle is cut down to it, one outside it is drawn not at all.
    const PixelRect& r = *clip;
    const float sx = data->FramebufferScale.x > 0.0f ? data->FramebufferScale.x : 1.0f;
    const float sy = data->FramebufferScale.y > 0.0f ? data->FramebufferScale.y : 1.0f;
    const float top = static_cast<float>(static_cast<int64_t>(framebuffer_height) - (r[1] + r[3]));
    const ImVec4 cut{data->DisplayPos.x + static_cast<float>(r[0]) / sx, data->DisplayPos.y + top / sy,
                     data->DisplayPos.x + static_cast<float>(r[0] + r[2]) / sx,
                     data->DisplayPos.y + (top + static_cast<float>(r[3])) / sy};
    for (int n = 0; n < data->CmdListsCount; ++n) {
      for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
        cmd.ClipRect.x = std::max(cmd.ClipRect.x, cut.x);
        cmd.ClipRect.y = std::max(cmd.ClipRect.y, cut.y);
        cmd.ClipRect.z = std::max(std::min(cmd.ClipRect.z, cut.z), cmd.ClipRect.x);
        cmd.ClipRect.w = std::max(std::min(cmd.ClipRect.w, cut.w), cmd.ClipRect.y);
      }
    }
  }
  ImGui_ImplOpenGL3_RenderDrawData(data);
}

uint64_t Gui::picture() const {
  ImGui::SetCurrentContext(context_);
  return draw_data_picture(ImGui::GetDrawData());
}

std::vector<UiPart> Gui::parts() const {
  ImGui::SetCurrentContext(context_);
  return draw_data_parts(ImGui::GetDrawData());
}

void Gui::draw(const std::optional<PixelRect>& clip, uint32_t framebuffer_height) {
  ImGui::SetCurrentContext(context_);
  draw_draw_data(ImGui::GetDrawData(), clip, framebuffer_height);
}

void Gui::want_text(std::string_view text) {
  ui::for_each_non_ascii(text, [this](char32_t ch) { want_char(ch); });
}

void Gui::want_char(char32_t ch) {
  if (!ui::atlas_lacks(ch) || !extra_seen_.insert(ch).second) return;
  extra_chars_.push_back(ch);
  // A frame comes to start the atlas that holds it.
  redraw_.request();
}

void Gui::frame_presented() {
  if (complete_fonts_building_) return;
  if (complete_fonts_started_ && extra_in_atlas_ == extra_chars_.size()) return;
  // Not while a button or finger is down: a stroke being drawn keeps the processor.
  ImGui::SetCurrentContext(context_);
  if (ImGui::IsAnyMouseDown()) return;
  complete_fonts_started_ = true;
  complete_fonts_building_ = true;
  extra_in_atlas_ = extra_chars_.size();
  // A toast or tab waiting for it is built for at the normal priority.
  const int niceness = std::exchange(text_awaits_glyphs_, false) ? 0 : ui::kFontsBuildNiceness;
  complete_fonts_ = ui::BackgroundFontsBuild(
      [ppp = pixels_per_point_, extra = extra_chars_]() mutable {
        return ui::build_separate_ui_fonts(ppp, ui::GlyphCoverage::Complete, std::move(extra));
      },
      [redraw = redraw_] { redraw.request(); }, niceness);
}

void Gui::take_complete_fonts() {
  std::optional<ui::BuiltUiFonts> built = complete_fonts_.take();
  if (!built) return;
  complete_fonts_building_ = false;
  // Built for a scale the window has left: the atlas made for the new scale is complete already.
  if (built->pixels_per_point != pixels_per_point_) return;

  ui::adopt_ui_fonts(ImGui::GetIO(), std::move(*built));
  replace_font_texture();
  // The builds' scratch memory and the first atlas are free now; the allocator keeps free
  // memory mapped for the strokes' buffers, so this is handed back once.
  (void)malloc_trim(0);
}

void Gui::replace_font_texture() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  // The renderer's own texture of the first atlas, if it is still there.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  // One channel, read as white with the glyphs' coverage for alpha: a quarter of the RGBA form
  // the renderer would upload (16 MB for the complete atlas), and no conversion before.
  GLint last_texture = 0, last_alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);
  glGenTextures(1, &font_texture_);
  glBindTexture(GL_TEXTURE_2D, font_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_texture_)));
  io.Fonts->ClearTexData();
}

float Gui::next_frame_in() const {
  ImGuiContext& g = *context_;
  if (frames_after_input_ > 0) return 1.0f / 60.0f;
  // The toolkit hands fast input (typed text, a key after it) to the frames one step at a
  // time; what it kept back waits for the next frame, which no event would bring.
  if (g.InputEventsQueue.Size > 0) return 1.0f / 60.0f;
  if (layout_settling_) return 1.0f / 60.0f;
  // A hover text appears after the pointer rests; a frame must come to show it.
  if (g.HoveredId != 0 && g.HoveredIdTimer < 1.0f) return 0.1f;
  for (ImGuiWindow* w : g.Windows) {
    if (w->Active && (w->Appearing || w->HiddenFramesCannotSkipItems > 0 || w->HiddenFramesCanSkipItems > 0)) {
      return 1.0f / 60.0f;
    }
  }
  // The caret of the field with the keyboard is shown 0.8 s and hidden 0.4 s: a frame must come
  // at each change, or the caret stays hidden until the next event.
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) {
    const float t = std::fmod(g.InputTextState.CursorAnim, 1.2f);
    return std::max(t < 0.8f ? 0.8f - t : 1.2f - t, 1.0f / 60.0f);
  }
  return 0.0f;
}

void Gui::add_delete_keys(uint32_t backspaces, uint32_t deletes) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // An input method could ask for billions: a frame takes a bounded number.
  for (uint32_t i = 0; i < std::min(backspaces, kMaxDeleteKeys); ++i) {
    io.AddKeyEvent(ImGuiKey_Backspace, true);
    io.AddKeyEvent(ImGuiKey_Backspace, false);
  }
  for (uint32_t i = 0; i < std::min(deletes, kMaxDeleteKeys); ++i) {
    io.AddKeyEvent(ImGuiKey_Delete, true);
    io.AddKeyEvent(ImGuiKey_Delete, false);
  }
}

void Gui::add_pen_pointer(pen::PointerKind kind, float x, float y) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMouseSourceEvent(ImGuiMouseSource_Pen);
  switch (kind) {
    case pen::PointerKind::Move: io.AddMousePosEvent(x, y); break;
    case pen::PointerKind::Press: io.AddMouseButtonEvent(ImGuiMouseButton_Left, true); break;
    case pen::PointerKind::Release: io.AddMouseButtonEvent(ImGuiMouseButton_Left, false); break;
    case pen::PointerKind::Gone: io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); break;
  }
  frames_after_input_ = std::max(frames_after_input_, 2);
}

void Gui::update_text_input(platform::Window& window, bool box_open) {
  // What this frame's fields asked for: the toolkit's own flag follows only at the next frame,
  // and the window produces text only once text input is on, so a key typed before that next
  // frame (a field that just took the keyboard, then no event until the first key) would give
  // no text.
  text_input_ = context_->WantTextInputNextFrame == 1;
  const bool allowed = text_input_ || box_open;
  if (allowed == ime_allowed_) return;
  ime_allowed_ = allowed;
  window.set_ime_allowed(allowed);
}

void Gui::allow_text_input(platform::Window& window) {
  ime_allowed_ = true;
  window.set_ime_allowed(true);
}

}  // namespace tavrin
