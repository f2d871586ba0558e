/*
 * Starts the program and builds its one window. app_main registers the updater and hotkey plugins,
 * the command dispatcher and setup_app on a host builder, builds the application context on a
 * thread of its own, then hands builder and context to the host. setup_app creates the window,
 * adds the toolbar, browser, panel, extensions-menu and shortcut-editor views, starts three
 * detached background loops, lays out the views and gives the browser area the focus. A setup
 * failure returns its error to the host; failing to build the context or to run the host ends the
 * process with status 101.
 */
#include "app/startup.h"

#include <optional>

#include "app/dispatcher.h"
#include "base/log.h"
#include "base/thread.h"
#include "context/context.h"
#include "context/page_table.h"
#include "host/view_labels.h"
#include "shell/constants.h"
#include "shell/ext_mode.h"
#include "shell/navigation.h"
#include "shell/panel.h"
#include "shortcuts/actions.h"
#include "shortcuts/keys_file.h"
#include "shortcuts/registration.h"
#include "updates/updates.h"

namespace app {
namespace {

// 8 × 1024 × 1024 = 8,388,608 bytes, the size the fatal message in app_main names as 8MiB.
constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;

// exit_process flushes stdio and calls _exit, so no destructors or atexit handlers run after the
// message.
[[noreturn]] void fatal(const std::string& message) {
  base::print_stderr(message + "\n");
  base::exit_process(101);
}

}  // namespace

// The address is built from fixed text and the extension id, so a parse failure is thrown as
// std::logic_error rather than returned.
base::Url panel_start_address() {
  auto url = base::parse_url("chrome-extension://" + std::string(shell::kExtensionId) + "/popup/popup.html");
  if (!url) throw std::logic_error("valid panel url");
  return *url;
}

int app_main() {
  host::AppBuilder builder = host::new_app_builder();
  host::add_plugin(builder, host::new_updater_plugin());
  host::add_plugin(builder, host::new_hotkey_plugin({}, shortcuts::on_global_shortcut));
  host::set_command_handler(builder, dispatch_command);
  host::set_setup_callback(builder, setup_app);

  std::optional<host::Context> context;
  // The thread writes `context` through its reference capture; app_main reads it only after
  // join_thread, so the join orders that write before the read and keeps `context` alive while the
  // thread runs.
  auto thread = base::spawn_joinable({"app-context", kContextThreadStack},
                                     [&context] { context = context::build_app_context(context::embedded_pages()); });
  if (!thread) fatal("unable to create thread with 8MiB stack: " + thread.error_text());
  // `context` stays empty if the thread ended without assigning it, and that is as fatal as a
  // failed join.
  if (auto joined = base::join_thread(*thread); !joined || !context)
    fatal("the generated application context failed during creation");

  // Both builder and context are moved into the host; the function returns 0 only when run_app
  // succeeds.
  if (auto ran = host::run_app(std::move(builder), std::move(*context)); !ran)
    fatal("error while running Obrinthal Desktop: " + ran.error_text());
  return 0;
}

base::Status setup_app(host::App& app) {
  auto resources = base::resource_dir();
  if (!resources) return resources.error();
  // This folder is handed to the browser view as its extensions folder.
  const base::Path extensions = base::join_path(*resources, "extensions");
  base::log_line("extensions path: " + extensions.string());

  auto window = host::create_window(app, "main", std::string(shell::kProductTitle), {1280, 860});
  if (!window) return window.error();

  auto data = base::app_local_data_dir();
  if (!data) return data.error();
  const base::Path toolbar_profile = base::join_path(*data, "toolbar-profile");

  host::ViewBuilder toolbar = host::new_view_builder(std::string(host::kToolbarView), std::string("index.html"));
  host::set_view_data_folder(toolbar, toolbar_profile);
  // The toolbar spans the full width and is 44 tall; the browser starts at y 44 and is 816 tall,
  // so 44 + 816 = 860, the window's height.
  if (auto made = host::add_child_view(*window, std::move(toolbar), {0, 0}, {1280, 44}); !made) return made.error();

  host::ViewBuilder browser = host::new_view_builder(std::string(host::kBrowserView), std::string("start.html"));
  host::set_view_extensions_folder(browser, extensions);
  host::set_view_kind(browser, host::ViewKind::Web);
  host::set_view_new_window_handler(browser, shell::on_browser_new_window);
  // The handler captures `app` by value, so it can be called after setup_app returns.
  host::set_view_page_load_handler(browser,
                                   [app](const host::View& view, const base::Url& address, host::PageLoadPhase phase) {
                                     shell::on_browser_page_load(app, view, address, phase);
                                   });
  auto browser_view = host::add_child_view(*window, std::move(browser), {0, 44}, {1280, 816});
  if (!browser_view) return browser_view.error();

  // The keys are read once here and reach the panel only through its init script.
  const shortcuts::Keys keys = shortcuts::load_keys();
  const base::Url panel_address = panel_start_address();
  host::ViewBuilder panel_builder = host::new_view_builder(std::string(host::kPanelView), panel_address);
  host::set_view_kind(panel_builder, host::ViewKind::ExtensionPage);
  // The two scripts are joined with a newline into one init script for the panel.
  host::add_view_init_script(panel_builder, shortcuts::keys_script(keys) + "\n" + shell::panel_shim_script());
  host::set_view_new_window_handler(panel_builder, [app](const base::Url& address, const host::WindowFeatures& f) {
    return shell::on_panel_new_window(app, address, f);
  });
  host::set_view_page_load_handler(panel_builder,
                                   [app](const host::View& view, const base::Url& address, host::PageLoadPhase phase) {
                                     shortcuts::on_panel_page_load(app, view, address, phase);
                                   });
  // The panel stays shown, beyond the window's right edge where the layout keeps it while closed,
  // until its first close hides it: the engine paints only a shown view, and the popup's first frame
  // takes a second or more, which its first slide would otherwise show as an empty panel. Once
  // painted, a hidden panel shows its page at once. It never takes the keyboard meanwhile: setup
  // gives that to the browser area.
  auto panel = host::add_child_view(*window, std::move(panel_builder), {1280, 44}, {1, 816});
  if (!panel) return panel.error();

  // Each detached loop gets its own copy of a handle, since it runs beyond setup_app.
  const host::View watched = *panel;
  base::spawn_detached_or_die([watched] { shell::ext_mode_watch_loop(watched); });
  base::spawn_detached_or_die([app] { updates::update_check_loop(app); });

  host::ViewBuilder menu =
      host::new_view_builder(std::string(host::kExtensionsMenuView), std::string("extensions.html"));
  host::set_view_data_folder(menu, toolbar_profile);
  // The menu sits at x 952 with width 320, so its right edge is 952 + 320 = 1272, 8 short of the
  // window's 1280; y 40 overlaps the toolbar's last 4 rows. It is hidden at once after creation.
  auto menu_view = host::add_child_view(*window, std::move(menu), {952, 40}, {320, 120});
  if (!menu_view) return menu_view.error();
  if (auto hidden = host::hide_view(*menu_view); !hidden) return hidden;

  auto data_again = base::app_local_data_dir();
  if (!data_again) return data_again.error();
  host::ViewBuilder editor =
      host::new_view_builder(std::string(host::kShortcutEditorView), std::string("shortcuts.html"));
  // The editor gets the same toolbar-profile folder as the toolbar and menu, from a second
  // data-folder lookup.
  host::set_view_data_folder(editor, base::join_path(*data_again, "toolbar-profile"));
  auto editor_view = host::add_child_view(*window, std::move(editor), {0, 44}, {440, 360});
  if (!editor_view) return editor_view.error();
  if (auto hidden = host::hide_view(*editor_view); !hidden) return hidden;

  // This loop starts only after all five views exist.
  base::spawn_detached_or_die([app] { shortcuts::focus_watch_loop(app); });

  host::on_window_event(*window, shell::on_main_window_event);
  // Layout runs once every view has been added.
  shell::layout_views(*window);
  // The start page's search field is focused within its page; what the user types reaches it only
  // while its view holds the window's focus.
  (void)host::focus_view(*browser_view);
  base::log_line("main window created (toolbar + browser views)");
  return base::ok();
}

}  // namespace app
