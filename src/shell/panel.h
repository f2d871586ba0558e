#pragma once
// The layout of the toolbar, the browser area and the side panel, and the panel's slide.

#include <atomic>
#include <cstdint>

#include "host/host.h"

namespace shell {

inline constexpr double kToolbarHeight = 44;
inline constexpr double kPanelWidthShare = 0.6;
inline constexpr double kPanelMaxWidth = 380;
inline constexpr double kFullSlideMs = 260;
inline constexpr double kShortestSlideShare = 0.25;
inline constexpr auto kSlideStep = std::chrono::milliseconds(8);

// The panel state last requested, and a count that every toggle moves on.
extern std::atomic<bool> panel_open;
extern std::atomic<uint64_t> panel_generation;
// How far the panel is slid in: 0.0 out, 1.0 fully in.
double panel_progress();

// Places toolbar, browser and panel from the window's current size and the slide progress.
void layout_views(const host::Window& window);

// Opens (true) or closes (false) the panel; the requested state or an error text.
base::Result<bool> set_panel_open(const host::App& app, bool open);

struct Slide {
  host::Window window;
  host::View panel;
  bool open;
  uint64_t generation;
};
// The body of one slide thread.
void animate_panel(const Slide& slide);

void on_main_window_event(const host::Window& window, const host::WindowEvent& event);

// For tests: put the process-wide panel state back to its start values.
void reset_panel_state_for_tests();

}  // namespace shell
