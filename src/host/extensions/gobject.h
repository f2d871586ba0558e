#pragma once
// GObject ownership and signals for the runtime: every object it keeps has an owner that unrefs it,
// views are held weakly (the host owns them), and signal handlers are typed lambdas connected through
// one helper that keeps exceptions from crossing into C.

#include <glib-object.h>

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "base/log.h"

namespace host::extensions {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to `object`.
template <class T>
GOwned<T> retain(T* object) {
  return GOwned<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A weak reference: get() gives a strong one while the object lives, else nothing.
template <class T>
class WeakRef {
 public:
  explicit WeakRef(T* object) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;
  GOwned<T> get() const { return GOwned<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

// A failure inside a callback of the main loop is a broken invariant: it ends the process (101).
[[noreturn]] inline void fail_in_callback(std::string_view what) {
  base::print_stderr("fatal error in the extension runtime: " + std::string(what) + "\n");
  base::exit_process(101);
}

// Runs the body of a C callback; no exception leaves it.
template <class F>
auto guarded(F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    fail_in_callback(e.what());
  } catch (...) {
    fail_in_callback("unknown exception");
  }
}

template <class Signature>
struct Signal;

template <class R, class... Args>
struct Signal<R(Args...)> {
  // `handler(instance, args...)`; it lives as long as the connection.
  template <class Instance, class F>
  static gulong connect(Instance* instance, const char* name, F handler) {
    return g_signal_connect_data(instance, name, reinterpret_cast<GCallback>(&trampoline<Instance, F>),
                                 new F(std::move(handler)),
                                 [](gpointer data, GClosure*) { delete static_cast<F*>(data); }, GConnectFlags{});
  }

 private:
  template <class Instance, class F>
  static R trampoline(Instance* instance, Args... args, gpointer data) {
    return guarded([&]() -> R { return (*static_cast<F*>(data))(instance, args...); });
  }
};

// connect_signal<gboolean(JSCValue*, WebKitScriptMessageReply*)>(manager, "…", [](auto* m, auto* v, auto* r) {…});
template <class Signature, class Instance, class F>
gulong connect_signal(Instance* instance, const char* name, F handler) {
  return Signal<Signature>::template connect<Instance, F>(instance, name, std::move(handler));
}

// A GAsyncReadyCallback and its data for a one-shot lambda `done(source, result)`.
template <class F>
std::pair<GAsyncReadyCallback, gpointer> async_callback(F done) {
  GAsyncReadyCallback callback = [](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<F> body(static_cast<F*>(data));
    guarded([&] { (*body)(source, result); });
  };
  return {callback, new F(std::move(done))};
}

}  // namespace host::extensions
