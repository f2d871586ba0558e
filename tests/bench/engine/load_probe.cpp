// The benchmark's probe: a GTK module (loaded through GTK_MODULES) that watches every web view of the
// process it is loaded into, so the program and the bare engine are timed by the same instrument and
// neither carries measuring code of its own. It adds no timer and no periodic work: a signal emission
// hook and one file descriptor the main loop waits on.
//
// Environment:
//   OB_PROBE_OUT       file the probe appends its lines to (without it the probe stays inert);
//   OB_PROBE_VIEWS     how many views make "all first loads" (default 1);
//   OB_PROBE_COMMANDS  a FIFO of commands, one a line: "go URL" navigates the browser view;
//   OB_PROBE_ROUTE     how "go" navigates: "engine" loads the URL into the view whose first page was
//                      start.html; "command" has the view whose first page was index.html call the
//                      page command nav_go, as the address field does on Enter.
//
// Lines, each led by CLOCK_MONOTONIC in nanoseconds: "ready", "first-load URI", "all-first-loads",
// "started URI", "finished URI", "go URL".

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Probe {
  int out = -1;
  std::size_t views_expected = 1;
  bool command_route = false;
  std::vector<WebKitWebView*> loaded;  // views whose first page has finished, in that order
  WebKitWebView* browser = nullptr;
  WebKitWebView* toolbar = nullptr;
  std::string pending;  // a command line not yet ended
};

Probe& probe() {
  static Probe p;
  return p;
}

void record(std::string_view what, std::string_view detail = {}) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  std::string line = std::to_string(static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
  line.append(" ").append(what);
  if (!detail.empty()) line.append(" ").append(detail);
  line.push_back('\n');
  // One write per line, to a file opened for appending: lines never interleave.
  if (write(probe().out, line.data(), line.size()) < 0) return;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void first_load(WebKitWebView* view, std::string_view uri) {
  Probe& p = probe();
  p.loaded.push_back(view);
  if (ends_with(uri, "/start.html")) p.browser = view;
  if (ends_with(uri, "/index.html")) p.toolbar = view;
  record("first-load", uri);
  if (p.loaded.size() == p.views_expected) record("all-first-loads");
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&params[1]));
  const char* raw = webkit_web_view_get_uri(view);
  const std::string_view uri = raw ? raw : "";
  if (event == WEBKIT_LOAD_STARTED) record("started", uri);
  if (event != WEBKIT_LOAD_FINISHED || uri.empty() || uri == "about:blank") return TRUE;
  Probe& p = probe();
  bool seen = false;
  for (WebKitWebView* v : p.loaded) seen = seen || v == view;
  if (seen)
    record("finished", uri);
  else
    first_load(view, uri);
  return TRUE;
}

void go(const std::string& url) {
  Probe& p = probe();
  record("go", url);
  if (!p.command_route) {
    if (p.browser) webkit_web_view_load_uri(p.browser, url.c_str());
    return;
  }
  if (!p.toolbar) return;
  gchar* quoted = g_strescape(url.c_str(), nullptr);
  const std::string script = std::string("window.__obDesktopHost.invoke('nav_go', {input: \"") + quoted + "\"});";
  g_free(quoted);
  webkit_web_view_evaluate_javascript(p.toolbar, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer) {
  char buffer[4096];
  const ssize_t n = read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
  if (n <= 0) return G_SOURCE_CONTINUE;
  Probe& p = probe();
  p.pending.append(buffer, static_cast<std::size_t>(n));
  for (std::size_t end; (end = p.pending.find('\n')) != std::string::npos;) {
    const std::string line = p.pending.substr(0, end);
    p.pending.erase(0, end + 1);
    if (line.rfind("go ", 0) == 0) go(line.substr(3));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The emission hook and the command watch point into this module, so it must never be unloaded.
extern "C" G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module) {
  g_module_make_resident(module);
  return nullptr;
}

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* out = std::getenv("OB_PROBE_OUT");
  if (!out) return;
  // WebKit's helper processes start GTK too and would inherit the module; only the process that owns
  // the views is watched.
  g_unsetenv("GTK_MODULES");
  Probe& p = probe();
  p.out = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (p.out < 0) return;
  if (const char* views = std::getenv("OB_PROBE_VIEWS")) p.views_expected = std::strtoul(views, nullptr, 10);
  const char* route = std::getenv("OB_PROBE_ROUTE");
  p.command_route = route && std::string_view(route) == "command";

  // The class must exist before its signal can be hooked; it stays referenced for the process's life.
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_load_changed, nullptr,
                             nullptr);

  if (const char* commands = std::getenv("OB_PROBE_COMMANDS")) {
    // Opened for writing too, so the FIFO never reports a hang-up between two writers.
    const int fd = open(commands, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) g_io_add_watch(g_io_channel_unix_new(fd), G_IO_IN, on_command, nullptr);
  }
  record("ready");
}
