// The bare engine the program is held against: plain GTK 3 + WebKitGTK with nothing of the program on
// top. One window of 1280 × 860 with the program's five views, as its first layout places them, in
// the program's two profiles, the last three hidden, and the keyboard in the browser view, where the
// program puts it at start (so a focused field's caret blinks in both). The own pages come from the ui folder and the
// extension's popup from its folder, both through a URI scheme of this program, as the program serves
// its own. It has no page commands, extension runtime, watchers or update check.
//
// Usage: ob_bare_engine UI_FOLDER EXTENSION_FOLDER
// Profiles live in $XDG_DATA_HOME/ob-bare-engine (toolbar-profile beside the views' shared one).
// The benchmark times it from outside, with the same probe as the program (load_probe.cpp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace {

constexpr const char* kScheme = "bare";

struct Folders {
  std::string ui;
  std::string extension;
};

const char* content_type(std::string_view path) {
  auto ends = [&](std::string_view tail) {
    return path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
  };
  if (ends(".html")) return "text/html";
  if (ends(".css")) return "text/css";
  if (ends(".js")) return "text/javascript";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

// bare://app/PATH is a file of the ui folder, bare://ext/PATH one of the extension's folder.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& folders = *static_cast<const Folders*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  const std::string& root = uri.rfind("bare://ext/", 0) == 0 ? folders.extension : folders.ui;
  gchar* body = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (path.find("..") != std::string_view::npos ||
      !g_file_get_contents((root + std::string(path)).c_str(), &body, &length, &error)) {
    if (!error) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), content_type(path));
  g_object_unref(stream);
}

// A profile as the program makes one: its own data and cache folders and a persistent cookie store.
WebKitWebContext* profile(const std::string& folder, Folders* folders) {
  const std::string cache = folder + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               (folder + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, folders, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

struct ViewShape {
  const char* page;
  bool toolbar_profile;
  int x, y, width, height;
  bool hidden;
  bool focused;
};

constexpr ViewShape kViews[] = {
    {"bare://app/index.html", true, 0, 0, 1280, 44, false, false},            // toolbar
    {"bare://app/start.html", false, 0, 44, 1280, 816, false, true},          // browser
    {"bare://ext/popup/popup.html", false, 1280, 44, 380, 816, true, false},  // panel, closed
    {"bare://app/extensions.html", true, 952, 40, 320, 120, true, false},     // extensions menu
    {"bare://app/shortcuts.html", true, 0, 44, 440, 360, true, false},        // shortcut editor
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    g_printerr("usage: %s UI_FOLDER EXTENSION_FOLDER\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  static Folders folders{argv[1], argv[2]};
  const std::string data = std::string(g_get_user_data_dir()) + "/ob-bare-engine";
  g_mkdir_with_parents((data + "/toolbar-profile").c_str(), 0700);
  WebKitWebContext* shared = profile(data, &folders);
  WebKitWebContext* toolbar = profile(data + "/toolbar-profile", &folders);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare engine");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_widget_show_all(window);

  for (const ViewShape& shape : kViews) {
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shape.toolbar_profile ? toolbar : shared, nullptr));
    gtk_layout_put(GTK_LAYOUT(layout), view, shape.x, shape.y);
    gtk_widget_set_size_request(view, shape.width, shape.height);
    if (!shape.hidden) gtk_widget_show(view);
    if (shape.focused) gtk_widget_grab_focus(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), shape.page);
  }
  gtk_main();
  return 0;
}
