#pragma once
// Native windows: their events and the operations on a window by its role names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/handles.h"

namespace host {

enum class WindowEventKind { Resized, ScaleFactorChanged, Moved, Focused, Unfocused, CloseRequested, Destroyed };
struct WindowEvent {
  WindowEventKind kind;
  PhysicalSize size;   // Resized, ScaleFactorChanged
  double scale = 1.0;  // ScaleFactorChanged
};
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;

Result<Window> create_window(const App& app, const std::string& label, const std::string& title, LogicalSize size);
std::optional<Window> lookup_window(const App& app, std::string_view label);
Result<PhysicalSize> window_inner_size(const Window& w);
Result<double> window_scale_factor(const Window& w);
Result<bool> window_is_focused(const Window& w);
Status set_window_title(const Window& w, const std::string& title);
void on_window_event(const Window& w, WindowEventHandler handler);

}  // namespace host
