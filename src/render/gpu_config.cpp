/*
 * Turns what a driver reports about adapters, window surface and limits into decisions, without
 * making a graphics call. choose_present_mode is the shared rule: choose_adapter uses it to accept
 * or skip a candidate, and plan_configure_surface uses it to replace a mode the surface has
 * stopped offering. is_srgb and remove_srgb_suffix tie the surface format to the format rendered
 * in. The one state changed in place is the caller's SurfaceState, and the one outside input is
 * the environment variable behind force_fifo_requested.
 */
#include "render/gpu_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tavrin {
namespace {

bool contains(std::span<const PresentMode> modes, PresentMode m) {
  return std::find(modes.begin(), modes.end(), m) != modes.end();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    // The high bits of the lead byte give the sequence length, its low bits the first part of the
    // code point. A stray continuation byte such as 0x80 matches no pattern and fails.
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Must come before the loop below, which would otherwise read past n when the text ends inside
    // a sequence.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach. len is 2 to 4 here, so the first two table entries only pad the index.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

bool is_srgb(TextureFormat f) {
  return f == TextureFormat::Rgba8UnormSrgb || f == TextureFormat::Bgra8UnormSrgb;
}

TextureFormat remove_srgb_suffix(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb: return TextureFormat::Rgba8Unorm;
    case TextureFormat::Bgra8UnormSrgb: return TextureFormat::Bgra8Unorm;
    default: return f;
  }
}

const char* present_mode_name(PresentMode m) {
  switch (m) {
    case PresentMode::AutoVsync: return "AutoVsync";
    case PresentMode::AutoNoVsync: return "AutoNoVsync";
    case PresentMode::Fifo: return "Fifo";
    case PresentMode::FifoRelaxed: return "FifoRelaxed";
    case PresentMode::Immediate: return "Immediate";
    case PresentMode::Mailbox: return "Mailbox";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "Fifo";
}

bool force_fifo_from_env(const char* value) {
  if (value == nullptr) return false;
  // The text's meaning plays no part, so "0" forces Fifo just as "1" does.
  return valid_utf8(reinterpret_cast<const unsigned char*>(value), std::strlen(value));
}

bool force_fifo_requested() { return force_fifo_from_env(std::getenv("TAVRIN_FORCE_FIFO")); }

std::optional<PresentMode> choose_present_mode(std::span<const PresentMode> offered, bool force_fifo) {
  static constexpr PresentMode kPreferred[] = {PresentMode::Mailbox, PresentMode::Fifo};
  static constexpr PresentMode kFifoOnly[] = {PresentMode::Fifo};
  // The two arrays differ in length and so in type; both arms need the conversion to give the
  // conditional one common type.
  const std::span<const PresentMode> candidates =
      force_fifo ? std::span<const PresentMode>(kFifoOnly) : std::span<const PresentMode>(kPreferred);
  // Our order decides, not the surface's: {Fifo, Mailbox} gives Mailbox unless Fifo is forced.
  for (PresentMode m : candidates) {
    if (contains(offered, m)) return m;
  }
  if (offered.empty()) return std::nullopt;
  // Forcing is a preference, not a guarantee: {Immediate, Mailbox} without Fifo gives Immediate
  // even when forced.
  return offered.front();
}

AdapterSelection choose_adapter(std::span<const AdapterCandidate> candidates, bool force_fifo) {
  AdapterSelection result;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const AdapterCandidate& c = candidates[i];
    const std::optional<PresentMode> mode = choose_present_mode(c.caps.present_modes, force_fifo);
    // mode is none only for an empty mode list, so a candidate is skipped exactly when one of its
    // three lists is empty.
    if (c.caps.formats.empty() || !mode || c.caps.alpha_modes.empty()) {
      result.messages.push_back("[Grafik] Adapter " + c.info.name + " (" + c.info.backend +
                                ") bietet für das Fenster keine Darstellung an, versuche den nächsten.\n");
      continue;
    }
    result.messages.push_back("[Grafik] Adapter: " + c.info.name + " (" + c.info.backend +
                              "), Darstellungsmodus " + present_mode_name(*mode) + "\n");
    // The index counts skipped candidates too, so it fits the caller's list. Candidates after the
    // chosen one are not looked at and leave no message.
    result.choice = AdapterChoice{i, *mode};
    break;
  }
  return result;
}

std::string no_adapter_message() {
  // The example names the switch of our GL layer's driver that selects its software renderer.
  return "Keine nutzbare Grafikschnittstelle gefunden.\n"
         "Häufigste Ursache: Der Benutzer darf nicht auf die Grafikkarte zugreifen (/dev/dri).\n"
         "Prüfen mit `ls -l /dev/dri` und `groups`; ggf. `sudo usermod -aG render,video $USER`\n"
         "und neu anmelden. Alternativ einen Software-Renderer installieren (Paket mesa-vulkan-drivers)\n"
         "oder die Schnittstelle festlegen, z. B. `LIBGL_ALWAYS_SOFTWARE=1 tavrin`.";
}

std::string no_present_modes_message(const std::string& translated_hint) {
  return "[Grafik] Fenster kann derzeit nicht dargestellt werden (keine Darstellungsmodi). " +
         translated_hint + "\n";
}

SurfaceConfig make_surface_config(const SurfaceCapabilities& caps, uint32_t width, uint32_t height,
                                  PresentMode mode) {
  SurfaceConfig config;
  if (!caps.formats.empty()) {
    // Any format but the two sRGB ones qualifies: {Bgra8UnormSrgb, Rgb10a2Unorm} gives
    // Rgb10a2Unorm.
    const auto linear = std::find_if(caps.formats.begin(), caps.formats.end(),
                                     [](TextureFormat f) { return !is_srgb(f); });
    config.format = linear != caps.formats.end() ? *linear : caps.formats.front();
  }
  // True only when every offered format is sRGB; the view format is then the same one
  // render_format returns.
  if (is_srgb(config.format)) config.view_formats = {remove_srgb_suffix(config.format)};
  config.width = std::max(width, 1u);
  config.height = std::max(height, 1u);
  config.present_mode = mode;
  config.desired_maximum_frame_latency = 1;
  if (!caps.alpha_modes.empty()) config.alpha_mode = caps.alpha_modes.front();
  return config;
}

TextureFormat render_format(const SurfaceConfig& config) { return remove_srgb_suffix(config.format); }

uint32_t choose_sample_count(std::span<const uint32_t> offered_sample_counts) {
  const bool four = std::find(offered_sample_counts.begin(), offered_sample_counts.end(), 4u) !=
                    offered_sample_counts.end();
  return four ? 4 : 1;
}

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // can be; hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

uint32_t choose_sample_count(std::span<const uint32_t> offered_sample_counts, std::string_view renderer) {
  return is_software_renderer(renderer) ? 1 : choose_sample_count(offered_sample_counts);
}

Result<GpuLimits, std::string> device_limits(const GlReportedLimits& reported) {
  // Holds the defaults and is returned unchanged; the reported values only decide between success
  // and error.
  const GpuLimits limits;
  struct Check {
    const char* name;
    int64_t required;
    int64_t allowed;
  };
  // Both sides are widened to int64_t, so signed driver values compare correctly with unsigned
  // limits. The first failing entry makes the error text: a texture size of 4096 fails against
  // 8192 before the other limits are tested.
  const Check checks[] = {
      {"max_texture_dimension_2d", limits.max_texture_dimension_2d, reported.max_texture_size},
      {"max_texture_dimension_2d (render targets)", limits.max_texture_dimension_2d,
       reported.max_renderbuffer_size},
      // One 32-byte camera block is all the canvas binds.
      {"max_uniform_buffer_binding_size", 32, reported.max_uniform_block_size},
      // The smoothed ink strip reads six attributes per vertex: its own two and the positions
      // of the two strip vertices on either side.
      {"max_vertex_attributes", 6, reported.max_vertex_attribs},
  };
  for (const Check& c : checks) {
    if (c.allowed < c.required) {
      return make_error("Limit '" + std::string(c.name) + "' value " + std::to_string(c.required) +
                        " is better than allowed " + std::to_string(c.allowed));
    }
  }
  return limits;
}

ConfigurePlan plan_configure_surface(SurfaceState& state, uint32_t width, uint32_t height,
                                     const SurfaceCapabilities* caps, bool force_fifo) {
  ConfigurePlan plan;
  // Returns before state is touched, with the plan's default step Unchanged.
  if (width == 0 || height == 0) return plan;
  state.surface_width = width;
  state.surface_height = height;
  state.config.width = width;
  state.config.height = height;
  if (caps == nullptr) {
    plan.step = ConfigureStep::SizeOnly;
    return plan;
  }
  // A mode still offered stays, even if force_fifo would now choose another. With an empty list
  // the choice is none and the old mode is kept for a later call.
  if (!contains(caps->present_modes, state.config.present_mode)) {
    if (const auto mode = choose_present_mode(caps->present_modes, force_fifo)) {
      state.config.present_mode = *mode;
    }
  }
  if (caps->present_modes.empty()) {
    plan.step = ConfigureStep::NoPresentModes;
    // The flag is read before it is set, so only the first call that finds no modes asks for the
    // message; nothing here clears it again.
    plan.print_no_present_modes = !state.present_modes_warned;
    state.present_modes_warned = true;
    return plan;
  }
  plan.step = ConfigureStep::Configure;
  return plan;
}

}  // namespace tavrin
