/*
 * Opens, saves and closes the shortcut editor. show_shortcuts first pauses the hotkeys. It then
 * renders the page with the current and default records and the filtered colours, then places,
 * sizes, shows and focuses the view. It returns at the first step that fails. save_shortcuts
 * validates and writes the file. Only after the write succeeds does it update the cached record
 * and push the keys to the panel. close_shortcuts resumes the hotkeys before it looks up the view
 * to hide.
 */
#include "shortcuts/editor.h"

#include <algorithm>

#include "base/log.h"
#include "host/view_labels.h"
#include "shell/colors.h"
#include "shell/constants.h"
#include "shortcuts/actions.h"
#include "shortcuts/keys_cache.h"
#include "shortcuts/keys_file.h"
#include "shortcuts/registration.h"
#include "shortcuts/validate.h"

namespace shortcuts {

namespace {

// obRender(current, defaults, colours): each compact JSON, no semicolon.
std::string render_call(const Keys& current, const Keys& defaults, const base::Json& colors) {
  return "obRender(" + keys_to_json_bytes(current) + ", " + keys_to_json_bytes(defaults) + ", " +
         base::json_dump(colors) + ")";
}

// The left edge that centres the editor in the window's logical width, never left of the window.
double editor_left(const host::Window& window) {
  const auto scale = host::window_scale_factor(window);
  const double factor = scale.ok() ? *scale : 1.0;
  const auto size = host::window_inner_size(window);
  if (!size) return kEditorFallbackLeft;
  // A window 1600 wide at scale 2 is 800 logical, so the left edge is (800 − 440) / 2 = 180. Any
  // window narrower than 440 gives 0.
  return std::max((size->width / factor - kEditorWidth) / 2, 0.0);
}

}  // namespace

base::Status show_shortcuts(const host::App& app, const std::map<std::string, base::Json>& colors) {
  const auto view = host::lookup_view(app, host::kShortcutEditorView);
  if (!view) return base::error(std::string(kEditorMissing));
  const auto window = host::lookup_window(app, "main");
  if (!window) return base::error(std::string(shell::kMainWindowMissing));

  // Done before rendering, so keys typed into the editor do not also fire actions.
  pause_shortcuts_for_editor(app);

  const base::Json kept = shell::filter_colors(colors);
  const Keys defaults = default_keys();
  const Keys current = current_keys();
  if (auto rendered = host::eval_in_view(*view, render_call(current, defaults, kept)); !rendered) return rendered;

  const double left = editor_left(*window);
  if (auto placed = host::set_view_position(*view, {left, kEditorTop}); !placed) return placed;
  if (auto sized = host::set_view_size(*view, {kEditorWidth, kEditorHeight}); !sized) return sized;
  // Only the show and focus failures pass through editor_error_text; earlier errors are returned
  // as they came.
  if (auto shown = host::show_view(*view); !shown) return base::error(editor_error_text(shown.error()));
  if (auto focused = host::focus_view(*view); !focused) return base::error(editor_error_text(focused.error()));
  return base::ok();
}

base::Result<Keys> save_shortcuts(const host::App& app, const Keys& keys) {
  auto valid = validate_keys(keys);
  if (!valid) return valid.error();
  const auto path = shortcuts_file_path();
  if (!path) return base::error(std::string(kNoDataFolder));
  // Replaced atomically: a write that fails half-way leaves the previous file whole.
  if (auto written = write_keys_file(*path, *valid); !written) return written.error();

  // The validated record is cached and returned, so callers get the normalised form, not their
  // input.
  cache_keys(*valid);
  base::log_line("shortcuts saved: " + debug_keys(*valid));
  push_keys_to_panel(app);
  return *valid;
}

base::Status close_shortcuts(const host::App& app) {
  // Resumed first, so the hotkeys come back even when the view is missing or hiding it fails.
  resume_shortcuts_after_editor();
  const auto view = host::lookup_view(app, host::kShortcutEditorView);
  if (!view) return base::error(std::string(kEditorMissing));
  return host::hide_view(*view);
}

std::string editor_error_text(const base::Error& error) { return error.text; }

}  // namespace shortcuts
