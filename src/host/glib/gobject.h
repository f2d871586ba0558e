#pragma once
// GObject ownership, typed signal connections and the fatal path of C callbacks.
//
// Every GObject the host keeps has an owner: `Owned<T>` holds one reference and drops it when it
// goes. GLib, GTK and WebKit call us through C, so every callback body runs inside `guarded`, and an
// exception that escapes it ends the process with status 101 after a report on standard error.
// Signals are connected through `connect`, which takes a callable with explicit parameter types:
// the signal's C parameters, instance first, user data left out. The callable is owned by the
// signal closure.

#include <gio/gio.h>
#include <glib-object.h>

#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace host::glib {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using Owned = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns ("transfer full").
template <class T>
Owned<T> adopt(T* object) {
  return Owned<T>(object);
}

// Takes a new reference, sinking a floating one (a fresh widget).
template <class T>
Owned<T> keep(T* object) {
  if (object) g_object_ref_sink(object);
  return Owned<T>(object);
}

// Takes a new reference to an object someone else owns ("transfer none").
template <class T>
Owned<T> retain(T* object) {
  if (object) g_object_ref(object);
  return Owned<T>(object);
}

// A weak reference: get() gives a strong one while the object lives, else nothing.
template <class T>
class WeakRef {
 public:
  explicit WeakRef(T* object) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;
  Owned<T> get() const { return adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

// Reports `what` from `where` on standard error and ends the process with status 101.
[[noreturn]] void die(std::string_view where, std::string_view what);

// Runs `f(args...)` for a C callback; an exception leaving it is fatal.
template <class F, class... Args>
decltype(auto) guarded(std::string_view where, F&& f, Args&&... args) noexcept {
  try {
    return std::forward<F>(f)(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    die(where, e.what());
  } catch (...) {
    die(where, "unknown exception");
  }
}

namespace detail {

template <class F, class Sig>
struct Thunk;

template <class F, class R, class... Args>
struct Thunk<F, R (F::*)(Args...) const> {
  static R call(Args... args, gpointer data) {
    auto& f = *static_cast<F*>(data);
    return guarded("a signal handler", f, args...);
  }
};

template <class F, class R, class... Args>
struct Thunk<F, R (F::*)(Args...)> : Thunk<F, R (F::*)(Args...) const> {};

}  // namespace detail

// Connects `fn` to `signal` of `instance`; returns the handler id.
template <class Instance, class F>
gulong connect(Instance* instance, const char* signal, F fn) {
  using Fn = std::decay_t<F>;
  auto* data = new Fn(std::move(fn));
  return g_signal_connect_data(
      instance, signal, G_CALLBACK((&detail::Thunk<Fn, decltype(&Fn::operator())>::call)), data,
      [](gpointer d, GClosure*) { delete static_cast<Fn*>(d); }, GConnectFlags(0));
}

// One signal handler, disconnected when its owner goes, so that no handler outlives what it works
// on. The instance must outlive the owner; a handler the instance has dropped already (a widget's
// dispose drops them all) is left alone.
class Connection {
 public:
  Connection() = default;
  // Owns the handler `id` of `instance`, as `connect` returns it.
  Connection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  ~Connection() { disconnect(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  void disconnect() {
    if (instance_ && id_ != 0 && g_signal_handler_is_connected(instance_, id_))
      g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// Drops the reference from an idle callback: for an object whose own signal is still running.
template <class T>
void release_later(Owned<T> object) {
  if (!object) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        g_object_unref(p);
        return G_SOURCE_REMOVE;
      },
      object.release(), nullptr);
}

// A GAsyncReadyCallback and its data for a one-shot callable `done(source, result)`.
template <class F>
std::pair<GAsyncReadyCallback, gpointer> async_callback(F done) {
  GAsyncReadyCallback callback = [](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<F> body(static_cast<F*>(data));
    guarded("an asynchronous call's completion", *body, source, result);
  };
  return {callback, new F(std::move(done))};
}

}  // namespace host::glib
