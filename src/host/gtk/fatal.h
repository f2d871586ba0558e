#pragma once
// Failures that must never cross a C callback: GTK and WebKit call us through C, so every callback
// body runs inside `guarded`, and an exception that escapes it ends the process with status 101
// after a report on standard error.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace host::gtk {

// Reports `what` on standard error and ends the process with status 101.
[[noreturn]] void die(std::string_view where, std::string_view what);

template <class F, class... Args>
decltype(auto) guarded(std::string_view where, F& f, Args&&... args) noexcept {
  try {
    return f(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    die(where, e.what());
  } catch (...) {
    die(where, "unknown exception");
  }
}

}  // namespace host::gtk
