// The interface toolkit on the application's window: Dear ImGui with its SDL2 platform back end
// (fed with the window layer's SDL events) and its OpenGL ES 3 renderer on the canvas's EGL
// context. One per window; made after the canvas, whose context must be current.
//
// The first frame draws with the atlas of the interface's own glyphs, built by a thread
// ("ui-fonts") while the canvas is made; once that frame is presented and no button is down, the
// thread builds the complete atlas, which a later frame takes over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "interface/pen_input.h"
#include "platform/window.h"
#include "render/frame_damage.h"
#include "ui/fonts.h"

union SDL_Event;
struct ImGuiContext;

struct ImDrawData;

namespace tavrin {

// A toolkit frame's draw data: a number for what it paints (the same number, the same pixels:
// its vertices, indices, clip rectangles and textures), 0 without any.
uint64_t draw_data_picture(const ImDrawData* data);
// The same for each of its draw lists (a window each), with the framebuffer pixels (from the
// bottom-left corner) it may paint: a frame that changed a few draws only their rectangles again.
std::vector<UiPart> draw_data_parts(const ImDrawData* data);
// Paints it into the bound framebuffer of `framebuffer_height` pixels; only inside `clip`
// (framebuffer pixels, from the bottom-left corner) when there is one.
void draw_draw_data(ImDrawData* data, const std::optional<PixelRect>& clip, uint32_t framebuffer_height);

// The interface's first atlas being built, for the window's scale, on a thread of its own.
struct FirstUiFonts {
  Receiver<ui::BuiltUiFonts> built;
  std::thread worker;
};

// Starts building it; the window exists and its scale factor is known.
FirstUiFonts start_first_ui_fonts(const platform::Window& window);

class Gui {
 public:
  // The canvas's GL context must be current. Takes the first atlas from `first` (built here when
  // it was built for another scale or did not come).
  static Result<std::unique_ptr<Gui>, std::string> create(platform::Window& window, FirstUiFonts first);
  ~Gui();  // with the GL context current
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // An event of the window system. Fingers reach the toolkit as a touch-screen pointer (the
  // window layer keeps SDL from turning them into mouse events).
  void process_event(const SDL_Event& event);

  // The toolkit's number of the last input event it was given (numbers rise); 0 before the first.
  uint32_t last_input_id() const;
  // Whether a key, text or button event numbered before `id` has not yet been through a frame:
  // it waits in the toolkit's queue (which takes a few such changes a frame) or is held here.
  bool input_waiting_before(uint32_t id) const;

  // Starts the toolkit's frame in points; the atlas follows a changed scale factor.
  void begin_frame(platform::Window& window);
  // Ends the frame (always, also when nothing will be presented).
  void end_frame();
  // A number for what the ended frame paints: the same number, the same pixels (its vertices,
  // indices, clip rectangles and textures).
  uint64_t picture() const;
  // The same for each of its windows, with the framebuffer pixels (from the bottom-left corner)
  // it may paint: a frame that changed a few draws only their rectangles again.
  std::vector<UiPart> parts() const;
  // Paints the ended frame into the bound framebuffer of `framebuffer_height` pixels; only
  // inside `clip` (framebuffer pixels, from the bottom-left corner) when there is one.
  void draw(const std::optional<PixelRect>& clip, uint32_t framebuffer_height);
  // After a frame went to the screen: the first one with no button or finger down starts
  // building the complete atlas, and so does a later one when texts brought new characters.
  void frame_presented();

  // A text the interface shows or may show (a title, a search hit, typed text): its characters
  // beyond the complete atlas's scripts go into the next complete atlas.
  void want_text(std::string_view text);
  void want_char(char32_t ch);

  // Whether the interface needs a frame soon without new input (a window still being measured,
  // a hover text waiting for its delay, a caret's blink): 0 none, else seconds from now.
  float next_frame_in() const;

  // Text fields want the input method; the window is told when that changes. While a text box
  // of the page is open (`box_open`) text input stays on, also before its field has the keyboard.
  void update_text_input(platform::Window& window, bool box_open);
  // Text input on at once, before any field asks for it: the keys that follow a click opening a
  // text box give text even before the next frame.
  void allow_text_input(platform::Window& window);
  // Whether a text field of the interface had the keyboard in the last frame drawn.
  bool text_input() const { return text_input_; }
  // Backspace and Delete presses (each with its release) for the next frame, as an on-screen
  // keyboard's deletions around the cursor; at most kMaxDeleteKeys of each per frame.
  void add_delete_keys(uint32_t backspaces, uint32_t deletes);
  static constexpr uint32_t kMaxDeleteKeys = 256;
  // The pen as the interface's pointer (logical points): moved, primary button pressed or
  // released, or gone; taken by the next frame.
  void add_pen_pointer(pen::PointerKind kind, float x, float y);

 private:
  Gui() = default;
  // The atlas changed: the renderer's texture is made anew and the processor's copy goes.
  void replace_font_texture();
  // Takes over a complete atlas that has arrived for the current scale.
  void take_complete_fonts();

  ImGuiContext* context_ = nullptr;
  float pixels_per_point_ = 1.0f;
  int frames_after_input_ = 0;
  // The places and sizes of the toolkit's windows in the last frame: while they still change
  // (a window fitting itself to new contents takes a frame or two), more frames must come.
  std::vector<float> window_layout_;
  bool layout_settling_ = false;
  bool text_input_ = false;
  // What the window was last told; at first nothing, and the window system's start state stands.
  bool ime_allowed_ = false;
  bool sdl_ready_ = false;
  bool gl_ready_ = false;
  uint64_t touch_finger_ = 0;
  bool touch_down_ = false;
  // Events kept back for the next frame, in order, from a modifier key's change that follows a
  // key press of the same frame on (see process_event); and whether the frame has such a press.
  std::vector<SDL_Event> held_events_;
  bool key_pressed_in_frame_ = false;
  platform::RedrawRequester redraw_;
  bool complete_fonts_started_ = false;
  bool complete_fonts_building_ = false;
  bool text_awaits_glyphs_ = false;  // a toast or tab waits for the next atlas
  // Characters beyond the complete coverage that texts hold, in order of first sight; the
  // atlas in use holds the first `extra_in_atlas_` (or is being built with them).
  std::vector<char32_t> extra_chars_;
  std::set<char32_t> extra_seen_;
  size_t extra_in_atlas_ = 0;
  ui::BackgroundFontsBuild complete_fonts_;
  unsigned int font_texture_ = 0;  // ours once an atlas replaced the first one
};

}  // namespace tavrin
