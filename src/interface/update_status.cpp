/*
 * Maps the updater's state to one button label by visiting the variant and passing a German text
 * through the translation table.
 */
#include "interface/update_status.h"

#include <cstdint>

#include "base/floats.h"
#include "i18n/i18n.h"

namespace tavrin {

std::string update_button_text(const UpdateState& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, update_state::Checking>) {
          return std::string(tr("🔄  Suche nach Updates …"));
        } else if constexpr (std::is_same_v<S, update_state::Available>) {
          return format_named(tr("🚀  Update {version} verfügbar"), {{"version", s.release.tag_name}});
        } else if constexpr (std::is_same_v<S, update_state::Installing>) {
          // Clamping before scaling keeps the number within 0 to 100: a fraction of 0.426 shows
          // 43, one of 1.2 shows 100.
          const float percent = round_half_away(clamp_f(s.fraction, 0.0f, 1.0f) * 100.0f);
          return format_named(tr("⏳  Update lädt … {percent} %"), {{"percent", saturating_cast<uint64_t>(percent)}});
        } else if constexpr (std::is_same_v<S, update_state::Ready>) {
          return std::string(tr("✔  Update bereit"));
        } else {
          // Takes whichever state is not named above, so a state added to the variant compiles
          // without a text of its own.
          return std::string(tr("🔄  Updates & Versionen"));
        }
      },
      state);
}

}  // namespace tavrin
