#pragma once
// Owners for the GLib resources that are not GObjects. Each frees its resource with GLib's own
// function when it goes, as `Owned<T>` unrefs an object: text that GLib allocated, a GError, one
// reference to a GBytes, the cells of a list, a main-loop source.

#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
// The cells of a GList, not what they point to ("transfer container").
using List = std::unique_ptr<GList, FreeWith<g_list_free>>;

// A main-loop source by its id, removed from the loop when its owner goes or takes another. A
// source that ends itself (its callback returns G_SOURCE_REMOVE) calls ended() first, so that no
// one removes it again.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  ~SourceId() { reset(); }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) reset(std::exchange(other.id_, 0));
    return *this;
  }

  // Removes the source held, if any, and holds `id` instead.
  void reset(guint id = 0) {
    if (id_ != 0) g_source_remove(id_);
    id_ = id;
  }
  // The source has ended on its own: nothing is left to remove.
  void ended() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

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
