#pragma once
// One HTTPS GET with libcurl, under the limits the updater sets: https only (redirects included),
// certificates checked, time-outs, a minimum rate and a size cap. No Accept-Encoding is sent, so the body arrives
// as the bytes that Content-Length counts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/result.h"

namespace host::updater {

struct FetchLimits {
  std::chrono::milliseconds connect_timeout{15'000};
  // The transfer fails when fewer than `min_rate_bytes` per second arrive on average over a window
  // of `rate_window`, counted in whole windows from the start of the request (0: no minimum).
  uint64_t min_rate_bytes = 0;
  std::chrono::seconds rate_window{60};
  // The whole transfer, connection included, fails when it takes longer (0: no limit).
  std::chrono::milliseconds total_time{0};
  uint64_t size_cap = 0;
  long max_redirects = 5;
  // A PEM file of certificates to trust in place of the system's bundle (tests only).
  std::optional<base::Path> ca_file;
  std::string user_agent;
};

// Called after every received piece with the piece and the declared length: the final response's
// Content-Length read as a decimal number, none when it is absent or unreadable.
using PieceHandler = std::function<void(std::string_view piece, std::optional<uint64_t> declared_length)>;

// Fetches `url`. The body reaches `on_piece` only when the final status is 2xx. The error texts
// say what went wrong ("HTTP 404", "timed out (...)", "too slow: ...") without naming the fetch's purpose.
base::Status https_fetch(const std::string& url, const FetchLimits& limits, const PieceHandler& on_piece);

// Reads a Content-Length value: decimal digits only, surrounding blanks allowed, none on overflow.
std::optional<uint64_t> parse_content_length(std::string_view value);

}  // namespace host::updater
