/*
 * Pins the decisions made while setting up the GPU: which adapter, present mode, surface format,
 * sample count and device limits to use, and what to do when the window changes size. The
 * functions under test work on plain lists of capabilities and on strings, so no graphics device
 * is needed. Adapter choice relies on the same present mode preference that the table here spells
 * out. Reconfiguring goes through a SurfaceState that the planner updates in place, so the order
 * of calls on one state matters in those tests.
 */
#include "render/gpu_config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

using PM = PresentMode;
using TF = TextureFormat;

TEST(ForceFifo, AnyValidValueCountsAlsoEmpty) {
  EXPECT_FALSE(force_fifo_from_env(nullptr));
  EXPECT_TRUE(force_fifo_from_env(""));
  // The value is not interpreted: even "0" forces Fifo, and only an unset or undecodable variable
  // leaves it off.
  EXPECT_TRUE(force_fifo_from_env("0"));
  EXPECT_TRUE(force_fifo_from_env("ja \xC3\xA4"));
  EXPECT_FALSE(force_fifo_from_env("\xFF"));       // not UTF-8: unset
  EXPECT_FALSE(force_fifo_from_env("\xC0\xAF"));   // overlong
  EXPECT_FALSE(force_fifo_from_env("\xED\xA0\x80"));  // surrogate
}

// Unforced, Mailbox wins, then Fifo, then the first mode offered. Forced, Mailbox is passed over
// even if Fifo is missing, so {Immediate, Mailbox} gives Immediate.
TEST(ChoosePresentMode, PreferenceTable) {
  struct Case {
    std::vector<PM> offered;
    bool force;
    std::optional<PM> expected;
  } cases[] = {
      {{PM::Fifo, PM::Mailbox}, false, PM::Mailbox},
      {{PM::Fifo, PM::Mailbox}, true, PM::Fifo},  // forced, even when Mailbox is offered
      {{PM::Immediate, PM::Fifo}, false, PM::Fifo},
      {{PM::Immediate, PM::FifoRelaxed}, false, PM::Immediate},  // neither: the first offered
      {{PM::Immediate, PM::Mailbox}, true, PM::Immediate},
      {{}, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_present_mode(c.offered, c.force), c.expected);
}

SurfaceCapabilities caps(std::vector<TF> f, std::vector<PM> p, std::vector<AlphaMode> a) {
  return {std::move(f), std::move(p), std::move(a)};
}

TEST(ChooseAdapter, SkipsAdaptersThatCannotPresent) {
  // The first three each lack one thing: a format, an alpha mode, a present mode. The fourth is
  // the first with all three, and the fifth shows that the search stops there.
  const std::vector<AdapterCandidate> candidates = {
      {{"GPU A", "Gl"}, caps({}, {PM::Fifo}, {AlphaMode::Opaque})},
      {{"GPU B", "Gl"}, caps({TF::Rgba8Unorm}, {PM::Fifo}, {})},
      {{"GPU C", "Gl"}, caps({TF::Rgba8Unorm}, {}, {AlphaMode::Opaque})},
      {{"llvmpipe", "Gl"}, caps({TF::Rgba8Unorm}, {PM::Immediate, PM::Fifo}, {AlphaMode::Opaque})},
      {{"never reached", "Gl"}, caps({TF::Rgba8Unorm}, {PM::Fifo}, {AlphaMode::Opaque})},
  };
  const AdapterSelection s = choose_adapter(candidates, false);
  ASSERT_TRUE(s.choice);
  EXPECT_EQ(s.choice->index, 3u);
  EXPECT_EQ(s.choice->present_mode, PM::Fifo);
  // Three messages for the skipped adapters and one for the chosen one; the candidate after it
  // leaves no message.
  ASSERT_EQ(s.messages.size(), 4u);
  EXPECT_EQ(s.messages[0], "[Grafik] Adapter GPU A (Gl) bietet für das Fenster keine Darstellung an, versuche den nächsten.\n");
  EXPECT_EQ(s.messages[3], "[Grafik] Adapter: llvmpipe (Gl), Darstellungsmodus Fifo\n");

  const AdapterSelection none = choose_adapter(std::span(candidates).first(3), false);
  EXPECT_FALSE(none.choice);
  EXPECT_EQ(none.messages.size(), 3u);
}

TEST(NoAdapterMessage, FiveLinesInGerman) {
  const std::string m = no_adapter_message();
  // Five lines have four newlines because the last line ends without one.
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 4);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(m.rfind("Keine nutzbare Grafikschnittstelle gefunden.\nHäufigste Ursache: Der Benutzer darf nicht auf die "
                    "Grafikkarte zugreifen (/dev/dri).\n",
                    0),
            0u);
  EXPECT_NE(m.find("\noder die Schnittstelle festlegen, z. B. `"), std::string::npos);
  EXPECT_EQ(m.substr(m.size() - 2), "`.");
  // It is a key of the translation table, so English users read it in English.
  EXPECT_NE(tr(true, m), m);
  EXPECT_EQ(no_present_modes_message("Hinweis"),
            "[Grafik] Fenster kann derzeit nicht dargestellt werden (keine Darstellungsmodi). Hinweis\n");
}

// A format without sRGB is taken even if it is listed after sRGB ones, as in the second case. With
// only sRGB formats the first is kept and its plain counterpart becomes a view format, which is
// then what gets rendered to.
TEST(SurfaceConfig, FormatChoiceAndViewFormats) {
  struct Case {
    std::vector<TF> formats;
    TF format;
    std::vector<TF> views;
    TF render;
  } cases[] = {
      {{TF::Bgra8UnormSrgb, TF::Rgba8UnormSrgb}, TF::Bgra8UnormSrgb, {TF::Bgra8Unorm}, TF::Bgra8Unorm},
      {{TF::Rgba8UnormSrgb, TF::Bgra8UnormSrgb, TF::Rgba8Unorm}, TF::Rgba8Unorm, {}, TF::Rgba8Unorm},
      {{TF::Rgb10a2Unorm, TF::Rgba8Unorm}, TF::Rgb10a2Unorm, {}, TF::Rgb10a2Unorm},
  };
  for (const Case& c : cases) {
    const SurfaceConfig config =
        make_surface_config(caps(c.formats, {PM::Fifo}, {AlphaMode::PreMultiplied, AlphaMode::Opaque}), 0, 600, PM::Fifo);
    EXPECT_EQ(config.format, c.format);
    EXPECT_EQ(config.view_formats, c.views);
    EXPECT_EQ(render_format(config), c.render);
    EXPECT_EQ(config.width, 1u);  // a zero side is configured as 1
    EXPECT_EQ(config.height, 600u);
    // Both alpha modes are offered, and the one listed first is taken.
    EXPECT_EQ(config.alpha_mode, AlphaMode::PreMultiplied);
    EXPECT_EQ(config.desired_maximum_frame_latency, 1u);
  }
}

TEST(SampleCount, FourWhenOffered) {
  const uint32_t four[] = {2, 4, 8};
  const uint32_t two[] = {2};
  EXPECT_EQ(choose_sample_count(four), 4u);
  // Two samples are not used as a middle way: without four the count drops to one.
  EXPECT_EQ(choose_sample_count(two), 1u);
  EXPECT_EQ(choose_sample_count({}), 1u);
}

// On a software rasteriser four samples multiply the raster work: one sample, edges smoothed by
// the ink shader; real GPUs keep four.
TEST(SampleCount, OneOnSoftwareRenderers) {
  // Four samples are on offer for all the renderers in the table, so a count of one can only come
  // from the name. The AMD name contains "LLVM" as well, so matching on that word alone would take
  // a real GPU for a software renderer; "LLVMPIPE" shows that case is ignored.
  const uint32_t four[] = {2, 4, 8};
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"LLVMPIPE", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
    EXPECT_EQ(choose_sample_count(four, c.renderer), c.software ? 1u : 4u) << c.renderer;
    // Shader smoothing must be on exactly when there is one sample, or edges would be left jagged
    // or smoothed twice.
    EXPECT_EQ(ink_edge_smoothing(choose_sample_count(four, c.renderer)), c.software) << c.renderer;
  }
  const uint32_t two[] = {2};
  EXPECT_EQ(choose_sample_count(two, "NVIDIA GeForce GTX 1650/PCIe/SSE2"), 1u);
  EXPECT_TRUE(ink_edge_smoothing(1));  // nothing multisamples the edges: the shader does
}

TEST(DeviceLimits, DefaultsOrTheLayersError) {
  GlReportedLimits r{16384, 16384, 65536, 16};
  auto ok = device_limits(r);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->max_texture_dimension_2d, 8192u);  // the defaults, not the driver's maximum
  EXPECT_EQ(ok->max_buffer_size, 256ull << 20);

  // Half of the 8192 that the defaults ask for: the request fails with an error instead of being
  // lowered to what the driver has.
  r.max_texture_size = 4096;
  auto small = device_limits(r);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), "Limit 'max_texture_dimension_2d' value 8192 is better than allowed 4096");
  // One limit that falls short is enough to fail, even with the other values sufficient.
  r = {8192, 2048, 65536, 16};
  EXPECT_FALSE(device_limits(r));
}

TEST(PlanConfigureSurface, ZeroSideChangesNothing) {
  SurfaceState s;
  s.config = make_surface_config(caps({TF::Rgba8Unorm}, {PM::Fifo}, {AlphaMode::Opaque}), 800, 600, PM::Fifo);
  s.surface_width = 800;
  s.surface_height = 600;
  const SurfaceCapabilities c = caps({TF::Rgba8Unorm}, {PM::Fifo}, {AlphaMode::Opaque});
  const SurfaceState before = s;
  // Usable capabilities are passed on purpose, so the zero width alone is what stops the call
  // before it touches the state.
  EXPECT_EQ(plan_configure_surface(s, 0, 600, &c, false).step, ConfigureStep::Unchanged);
  EXPECT_EQ(s.config, before.config);
  EXPECT_EQ(s.surface_width, 800u);
}

TEST(PlanConfigureSurface, SuspendedStoresTheSizeOnly) {
  SurfaceState s;
  // Null capabilities stand for a suspended surface. The size goes into both the state and its
  // config, ready for a later configure.
  EXPECT_EQ(plan_configure_surface(s, 1024, 768, nullptr, false).step, ConfigureStep::SizeOnly);
  EXPECT_EQ(s.surface_width, 1024u);
  EXPECT_EQ(s.config.height, 768u);
}

TEST(PlanConfigureSurface, ModeIsChosenAgainWhenItDisappears) {
  SurfaceState s;
  s.config.present_mode = PM::Mailbox;
  const SurfaceCapabilities keeps = caps({TF::Rgba8Unorm}, {PM::Fifo, PM::Mailbox}, {AlphaMode::Opaque});
  // Forcing only matters when a mode is being chosen; a current mode that is still offered is kept
  // without a new choice.
  EXPECT_EQ(plan_configure_surface(s, 10, 10, &keeps, true).step, ConfigureStep::Configure);
  EXPECT_EQ(s.config.present_mode, PM::Mailbox);  // still offered: kept, even when Fifo is forced now
  const SurfaceCapabilities moved = caps({TF::Rgba8Unorm}, {PM::Immediate, PM::Fifo}, {AlphaMode::Opaque});
  // Mailbox is gone, so the preference order applies again and picks Fifo although Immediate is
  // listed first.
  EXPECT_EQ(plan_configure_surface(s, 10, 10, &moved, false).step, ConfigureStep::Configure);
  EXPECT_EQ(s.config.present_mode, PM::Fifo);
}

// The state remembers that the warning was printed. The step is still reported as NoPresentModes
// the second time, but without the message.
TEST(PlanConfigureSurface, MissingModesWarnOncePerRun) {
  SurfaceState s;
  const SurfaceCapabilities none = caps({TF::Rgba8Unorm}, {}, {AlphaMode::Opaque});
  const SurfaceCapabilities some = caps({TF::Rgba8Unorm}, {PM::Fifo}, {AlphaMode::Opaque});
  ConfigurePlan p = plan_configure_surface(s, 10, 10, &none, false);
  EXPECT_EQ(p.step, ConfigureStep::NoPresentModes);
  EXPECT_TRUE(p.print_no_present_modes);
  p = plan_configure_surface(s, 20, 20, &none, false);
  EXPECT_EQ(p.step, ConfigureStep::NoPresentModes);
  EXPECT_FALSE(p.print_no_present_modes);
  EXPECT_EQ(plan_configure_surface(s, 30, 30, &some, false).step, ConfigureStep::Configure);
  // A successful configure in between does not rearm the warning.
  EXPECT_FALSE(plan_configure_surface(s, 40, 40, &none, false).print_no_present_modes);
}

}  // namespace
}  // namespace tavrin
