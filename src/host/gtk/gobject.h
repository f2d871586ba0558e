#pragma once
// Ownership of GObjects and typed signal connections.
//
// Every GObject the host keeps has an owner: `Owned<T>` holds one reference and drops it when it
// goes. Signals are connected through `connect`, which takes a typed callable whose parameters are
// the signal's C parameters (instance first, user data left out); the callable is owned by the
// signal closure and runs inside `guarded`, so no exception ever reaches GLib.

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "host/gtk/fatal.h"

namespace host::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

template <class T>
using Owned = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns ("transfer full").
template <class T>
Owned<T> adopt(T* p) {
  return Owned<T>(p);
}

// Takes a new reference, sinking a floating one (a fresh widget).
template <class T>
Owned<T> keep(T* p) {
  if (p) g_object_ref_sink(p);
  return Owned<T>(p);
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

}  // namespace host::gtk

namespace host::gtk {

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

}  // namespace host::gtk
