// The headless half of the pen tablet: the plain records the tablet layer's tool events become,
// the order a batch of them is handled in, the ids of stylus buttons and their learning, and
// the pen's pressure. The records are copied out of the layer before anything is handled, so
// the layer's own state is free again.
//
// `pen_record_step` is the pen itself: from one record and the pen's state it decides what the
// tip does (draw with its curved pressure, erase with the eraser end or an Erase button, lend a
// button's tool while held, select, place text, make space, pan in read-only mode, or work the
// interface as its pointer) and returns the steps for the program to carry out, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "editing/tool.h"
#include "geometry/vocabulary.h"
#include "interface/more_functions.h"
#include "settings/ui_settings.h"

namespace tavrin {

enum class PenRecordKind : uint8_t { In = 0, Out = 1, Down = 2, Up = 3, Pose = 4, Button = 5 };

struct PenRecord {
  PenRecordKind kind = PenRecordKind::Pose;
  float x = 0.0f;  // Pose: logical pixels of the window surface
  float y = 0.0f;
  std::optional<float> raw_pressure;  // Pose: 0..1 as reported; none when the event carried none
  uint64_t button_id = 0;             // Button
  bool pressed = false;               // Button
  uint64_t tool_key = 0;              // the tool's identity while it is in range
  bool eraser = false;                // the eraser end or an eraser tool
};

// Puts a batch in handling order: a Down waits for the next Pose of the batch and comes right
// after it, so the stroke starts where the pose puts it and with its pressure; any other event
// (or another Down) first releases a waiting Down before itself, and a Down still waiting at the
// end comes last.
std::vector<PenRecord> order_pen_batch(const std::vector<PenRecord>& events);

// A stylus button's stored id: SipHash-1-3 with zero keys over the button code's four
// little-endian bytes, the same on every run.
uint64_t stylus_button_id(uint32_t code);

// What a pressed button does: its entry's action, or for an unknown button Erase, learned
// (appended to the list) while the list has room.
struct ButtonPress {
  StylusAction action = StylusAction::Erase;
  std::optional<size_t> row;  // the entry's index; none for an unlearned button
  bool learned = false;       // the list grew: the settings are to be saved
};
ButtonPress press_stylus_button(std::vector<StylusButton>& buttons, uint64_t id);

// What the tip is doing while it is down.
enum class PenTouch : uint8_t { None, Stroke, Erase, Select, MakeSpace, Pan, Interface };

struct PenState {
  bool near = false;
  std::optional<uint64_t> tool_key;  // the tool in range
  PenTouch touch = PenTouch::None;
  Vec2 position;                     // screen pixels of the last pose
  Vec2 pan_from;                     // where the read-only pan last was
  float pressure = 0.5f;             // curved; kept by a pose without pressure
  std::optional<Tool> restore_tool;  // the tool before a stylus button lent its own
  std::optional<StylusButton> held_button;
};

// What the program around the pen answers. Points are logical (window points) for the
// interface questions and screen pixels for the selection.
struct PenContext {
  float scale = 1.0f;  // screen pixels per logical pixel
  bool read_only = false;
  Tool tool = Tool::Pen;
  PressureCurve curve;
  bool has_selection = false;
  std::function<bool(Vec2)> on_interface;   // a panel or an interface layer above the page
  std::function<bool(Vec2)> on_suggestion;  // the offered math result
  std::function<bool(Vec2)> on_selection;   // the selection's box, a handle or a selected stroke
};

// The steps the program carries out for a record, in order.
namespace pen {
struct Arrived {};  // resting fingers become palm, touch is blocked
struct Left {};     // touch stays blocked a moment longer
enum class PointerKind : uint8_t { Move, Press, Release, Gone };
struct Pointer {  // the interface's pointer, logical pixels
  PointerKind kind = PointerKind::Move;
  Vec2 at;
};
struct Hover {
  Vec2 at;
};
struct StrokeBegin {
  Vec2 at;
  float pressure = 0.5f;
};
struct StrokeExtend {
  Vec2 at;
  float pressure = 0.5f;
};
struct StrokeEnd {
  std::optional<Vec2> last_point;  // none when the pen left without lifting
  float pressure = 0.5f;
};
struct StrokeAbandon {};
struct EraseAt {
  Vec2 at;
};
struct EraseEnd {};
struct PanStart {};
struct PanBy {
  Vec2 delta;
};
struct PanEnd {
  bool fling = false;
};
struct SelectPress {
  Vec2 at;
};
struct SelectMove {
  Vec2 at;
};
struct SelectRelease {};
struct ClearSelection {};
struct PlaceText {
  Vec2 at;
};
struct MakeSpaceBegin {
  Vec2 at;
};
struct MakeSpaceMove {
  Vec2 at;
};
struct MakeSpaceEnd {};
struct ChooseTool {
  Tool tool = Tool::Pen;
};
struct AcceptSuggestion {
  Vec2 at;  // logical
};
struct ButtonsLearned {};  // the learned list grew: save it
struct LightButton {
  std::optional<size_t> row;  // the settings row lit while its button is held
};
struct RawPressure {
  float value = 0.0f;
};
using Action = std::variant<Arrived, Left, Pointer, Hover, StrokeBegin, StrokeExtend, StrokeEnd, StrokeAbandon, EraseAt,
                            EraseEnd, PanStart, PanBy, PanEnd, SelectPress, SelectMove, SelectRelease, ClearSelection,
                            PlaceText, MakeSpaceBegin, MakeSpaceMove, MakeSpaceEnd, ChooseTool, AcceptSuggestion,
                            ButtonsLearned, LightButton, RawPressure>;
}  // namespace pen

// One record of an ordered batch; `buttons` is the learned list (a new button may join it).
std::vector<pen::Action> pen_record_step(PenState& pen, const PenRecord& record, const PenContext& context,
                                         std::vector<StylusButton>& buttons);

}  // namespace tavrin
