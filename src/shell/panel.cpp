/*
 * Lays out the toolbar, the browser area and the side panel in the main window, and slides the
 * panel in or out on a detached thread. set_panel_open stores the requested state and advances
 * panel_generation. When opening, it also shows the panel. It then lays out at once, tells the
 * toolbar, and starts animate_panel, which moves the shared progress value towards 0 or 1 and lays
 * out again at each step. A slide thread stops as soon as the generation is no longer its own, so
 * a newer toggle takes over from the progress reached so far. Resizes and scale changes also lay
 * out again.
 */
#include "shell/panel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/clock.h"
#include "base/thread.h"
#include "host/view_labels.h"
#include "shell/constants.h"

namespace shell {

std::atomic<bool> panel_open{false};
std::atomic<uint64_t> panel_generation{0};

namespace {

// The progress is written by slide threads and read by every layout, on whichever thread calls it.
std::mutex progress_lock;
double progress = 0.0;

void set_progress(double p) {
  std::lock_guard<std::mutex> guard(progress_lock);
  progress = p;
}

}  // namespace

double panel_progress() {
  std::lock_guard<std::mutex> guard(progress_lock);
  return progress;
}

void reset_panel_state_for_tests() {
  panel_open = false;
  // The count only ever grows, so a slide left over from an earlier test can never pass for one of
  // the next test's.
  panel_generation.fetch_add(1);
  set_progress(0.0);
}

void layout_views(const host::Window& window) {
  auto size = host::window_inner_size(window);
  if (!size) return;
  auto scale_read = host::window_scale_factor(window);
  const double scale = scale_read.ok() ? *scale_read : 1.0;
  // The inner size divided by the scale factor gives logical units: 1600 wide at scale 2 gives w =
  // 800.
  const double w = size->width / scale;
  const double h = size->height / scale;
  const host::App& app = window.app();

  if (auto toolbar = host::lookup_view(app, host::kToolbarView)) {
    (void)host::set_view_position(*toolbar, {0, 0});
    (void)host::set_view_size(*toolbar, {w, kToolbarHeight});
  }
  const double p = panel_progress();
  const bool open = panel_open.load();
  // For w = 800, 0.6 × 800 = 480 is capped to 380; for w = 500 the panel is 300 wide.
  const double panel_width = std::min(kPanelWidthShare * w, kPanelMaxWidth);
  // Clamped so that a window shorter than the toolbar gives a zero height, not a negative one.
  const double lower_height = std::max(h - kToolbarHeight, 0.0);
  if (auto browser = host::lookup_view(app, host::kBrowserView)) {
    // The browser area is narrowed only once the panel is fully in; while it slides, the panel
    // lies over the browser area.
    const double reserved = (open && p >= 1.0) ? panel_width : 0.0;
    (void)host::set_view_position(*browser, {0, kToolbarHeight});
    (void)host::set_view_size(*browser, {std::max(w - reserved, 0.0), lower_height});
  }
  // The panel's left edge is at w − p × panel_width. At p = 0 it sits just past the right edge.
  // With w = 800, width 380 and p = 0.5, it sits at 610.
  if (auto panel = host::lookup_view(app, host::kPanelView)) {
    (void)host::set_view_position(*panel, {w - p * panel_width, kToolbarHeight});
    (void)host::set_view_size(*panel, {panel_width, lower_height});
  }
}

base::Result<bool> set_panel_open(const host::App& app, bool open) {
  panel_open.exchange(open);
  // fetch_add returns the old count, so adding 1 gives the value now stored, which this slide
  // carries.
  const uint64_t generation = panel_generation.fetch_add(1) + 1;
  auto panel = host::lookup_view(app, host::kPanelView);
  if (!panel) return base::error(std::string(kPanelViewMissing));
  auto window = host::lookup_window(app, "main");
  if (!window) return base::error(std::string(kMainWindowMissing));
  if (open) {
    if (auto shown = host::show_view(*panel); !shown) return shown.error();
  }
  // This layout already sees the new open flag. On a close, the browser area gets its full width
  // at once, and the panel still lies over it until the slide ends.
  layout_views(*window);
  (void)host::emit_to_view(app, host::kToolbarView, "panel-state", base::Json(open));
  Slide slide{*window, *panel, open, generation};
  // The Slide is captured by value, so the thread does not depend on this call's locals.
  base::spawn_detached_or_die([slide] { animate_panel(slide); }, "panel-slide");
  return open;
}

void animate_panel(const Slide& slide) {
  const double start = panel_progress();
  const double target = slide.open ? 1.0 : 0.0;
  const double distance = target - start;
  // A full slide takes 1 × 260 = 260 ms. A reversal at progress 0.9 back to 1.0 covers 0.1, which
  // is raised to the 0.25 floor, so it takes 65 ms.
  const double duration_ms = std::max(std::fabs(distance), kShortestSlideShare) * kFullSlideMs;
  const base::MonoTime began = base::monotonic_now();
  for (;;) {
    // A newer toggle has moved the count on, and its own thread carries on from the progress left
    // here.
    if (panel_generation.load() != slide.generation) return;
    const double elapsed_ms = std::chrono::duration<double, std::milli>(base::monotonic_now() - began).count();
    const double f = std::min(elapsed_ms / duration_ms, 1.0);
    // Ease-out curve: at f = 0.5 the panel has covered 1 − 0.5⁴ = 0.9375 of the distance.
    set_progress(start + distance * (1.0 - std::pow(1.0 - f, 4)));
    layout_views(slide.window);
    if (f >= 1.0) break;
    base::sleep_thread(kSlideStep);
  }
  // An opening slide ends with the panel already shown, so only a closing slide hides it.
  if (slide.open) return;
  // The generation check and the hide happen together on the main thread: checked here, a toggle
  // that opens the panel in between would have its panel hidden under it.
  const host::View panel = slide.panel;
  const uint64_t generation = slide.generation;
  (void)host::run_on_main_thread(panel.app(), [panel, generation] {
    if (panel_generation.load() == generation) (void)host::hide_view(panel);
  });
}

void on_main_window_event(const host::Window& window, const host::WindowEvent& event) {
  using K = host::WindowEventKind;
  // Other window events need no new layout.
  if (event.kind != K::Resized && event.kind != K::ScaleFactorChanged) return;
  if (auto menu = host::lookup_view(window.app(), host::kExtensionsMenuView)) (void)host::hide_view(*menu);
  layout_views(window);
}

}  // namespace shell
