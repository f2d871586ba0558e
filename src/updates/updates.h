#pragma once
// Updates: the check at start and every six hours with its notice to the toolbar, and the install
// on the user's request with its progress.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "host/host.h"

namespace updates {

inline constexpr auto kCheckPause = std::chrono::seconds(21600);

// The outcome of one check: the newer version's text, none, or a failure text.
struct CheckOutcome {
  bool ok = false;
  std::optional<std::string> newer;
  std::string failure;
};

std::optional<std::string> latest_version();

// The update-check thread: checks at once, then again after every pause. Never returns.
[[noreturn]] void update_check_loop(const host::App& app);
void update_check(const host::App& app);
CheckOutcome fetch_update(const host::App& app);
// {"current": the running version, "latest": the newer version found, or null}.
base::Json update_info(const host::App& app);

// "newer: None" or "newer: Some(\"1.7.0\")", as the check's log line writes it.
std::string newer_text(const std::optional<std::string>& newer);

extern std::atomic<bool> update_in_progress;
base::Status install_update(const host::App& app);
base::Status perform_update(const host::App& app);

// The percentage sent after a piece: received × 100 ÷ declared, truncated; none without a length.
std::optional<uint64_t> progress_percent(uint64_t received, std::optional<uint64_t> declared);

// For tests: the state at start.
void reset_update_state_for_tests();

}  // namespace updates
