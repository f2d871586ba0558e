#include "host/gtk/gtk_backend.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/paths.h"
#include "host/call_delivery.h"
#include "host/extensions/bounded_json.h"
#include "host/glib/gobject.h"
#include "host/glib/webkit.h"
#include "host/gtk/downloads.h"
#include "host/gtk/native_view.h"
#include "host/gtk/page_bridge.h"
#include "host/gtk/page_menu.h"
#include "host/gtk/reply.h"
#include "host/own_pages.h"

namespace host::gtk {
namespace {

constexpr std::string_view kNoHotkeys = "global shortcuts unavailable";

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

std::string missing_window(std::string_view label) { return "window " + std::string(label) + " not found"; }
std::string missing_view(std::string_view label) { return "view " + std::string(label) + " not found"; }

// An embedded page by relative name ("index.html#top") lies under the own origin.
Result<Url> page_address(const std::variant<std::string, Url>& page) {
  if (const Url* url = std::get_if<Url>(&page)) return *url;
  auto own = base::parse_url(own_origin() + "/");
  if (!own) return own.error();
  return base::parse_url(std::get<std::string>(page), &own.value());
}

void add_main_frame_script(WebKitUserContentManager* content, const std::string& source) {
  glib::UserScript script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// The host judges a view's page by the address it last committed, never by what the page says.
bool shows_own_page(const HostView& view) { return view.committed() && is_own_origin(*view.committed()); }

// Whether the widget, or a widget inside it, is its window's focus.
bool holds_focus(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(toplevel)) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// The start of a string a page posted, copied out of the engine without the rest of it. A UTF-16
// unit takes at most three bytes of UTF-8.
std::string message_head(JSCValue* value) {
  auto head = glib::adopt(jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                                         static_cast<int>(kPageMessageHeadLength), G_TYPE_NONE));
  if (!head || !jsc_value_is_string(head.get())) return {};
  auto text = extensions::posted_text(head.get(), 3 * kPageMessageHeadLength);
  return text ? std::move(*text) : std::string();
}

}  // namespace

Result<std::shared_ptr<GtkBackend>> GtkBackend::create(Context context, Options options) {
  std::shared_ptr<GtkBackend> backend(new GtkBackend(std::move(context), std::move(options)));
  const Options& o = backend->options_;
  if (o.hotkeys && o.services.hotkeys) {
    std::weak_ptr<GtkBackend> weak = backend;
    backend->hotkeys_ = o.services.hotkeys([weak, handler = o.hotkeys->handler](const Hotkey& h, HotkeyState s) {
      if (auto self = weak.lock(); self && handler) handler(App(self), h, s);
    });
    for (const Hotkey& h : o.hotkeys->shortcuts) {
      if (!backend->hotkeys_) return Error{std::string(kNoHotkeys)};
      if (auto registered = backend->hotkeys_->register_hotkey(h); !registered) return registered.error();
    }
  }
  return backend;
}

GtkBackend::GtkBackend(Context context, Options options)
    : context_(std::make_shared<const Context>(std::move(context))),
      options_(std::move(options)),
      queue_(MainQueue::create()),
      profiles_(context_),
      popups_(context_->product_name, context_->default_window_icons) {}

GtkBackend::~GtkBackend() { shutdown(); }

void GtkBackend::shutdown() {
  base::require_main_thread(queue_->main_thread(), "the host's shutdown");
  queue_->close();
  {
    std::lock_guard guard(window_focus_lock_);
    window_focus_.clear();
  }
  window_handlers_.clear();
  popups_.close_all();
  views_.clear();
  windows_.clear();
  profiles_.clear();
  hotkeys_.reset();
}

Status GtkBackend::tell(std::function<Status()> request) {
  if (queue_->on_main_thread()) return request();
  return queue_->post([request = std::move(request)] { (void)request(); });
}

HostWindow* GtkBackend::find_window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

HostView* GtkBackend::find_view(std::string_view label) {
  for (auto& v : views_)
    if (v->label() == label) return v.get();
  return nullptr;
}

Result<HostView*> GtkBackend::view_or_error(std::string_view label) {
  if (HostView* v = find_view(label)) return v;
  return Error{missing_view(label)};
}

// ---------------------------------------------------------------------------------------------
// Windows.

Result<Window> GtkBackend::create_window(const App& app, const std::string& label, const std::string& title,
                                         LogicalSize size) {
  return ask<Window>([=, this]() -> Result<Window> {
    if (find_window(label)) return Error{"window " + label + " already exists"};
    windows_.push_back(std::make_unique<HostWindow>(
        label, title, size, context_->default_window_icons,
        [this, label](const WindowEvent& e) { window_event(label, e); }, [this, label] { window_destroyed(label); }));
    // Where a view beyond the window's edge is kept depends on the window's size. The layout goes
    // with the window, and the handler with it.
    GtkLayout* layout = windows_.back()->layout();
    glib::connect(layout, "size-allocate",
                  [this, label, layout](GtkWidget*, GdkRectangle*) { place_views(label, layout); });
    std::lock_guard guard(window_focus_lock_);
    window_focus_[label] = false;  // until the window reports that it has the focus
    return Window(app, label);
  });
}

bool GtkBackend::has_window(std::string_view label) {
  std::lock_guard guard(window_focus_lock_);
  return window_focus_.find(label) != window_focus_.end();
}

Result<PhysicalSize> GtkBackend::window_inner_size(const std::string& label) {
  return ask<PhysicalSize>([=, this]() -> Result<PhysicalSize> {
    if (HostWindow* w = find_window(label)) return w->inner_size();
    return Error{missing_window(label)};
  });
}

Result<double> GtkBackend::window_scale_factor(const std::string& label) {
  return ask<double>([=, this]() -> Result<double> {
    if (HostWindow* w = find_window(label)) return w->scale_factor();
    return Error{missing_window(label)};
  });
}

// The focus as the window last reported it: the same answer the main thread would give, without
// waking it. The focus watcher asks several times a second for as long as the program runs.
Result<bool> GtkBackend::window_is_focused(const std::string& label) {
  std::lock_guard guard(window_focus_lock_);
  if (auto found = window_focus_.find(label); found != window_focus_.end()) return found->second;
  return Error{missing_window(label)};
}

Status GtkBackend::set_window_title(const std::string& label, const std::string& title) {
  return tell([=, this]() -> Status {
    HostWindow* w = find_window(label);
    if (!w) return Error{missing_window(label)};
    w->set_title(title);
    return base::ok();
  });
}

void GtkBackend::on_window_event(const Window& w, WindowEventHandler handler) {
  (void)tell([this, label = w.label(), handler = std::move(handler)]() -> Status {
    if (!find_window(label)) return Error{missing_window(label)};
    window_handlers_[label].push_back(handler);
    return base::ok();
  });
}

void GtkBackend::window_event(const std::string& label, const WindowEvent& event) {
  if (event.kind == WindowEventKind::Focused || event.kind == WindowEventKind::Unfocused) {
    std::lock_guard guard(window_focus_lock_);
    if (auto known = window_focus_.find(label); known != window_focus_.end())
      known->second = event.kind == WindowEventKind::Focused;
  }
  auto found = window_handlers_.find(label);
  if (found == window_handlers_.end()) return;
  const auto handlers = found->second;  // a handler may register another
  const Window window(App(shared_from_this()), label);
  for (const auto& handler : handlers) handler(window, event);
}

void GtkBackend::window_destroyed(const std::string& closed) {
  const std::string label = closed;  // `closed` lives in the window's own callback
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->label() == label; });
  if (it == windows_.end()) return;
  // The window's destroy signal is still running: its record goes once the loop is idle again.
  auto* retired = it->release();
  windows_.erase(it);
  {
    std::lock_guard guard(window_focus_lock_);
    window_focus_.erase(label);
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer w) -> gboolean {
        delete static_cast<HostWindow*>(w);
        return G_SOURCE_REMOVE;
      },
      retired, nullptr);
  std::erase_if(views_, [&](auto& v) { return v->window_label() == label; });
  window_handlers_.erase(label);
  if (windows_.empty() && options_.on_last_window_closed) options_.on_last_window_closed();
}

// ---------------------------------------------------------------------------------------------
// Views.

Result<View> GtkBackend::add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) {
  auto builder = std::make_shared<ViewBuilder>(std::move(b));
  return ask<View>([=, this] { return add_view_now(w, std::move(*builder), pos, size); });
}

Result<View> GtkBackend::add_view_now(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) {
  HostWindow* window = find_window(w.label());
  if (!window) return Error{missing_window(w.label())};
  if (find_view(b.label)) return Error{"view " + b.label + " already exists"};
  auto address = page_address(b.page);
  if (!address) return address.error();
  if (b.kind == ViewKind::OwnPage && !is_own_origin(*address))
    return Error{"view " + b.label + " is made for own pages, not " + address->href()};

  std::optional<extensions::LoadedExtensions> loaded;
  if (b.extensions_folder) {
    auto read = extensions::load_extensions(*b.extensions_folder);
    if (!read) return read.error();
    loaded = std::move(read.value());
  }
  Path folder;
  if (b.data_folder) {
    folder = *b.data_folder;
  } else {
    auto local = base::app_local_data_dir();
    if (!local) return local.error();
    folder = local.value();
  }
  auto profile = profiles_.profile_for(folder);
  if (!profile) return profile.error();
  extensions::ExtensionRuntime* runtime = (*profile)->extensions.get();
  if (loaded) {
    auto installed = profiles_.install_extensions(**profile, *b.extensions_folder, std::move(*loaded));
    if (!installed) return installed.error();
    runtime = *installed;
  }

  // A content manager of its own: the script-message signal carries no view, so the manager that
  // received a message is what names the view. An own-page view that opens no pop-ups joins the web
  // process of the profile's other such views: each process costs tens of MiB, and pages that are all
  // ours gain nothing from being kept apart; a pop-up would bring its pages into that process. The
  // engine's related-view constructor would also hand over the related view's content manager and
  // settings; naming the related view as a property keeps both the view's own.
  const bool shares_own_pages_process = b.kind == ViewKind::OwnPage && !b.new_window_handler;
  HostView* related = shares_own_pages_process ? own_pages_view((*profile)->context.get()) : nullptr;
  auto content = glib::adopt(webkit_user_content_manager_new());
  // The related view brings its web context along; the engine refuses both properties at once.
  auto web_view =
      glib::keep(WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->web_view(),
                                                        "user-content-manager", content.get(), nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", (*profile)->context.get(),
                                                        "user-content-manager", content.get(), nullptr)));
  // The browser area of the extensions installed with it, or a view of their pages. The extension
  // pages' own scripts go first, so that `chrome` is there for the view's initialization scripts;
  // their links open through the new-window handler.
  const bool browser_area = b.kind == ViewKind::Web && b.extensions_folder;
  const bool shows_extension_pages = b.kind == ViewKind::ExtensionPage && runtime;
  if (browser_area) {
    if (auto attached = runtime->attach_browser_view(web_view.get()); !attached) return attached.error();
    save_downloads_of(web_view.get());
  } else if (shows_extension_pages) {
    if (auto attached = runtime->attach_extension_page_view(web_view.get()); !attached) return attached.error();
  }
  add_main_frame_script(content.get(), page_bridge_script(b.label));
  for (const std::string& script : b.init_scripts) add_main_frame_script(content.get(), script);
  // Extension pages open their links by script, with no click of the user's behind them; every other
  // page keeps the engine's rule that a window opens only in answer to one.
  if (shows_extension_pages)
    g_object_set(webkit_web_view_get_settings(web_view.get()), "javascript-can-open-windows-automatically", TRUE,
                 nullptr);

  auto record = std::make_unique<HostView>(b.label, w.label(), std::move(web_view), std::move(content), pos);
  HostView& view = *record;
  if (shares_own_pages_process) view.join(related ? related->own_pages_process() : std::make_shared<OwnPagesProcess>());
  auto guard = std::make_shared<NavigationGuard>(b.label, b.kind, *address);
  for (gulong id : NavigationGuard::attach(view.web_view(), guard)) view.track(view.web_view(), id);
  view.set_guard(guard);
  // A view that no grant names, whatever page it shows, gets no channel: what its pages send, pop-ups
  // and frames included, never reaches this process, so no flood and no huge message costs it anything.
  if (view_holds_grant(context_->grants, b.label, true)) {
    const std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
    view.track(view.content(), glib::connect(view.content(), signal.c_str(),
                                             [this, label = b.label](WebKitUserContentManager*, JSCValue* value,
                                                                     WebKitScriptMessageReply* reply) -> gboolean {
                                               return page_message(label, value, reply);
                                             }));
    webkit_user_content_manager_register_script_message_handler_with_reply(view.content(), kChannelName, nullptr);
  }
  watch_loads(view, std::move(b.page_load_handler));
  watch_process(view);
  if (b.new_window_handler)
    view.track(view.web_view(), popups_.watch(view.web_view(), std::move(b.new_window_handler), guard));
  if (b.kind != ViewKind::Web) trim_own_page_menus(view);

  // Each view paints into an X window of its own, so the X server clips overlapping views by their
  // stacking; GDK's client-side child windows let a view lower down paint over one above it. GTK's
  // Wayland backend has no native child windows: a view made native there becomes a surface of its
  // own that never reaches the screen, and the window would show only its own background. There the
  // views stay client-side, painted into the window's surface in the order GDK stacks them.
  // Before the engine's first frame an X view is unpainted: the server fills it with the engine's
  // background colour, so no black shows at start.
  view.track(view.widget(), glib::connect(view.widget(), "realize", [this](GtkWidget* widget) {
               GdkWindow* window = gtk_widget_get_window(widget);
               if (!GDK_IS_WAYLAND_WINDOW(window)) gdk_window_ensure_native(window);
               GdkRGBA background;
               webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
               set_x_background(window, background);
               restack();
             }));
  // Remembered so that hiding the view that holds the focus can give it back to the one before.
  view.track(view.widget(),
             glib::connect(view.widget(), "notify::is-focus", [this, &view](GtkWidget* widget, GParamSpec*) {
               if (gtk_widget_is_focus(widget)) view.set_focused_at(++focus_count_);
             }));
  // Runs before the engine's own handler sees the press.
  view.track(view.widget(), glib::connect(view.widget(), "key-press-event",
                                          [this, label = b.label](GtkWidget*, GdkEventKey* event) -> gboolean {
                                            return return_handed_back_key(label, event);
                                          }));
  gtk_layout_put(window->layout(), view.widget(), pixels(pos.x), pixels(pos.y));
  gtk_widget_set_size_request(view.widget(), std::max(pixels(size.width), 0), std::max(pixels(size.height), 0));
  place(view, window->layout());
  gtk_widget_show(view.widget());
  views_.push_back(std::move(record));
  restack();
  view.guard().expect_host_load(*address);
  webkit_web_view_load_uri(view.web_view(), address->href().c_str());
  return View(w.app(), view.label());
}

void GtkBackend::watch_loads(HostView& view, PageLoadHandler handler) {
  view.track(view.web_view(),
             glib::connect(view.web_view(), "load-changed",
                           [this, label = view.label(), handler = std::move(handler)](WebKitWebView* web_view,
                                                                                      WebKitLoadEvent event) {
                             HostView* v = find_view(label);
                             if (!v || v->web_view() != web_view) return;
                             std::optional<Url> address;
                             if (const char* uri = webkit_web_view_get_uri(web_view)) {
                               if (auto parsed = base::parse_url(uri)) address = std::move(parsed.value());
                             }
                             if (event == WEBKIT_LOAD_COMMITTED) v->set_committed(address);
                             if (event != WEBKIT_LOAD_FINISHED && !(address && is_own_origin(*address))) v->stray();
                             if (!handler || !address) return;
                             if (event == WEBKIT_LOAD_STARTED)
                               handler(View(App(shared_from_this()), label), *address, PageLoadPhase::Started);
                             else if (event == WEBKIT_LOAD_FINISHED)
                               handler(View(App(shared_from_this()), label), *address, PageLoadPhase::Finished);
                           }));
}

// A view of this profile in a web process that has held nothing but own pages, for a new own-page
// view to share; null when there is none.
HostView* GtkBackend::own_pages_view(WebKitWebContext* profile) {
  for (auto& v : views_) {
    const auto& process = v->own_pages_process();
    if (process && process->strayed == 0 && webkit_web_view_get_context(v->web_view()) == profile) return v.get();
  }
  return nullptr;
}

// While the view shows an own page, its page menu keeps only the editing items; the browser area,
// which shows the start page too, keeps the engine's whole menu.
void GtkBackend::trim_own_page_menus(HostView& view) {
  view.track(view.web_view(),
             glib::connect(view.web_view(), "context-menu",
                           [this, label = view.label()](WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*,
                                                        WebKitHitTestResult*) -> gboolean {
                             HostView* v = find_view(label);
                             if (!v || v->web_view() != web_view || !shows_own_page(*v)) return FALSE;
                             return keep_editing_items(menu) ? FALSE : TRUE;
                           }));
}

// The engine paints a view only while some of it is on screen, and keeps no frame of a view that
// has never been there: a view that first comes into sight shows nothing until the engine has drawn
// it again, a second or more on a slow machine, which a panel sliding in from beyond the window's
// edge would show as an empty panel. So a shown view placed wholly beyond the window's edges keeps
// its top left pixel in the window's bottom right corner, and the engine keeps painting it. The
// view still reports the place it was given. Until the window has its size, views stay where they
// were placed.
void GtkBackend::place(HostView& view, GtkLayout* layout) {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(layout), &area);
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(view.widget(), &width, &height);
  int x = pixels(view.position().x);
  int y = pixels(view.position().y);
  const bool allocated = gtk_widget_get_realized(GTK_WIDGET(layout)) && area.width > 1 && area.height > 1;
  if (allocated && (x >= area.width || y >= area.height || x + width <= 0 || y + height <= 0)) {
    x = area.width - 1;
    y = area.height - 1;
  }
  int now_x = 0;
  int now_y = 0;
  gtk_container_child_get(GTK_CONTAINER(layout), view.widget(), "x", &now_x, "y", &now_y, nullptr);
  if (now_x != x || now_y != y) gtk_layout_move(layout, view.widget(), x, y);
}

void GtkBackend::place_views(const std::string& window_label, GtkLayout* layout) {
  for (auto& v : views_)
    if (v->window_label() == window_label) place(*v, layout);
}

// Each web view has a window of its own and showing one raises it, so after every show (and every
// new window) the views are raised again in creation order: later views lie above earlier ones.
void GtkBackend::restack() {
  for (auto& v : views_) {
    GtkWidget* widget = v->widget();
    if (gtk_widget_get_realized(widget) && gtk_widget_get_has_window(widget))
      gdk_window_raise(gtk_widget_get_window(widget));
  }
}

bool GtkBackend::has_view(std::string_view label) {
  auto found = ask<bool>([this, label = std::string(label)]() -> Result<bool> { return find_view(label) != nullptr; });
  return found && *found;
}

Result<std::string> GtkBackend::view_window_label(const std::string& label) {
  return ask<std::string>([=, this]() -> Result<std::string> {
    auto v = view_or_error(label);
    if (!v) return v.error();
    return (*v)->window_label();
  });
}

Status GtkBackend::show_view(const std::string& label) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    gtk_widget_show((*v)->widget());
    restack();
    return base::ok();
  });
}

Status GtkBackend::hide_view(const std::string& label) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    const bool held_focus = holds_focus((*v)->widget());
    gtk_widget_hide((*v)->widget());
    // GTK leaves the window without a focus, and the keys the user types then reach no page.
    if (held_focus) {
      if (HostView* before = focus_before(**v)) gtk_widget_grab_focus(before->widget());
    }
    return base::ok();
  });
}

// A key press the page leaves unused is passed on to the view's parents: the engine marks the view
// and sends the same event through GTK once more, expecting it back in that view, which then lets it
// pass. When the page has moved the focus meanwhile (the extensions menu hides itself on Escape and
// the focus goes back to the view before), the event reaches the window's new focus instead: that
// page would get the key a second time, and the view it came from, still marked, would let the next
// key typed into it pass by its page. So a handed-back press goes to the view it came from. The
// engine may hand a press back after later ones have arrived, so the recent ones are all kept.
gboolean GtkBackend::return_handed_back_key(const std::string& label, GdkEventKey* event) {
  const ViewKeyPress press{label, event->time, event->hardware_keycode, event->keyval, event->state};
  const auto earlier = std::find_if(recent_key_presses_.begin(), recent_key_presses_.end(),
                                    [&](const ViewKeyPress& p) { return p.same_event(press); });
  if (earlier == recent_key_presses_.end()) {
    recent_key_presses_.push_back(press);
    if (recent_key_presses_.size() > kRecentKeyPresses) recent_key_presses_.pop_front();
    return FALSE;
  }
  // A press comes back once at most.
  const std::string origin_label = earlier->view;
  recent_key_presses_.erase(earlier);
  if (origin_label == label) return FALSE;
  HostView* origin = find_view(origin_label);
  if (origin && gtk_widget_get_realized(origin->widget())) {
    recent_key_presses_.push_back(
        ViewKeyPress{origin_label, press.time, press.hardware_keycode, press.keyval, press.state});
    gtk_widget_event(origin->widget(), reinterpret_cast<GdkEvent*>(event));
  }
  return TRUE;  // not the new focus's key: it was typed into the other view
}

// The shown view of the same window that held the focus most recently, other than `leaving`.
HostView* GtkBackend::focus_before(const HostView& leaving) {
  HostView* best = nullptr;
  for (auto& v : views_) {
    if (v.get() == &leaving || v->window_label() != leaving.window_label() || v->focused_at() == 0) continue;
    if (!gtk_widget_get_visible(v->widget())) continue;
    if (!best || v->focused_at() > best->focused_at()) best = v.get();
  }
  return best;
}

Status GtkBackend::set_view_position(const std::string& label, LogicalPosition pos) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    HostWindow* window = find_window((*v)->window_label());
    if (!window) return Error{missing_window((*v)->window_label())};
    (*v)->set_position(pos);
    place(**v, window->layout());
    return base::ok();
  });
}

Status GtkBackend::set_view_size(const std::string& label, LogicalSize size) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    gtk_widget_set_size_request((*v)->widget(), std::max(pixels(size.width), 0), std::max(pixels(size.height), 0));
    if (HostWindow* window = find_window((*v)->window_label())) place(**v, window->layout());
    return base::ok();
  });
}

Status GtkBackend::focus_view(const std::string& label) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    gtk_widget_grab_focus((*v)->widget());
    return base::ok();
  });
}

Status GtkBackend::navigate_view(const std::string& label, const Url& address) { return leave_page(label, address); }

Status GtkBackend::reload_view(const std::string& label) { return leave_page(label, ReloadPage{}); }

Status GtkBackend::step_view_history(const std::string& label, HistoryStep step) { return leave_page(label, step); }

// Every request to take a view elsewhere comes here. A web process that has stopped answering
// would keep it unseen for good, so when the engine already knows that, the process ends first;
// when the engine finds out only later (it times its own requests, this one too), the request that
// is still unanswered then has the process ended (watch_process). A process that answers settles the
// request, and nothing ends it.
Status GtkBackend::leave_page(const std::string& label, const PageRequest& request) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    HostView& view = **v;
    // The program's own load passes the view's navigation guard, as a page's would not.
    if (const Url* address = std::get_if<Url>(&request)) view.guard().expect_host_load(*address);
    if (!webkit_web_view_get_is_web_process_responsive(view.web_view()) && end_hung_process(view, request))
      return base::ok();
    carry_out(view.web_view(), request);
    const uint64_t asked = view.await_answer(request);
    WebViewScripts(view.web_view(), queue_->main_thread())
        .execute_script("0", [requests = view.requests(), asked](const ScriptOutcome&) {
          auto live = requests.lock();
          if (live && live->count == asked) live->unanswered.reset();
        });
    return base::ok();
  });
}

// Ends the view's web process, which no longer answers, and carries out the request from where it
// led while the process lived. Other labelled views sharing the process would go with it, so such a
// process stays; so does the page when the request leads nowhere. Whether it ended the process.
bool GtkBackend::end_hung_process(HostView& view, const PageRequest& request) {
  view.forget_request();
  if (shares_process(view)) return false;
  auto destination = destination_of(view.web_view(), request, view.committed());
  if (!destination) return false;
  base::log_line("view " + view.label() + ": web process not responding, ended to " + describe(request));
  webkit_web_view_terminate_web_process(view.web_view());
  if (destination->address) view.guard().expect_host_load(*destination->address);
  go_to(view.web_view(), *destination);
  return true;
}

bool GtkBackend::shares_process(const HostView& view) const {
  const auto& process = view.own_pages_process();
  return process && std::any_of(views_.begin(), views_.end(), [&](const auto& other) {
           return other.get() != &view && other->own_pages_process() == process;
         });
}

// What the engine says of the view's web process: that it has stopped answering, which ends it when
// a request of the user is waiting on it, and that it ended by itself; the next load starts another.
void GtkBackend::watch_process(HostView& view) {
  view.track(view.web_view(), glib::connect(view.web_view(), "notify::is-web-process-responsive",
                                            [this, label = view.label()](WebKitWebView* web_view, GParamSpec*) {
                                              HostView* v = find_view(label);
                                              if (!v || v->web_view() != web_view ||
                                                  webkit_web_view_get_is_web_process_responsive(web_view))
                                                return;
                                              base::log_line("view " + label + ": web process not responding");
                                              if (auto request = v->unanswered_request())
                                                end_hung_process(*v, *request);
                                            }));
  view.track(view.web_view(),
             glib::connect(
                 view.web_view(), "web-process-terminated",
                 [this, label = view.label()](WebKitWebView* web_view, WebKitWebProcessTerminationReason why) {
                   HostView* v = find_view(label);
                   if (!v || v->web_view() != web_view) return;
                   v->forget_request();
                   // The host's own ending has its line where it was decided.
                   if (why == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                   base::log_line("view " + label + ": web process ended (" +
                                  (why == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit") + ")");
                 }));
}

Status GtkBackend::eval_in_view(const std::string& label, const std::string& script) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    webkit_web_view_evaluate_javascript((*v)->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return base::ok();
  });
}

Result<Url> GtkBackend::view_url(const std::string& label) {
  return ask<Url>([=, this]() -> Result<Url> {
    auto v = view_or_error(label);
    if (!v) return v.error();
    const char* uri = webkit_web_view_get_uri((*v)->web_view());
    if (!uri) return Error{"view " + label + " has no address yet"};
    return base::parse_url(uri);
  });
}

Status GtkBackend::with_native_view(const std::string& label, std::function<void(NativeView&)> fn) {
  return tell([=, this]() -> Status {
    auto v = view_or_error(label);
    if (!v) return v.error();
    WebViewScripts native((*v)->web_view(), queue_->main_thread());
    fn(native);
    return base::ok();
  });
}

// ---------------------------------------------------------------------------------------------
// Page commands and events.

// The host judges a message by what it knows itself: the view whose content manager received it
// and the address that view last committed. Nothing the message says about either counts.
gboolean GtkBackend::page_message(const std::string& label, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<ReplyResponder>(queue_, reply, jsc_value_get_context(value));
  HostView* view = find_view(label);
  if (!view) {
    responder->reject(missing_view(label));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    responder->reject("page message refused: not a text");
    return TRUE;
  }
  // A view is judged by the page it shows, and also by what else its web process may hold.
  const bool own_page = shows_own_page(*view) && !view->shares_process_with_stray();
  // Nothing a message says can win a view that no grant admits as it is now (a granted view showing
  // a web page), so its message is read no further than its command's name: a page that floods the
  // channel costs next to nothing.
  if (!view_holds_grant(context_->grants, label, own_page)) {
    responder->reject(unread_refusal(message_head(value), label));
    return TRUE;
  }
  auto text = extensions::posted_text(value, kMaxPageMessageBytes);
  if (!text) {
    responder->reject("page message refused: " + text.error_text());
    return TRUE;
  }
  auto message = parse_page_message(*text);
  if (!message) {
    responder->reject(message.error_text());
    return TRUE;
  }
  Call call{message->command, std::move(message->args), label, App(shared_from_this()), responder};
  const EventTargets targets{[this] {
                               std::vector<std::string> labels;
                               for (const auto& v : views_) labels.push_back(v->label());
                               return labels;
                             },
                             [this](std::string_view to, std::string_view event, const Json& payload) {
                               return emit_now(to, event, payload);
                             }};
  deliver_page_call(context_->grants, options_.command_handler, std::move(call), own_page, events_, targets);
  return TRUE;
}

// The page's own listeners take the event, in the order sent; with none it is lost.
Status GtkBackend::emit_now(std::string_view label, std::string_view event, const Json& payload) {
  auto v = view_or_error(label);
  if (!v) return v.error();
  const std::string script = dispatch_script(event, payload);
  webkit_web_view_evaluate_javascript((*v)->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return base::ok();
}

Status GtkBackend::emit_to_view(std::string_view label, std::string_view event, const Json& payload) {
  return tell([this, label = std::string(label), event = std::string(event), payload]() -> Status {
    return emit_now(label, event, payload);
  });
}

Status GtkBackend::run_on_main_thread(std::function<void()> fn) {
  if (queue_->on_main_thread()) {
    fn();
    return base::ok();
  }
  return queue_->post(std::move(fn));
}

// ---------------------------------------------------------------------------------------------
// Services.

Status GtkBackend::register_hotkey(const Hotkey& hotkey) {
  return ask<void>([=, this]() -> Status {
    if (!hotkeys_) return Error{std::string(kNoHotkeys)};
    return hotkeys_->register_hotkey(hotkey);
  });
}

Status GtkBackend::unregister_all_hotkeys() {
  return ask<void>([this]() -> Status {
    if (!hotkeys_) return Error{std::string(kNoHotkeys)};
    return hotkeys_->unregister_all();
  });
}

Status GtkBackend::hotkeys_available() {
  return ask<void>([this]() -> Status { return hotkeys_ ? base::ok() : Status(Error{std::string(kNoHotkeys)}); });
}

Result<std::unique_ptr<Updater>> GtkBackend::make_updater() {
  if (!options_.updater || !options_.services.updater) return Error{"updater unavailable"};
  return options_.services.updater(*context_);
}

}  // namespace host::gtk
