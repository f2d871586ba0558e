#include "app/dispatcher.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "shell/ext_mode.h"
#include "shell/extensions_menu.h"
#include "shell/navigation.h"
#include "shell/panel.h"
#include "shell/themes.h"
#include "shortcuts/editor.h"
#include "shortcuts/keys_arg.h"
#include "updates/updates.h"

namespace app {
namespace {

using base::Json;
using base::Result;

// Turns a body's outcome into the value the page receives.
Result<Json> as_null(const base::Status& s) {
  if (!s) return s.error();
  return Json();
}
template <class T>
Result<Json> as_json(const Result<T>& r) {
  if (!r) return r.error();
  return Json(*r);
}

// A command that reads `app` and nothing else.
using AppBody = std::function<Result<Json>(const host::App&)>;
// A command that reads `app` and one text argument.
using TextBody = std::function<Result<Json>(const host::App&, const std::string&)>;
// A command that reads `app` and the colour object.
using MapBody = std::function<Result<Json>(const host::App&, const std::map<std::string, Json>&)>;

// Reads the call's arguments in order and runs the body; the first unreadable argument is the answer.
using Command = std::function<Result<Json>(host::Call&, std::string_view name)>;

Command app_only(AppBody body) {
  return [body = std::move(body)](host::Call& call, std::string_view name) -> Result<Json> {
    auto app = host::command_app_handle(call, name, "app");
    if (!app) return app.error();
    return body(*app);
  };
}

Command with_text(std::string_view arg, TextBody body) {
  return [arg, body = std::move(body)](host::Call& call, std::string_view name) -> Result<Json> {
    auto app = host::command_app_handle(call, name, "app");
    if (!app) return app.error();
    auto text = host::command_arg_string(call, name, arg);
    if (!text) return text.error();
    return body(*app, *text);
  };
}

// save_shortcuts: `app`, then the record through its own reader.
Result<Json> invoke_save_shortcuts(host::Call& call, std::string_view name) {
  auto app = host::command_app_handle(call, name, "app");
  if (!app) return app.error();
  auto keys = shortcuts::read_keys_arg(call);
  if (!keys) return keys.error();
  auto saved = shortcuts::save_shortcuts(*app, *keys);
  if (!saved) return saved.error();
  return shortcuts::keys_to_value(*saved);
}

Command with_colors(MapBody body) {
  return [body = std::move(body)](host::Call& call, std::string_view name) -> Result<Json> {
    auto app = host::command_app_handle(call, name, "app");
    if (!app) return app.error();
    auto colors = host::command_arg_map(call, name, "colors");
    if (!colors) return colors.error();
    return body(*app, *colors);
  };
}

const std::unordered_map<std::string_view, Command>& commands() {
  static const std::unordered_map<std::string_view, Command> table = {
      {"nav_go",
       with_text("input", [](const host::App& a, const std::string& s) { return as_null(shell::nav_go(a, s)); })},
      {"nav_back", app_only([](const host::App& a) { return as_null(shell::nav_back(a)); })},
      {"nav_forward", app_only([](const host::App& a) { return as_null(shell::nav_forward(a)); })},
      {"nav_reload", app_only([](const host::App& a) { return as_null(shell::nav_reload(a)); })},
      {"nav_home", app_only([](const host::App& a) { return as_null(shell::nav_home(a)); })},
      {"current_url", app_only([](const host::App& a) { return as_json(shell::current_url(a)); })},
      {"set_theme",
       with_text("theme", [](const host::App& a, const std::string& s) { return as_null(shell::set_theme(a, s)); })},
      {"open_obrinthal",
       app_only([](const host::App& a) { return as_json(shell::set_panel_open(a, !shell::panel_open.load())); })},
      {"extension_mode",
       [](host::Call&, std::string_view) -> Result<Json> { return Json(std::string(shell::extension_mode())); }},
      {"extensions_menu", with_colors([](const host::App& a, const std::map<std::string, Json>& c) {
         return as_null(shell::extensions_menu(a, c));
       })},
      {"menu_action",
       with_text("action", [](const host::App& a, const std::string& s) { return as_null(shell::menu_action(a, s)); })},
      {"update_info", app_only([](const host::App& a) -> Result<Json> { return updates::update_info(a); })},
      {"show_shortcuts", with_colors([](const host::App& a, const std::map<std::string, Json>& c) {
         return as_null(shortcuts::show_shortcuts(a, c));
       })},
      {"save_shortcuts", invoke_save_shortcuts},
      {"close_shortcuts", app_only([](const host::App& a) { return as_null(shortcuts::close_shortcuts(a)); })},
  };
  return table;
}

// Runs as a task of its own, outside the table.
constexpr std::string_view kInstallUpdate = "install_update";

}  // namespace

bool dispatch_command(host::Call& call) {
  if (call.command == kInstallUpdate) {
    // The install downloads a package: it runs as a task of its own, which answers the page when
    // it ends, and the main thread goes on at once.
    host::spawn_async_command(call, [](host::Call& task) {
      auto app = host::command_app_handle(task, task.command, "app");
      if (!app) return host::reject_command(task, app.error());
      host::resolve_command(task, as_null(updates::install_update(*app)));
    });
    return true;
  }
  const auto& table = commands();
  auto it = table.find(call.command);
  if (it == table.end()) return false;  // the host rejects it, as not found
  host::resolve_command(call, it->second(call, it->first));
  return true;
}

std::vector<std::string_view> dispatched_commands() {
  std::vector<std::string_view> names{kInstallUpdate};
  for (const auto& entry : commands()) names.push_back(entry.first);
  return names;
}

}  // namespace app
