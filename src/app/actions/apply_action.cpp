#include "app/actions.h"

#include <utility>
#include <variant>

#include "app/actions/handlers.h"

namespace tavrin {

void apply_action(AppState& state, UiAction action, ThumbnailRequests& thumbnails, platform::ActiveEventLoop& loop) {
  actions::ActionFrame frame{thumbnails, loop};
  // The action is consumed: its texts and lists go when the handler returns.
  std::visit([&](auto& a) { actions::run(state, a, frame); }, action);
}

void apply_actions(AppState& state, ActionList list, ThumbnailRequests& thumbnails, platform::ActiveEventLoop& loop) {
  for (UiAction& action : list) apply_action(state, std::move(action), thumbnails, loop);
}

}  // namespace tavrin
