/*
 * Checks for and installs application updates through the host's updater. A looping caller runs
 * update_check, which logs the outcome, stores any newer version under latest_lock and tells the
 * toolbar view; update_info reads the stored value. install_update guards perform_update with the
 * update_in_progress flag. perform_update checks again, downloads with percent progress events and
 * hands the package to the installer.
 */
#include "updates/updates.h"

#include <mutex>

#include "base/clock.h"
#include "base/log.h"
#include "host/view_labels.h"

namespace updates {
namespace {

// Guards latest between update_check, which writes it, and readers such as update_info.
std::mutex latest_lock;
// Empty both before the first successful check and after a check that found nothing newer; a
// failed check leaves it unchanged.
std::optional<std::string> latest;

std::string running_version(const host::App& app) { return base::version_text(host::app_context(app).version); }

}  // namespace

std::atomic<bool> update_in_progress{false};

void reset_update_state_for_tests() {
  update_in_progress = false;
  std::lock_guard<std::mutex> guard(latest_lock);
  latest.reset();
}

std::optional<std::string> latest_version() {
  std::lock_guard<std::mutex> guard(latest_lock);
  return latest;
}

std::string newer_text(const std::optional<std::string>& newer) {
  // Formats an optional value as debug text: nothing gives None, and a value gives Some("...")
  // with escapes.
  if (!newer) return "None";
  // The quoted form escapes quotes, backslashes and control characters, as a debug form would.
  std::string quoted = "\"";
  for (char c : *newer) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += buf;
        } else {
          quoted += c;
        }
    }
  }
  return "Some(" + quoted + "\")";
}

void update_check_loop(const host::App& app) {
  for (;;) {
    update_check(app);
    // The check comes before the pause, so the first check runs as soon as the loop starts, and a
    // failed check waits the full kCheckPause like a successful one.
    base::sleep_thread(kCheckPause);
  }
}

CheckOutcome fetch_update(const host::App& app) {
  auto updater = host::updater_from_state(app);
  // ok false carries the error text; ok true with no newer value means the check succeeded and
  // found nothing newer.
  if (!updater) return {false, std::nullopt, updater.error_text()};
  auto release = (*updater)->check();
  if (!release) return {false, std::nullopt, release.error_text()};
  if (!*release) return {true, std::nullopt, {}};
  return {true, base::version_text((*release)->version), {}};
}

void update_check(const host::App& app) {
  CheckOutcome outcome = fetch_update(app);
  if (!outcome.ok) {
    base::log_line("update check: " + outcome.failure);
    return;
  }
  // Only a successful check replaces the stored version and notifies the view; a null payload in
  // the event means no newer release.
  base::log_line("update check: current " + running_version(app) + ", newer: " + newer_text(outcome.newer));
  {
    std::lock_guard<std::mutex> guard(latest_lock);
    latest = outcome.newer;
  }
  (void)host::emit_to_view(app, host::kToolbarView, "update",
                           outcome.newer ? base::Json(*outcome.newer) : base::Json());
}

base::Json update_info(const host::App& app) {
  const std::optional<std::string> newer = latest_version();
  base::Json info = base::Json::object();
  info["current"] = running_version(app);
  info["latest"] = newer ? base::Json(*newer) : base::Json();
  return info;
}

std::optional<uint64_t> progress_percent(uint64_t received, std::optional<uint64_t> declared) {
  // With no declared size, or a size of zero, there is no percent and no event. Integer division
  // rounds down: 512 of 2048 bytes gives 25, and 2047 of 2048 gives 99.
  if (!declared || *declared == 0) return std::nullopt;
  return received * 100 / *declared;
}

base::Status perform_update(const host::App& app) {
  auto updater = host::updater_from_state(app);
  if (!updater) return updater.error();
  // Checks again instead of reusing the stored version, so it installs whatever release the
  // service offers at this moment.
  auto release = (*updater)->check();
  if (!release) return release.error();
  if (!*release) return base::error("no update available");
  base::log_line("update: installing " + base::version_text((*release)->version));
  (void)host::emit_to_view(app, host::kToolbarView, "update-progress", base::Json(0));
  uint64_t received = 0;
  // received is captured by reference and summed across calls, since each call reports only the
  // size of its newest piece.
  auto package = (*updater)->download(**release, [&](std::size_t piece, std::optional<uint64_t> declared) {
    received += piece;
    if (auto percent = progress_percent(received, declared))
      (void)host::emit_to_view(app, host::kToolbarView, "update-progress", base::Json(*percent));
  });
  if (!package) return package.error();
  // On success the service has started the installer and ends the process: this returns only on a
  // failure. Relaunching the program is the installer's job.
  return (*updater)->install(**release, *package);
}

base::Status install_update(const host::App& app) {
  // exchange sets the flag and returns its old value, so a second caller during an update fails at
  // once instead of starting another.
  if (update_in_progress.exchange(true)) return base::error("update already in progress");
  base::Status result = base::ok();
  // Exceptions from the host calls become error results here, so control always reaches the flag
  // reset below.
  try {
    result = perform_update(app);
  } catch (const std::exception& e) {
    result = base::error(e.what());
  } catch (...) {
    result = base::error("update failed unexpectedly");
  }
  // Cleared on every way out, so a failed attempt never blocks the next one.
  update_in_progress.store(false);
  if (!result) {
    base::log_line("update failed: " + result.error_text());
    return result;
  }
  return base::ok();
}

}  // namespace updates
