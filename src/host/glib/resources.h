#pragma once
// Owners for the GLib resources that are not GObjects. Each frees its resource with GLib's own
// function when it goes, as `Owned<T>` unrefs an object: text that GLib allocated, a GError, one
// reference to a GBytes.

#include <glib.h>

#include <memory>
#include <string>
#include <string_view>

namespace host::glib {

// Frees a resource with `Free`, the function GLib names for it.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* resource) const {
    if (resource) Free(resource);
  }
};

// Text the caller must g_free ("transfer full" gchar*).
using Text = std::unique_ptr<char, FreeWith<g_free>>;
// A GError the caller owns.
using OwnedError = std::unique_ptr<GError, FreeWith<g_error_free>>;
// One reference to a GBytes.
using Bytes = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;

// The GError a call may set through its GError** parameter, freed with its owner:
// `ErrorOut error; f(..., error.out()); if (error) ...`.
class ErrorOut {
 public:
  ErrorOut() = default;
  ~ErrorOut() { g_clear_error(&error_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// The text a failure reports: the error's message, or `fallback` when there is none.
std::string error_text(const GError* error, std::string_view fallback = "unknown error");

}  // namespace host::glib
