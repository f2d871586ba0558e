#include "host/updater/https_fetch.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <memory>

#include <curl/curl.h>

namespace host::updater {
namespace {

bool curl_ready() {
  // Done once for the process; with a thread-safe libcurl (7.84 and later) concurrent calls are fine.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// What one transfer has seen so far; shared with curl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const PieceHandler* on_piece = nullptr;
  uint64_t cap = 0;
  uint64_t received = 0;
  std::optional<uint64_t> declared;
  long refused_status = 0;  // a non-2xx final status seen before any body was taken
  bool over_cap = false;
  // The minimum rate, checked at the end of each window: at least `window_minimum` bytes of body
  // must have arrived since `window_start`.
  std::chrono::steady_clock::duration window{};
  uint64_t window_minimum = 0;
  std::chrono::steady_clock::time_point window_start;
  uint64_t received_at_window_start = 0;
  bool too_slow = false;
  std::exception_ptr failure;  // thrown by the piece handler; rethrown once curl has returned
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; only the last one's length counts.
  if (line.starts_with("HTTP/")) {
    t.declared.reset();
  } else if (starts_with_nocase(line, "content-length:")) {
    t.declared = parse_content_length(line.substr(15));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.received == 0) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      t.refused_status = status;
      return 0;  // a short count aborts the transfer
    }
  }
  if (n > t.cap - t.received) {
    t.over_cap = true;
    return 0;
  }
  t.received += n;
  try {
    (*t.on_piece)(std::string_view(data, n), t.declared);
  } catch (...) {
    t.failure = std::current_exception();
    return 0;
  }
  return n;
}

// curl calls this often while data flows and about once a second while nothing arrives. Its own
// low-speed check is no help against a trickle: it looks at the speed of the last few seconds and
// starts over whenever that is above its limit, so bytes sent in bursts, or a trickle just above the
// limit, keep a transfer going for ever.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (now - t.window_start < t.window) return 0;
  if (t.received - t.received_at_window_start < t.window_minimum) {
    t.too_slow = true;
    return 1;  // aborts the transfer
  }
  t.window_start = now;
  t.received_at_window_start = t.received;
  return 0;
}

std::string with_detail(std::string summary, const char* detail) {
  if (detail[0] != '\0' && summary != detail) summary += std::string(" (") + detail + ")";
  return summary;
}

std::string transfer_error(CURLcode code, const char* detail, const Transfer& t) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "only https addresses are allowed";
    case CURLE_URL_MALFORMAT: return with_detail("not a valid address", detail);
    case CURLE_COULDNT_RESOLVE_HOST: return with_detail("cannot resolve the host", detail);
    case CURLE_COULDNT_CONNECT: return with_detail("cannot connect", detail);
    case CURLE_OPERATION_TIMEDOUT: return with_detail("timed out", detail);
    case CURLE_TOO_MANY_REDIRECTS: return with_detail("too many redirects", detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return with_detail("the server's certificate is not trusted", detail);
    case CURLE_PARTIAL_FILE:
      if (t.declared) {
        return "the transfer ended early: received " + std::to_string(t.received) + " of " +
               std::to_string(*t.declared) + " bytes";
      }
      return with_detail("the transfer ended early", detail);
    default: return with_detail(curl_easy_strerror(code), detail);
  }
}

}  // namespace

std::optional<uint64_t> parse_content_length(std::string_view value) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  value.remove_prefix(first);
  value = value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

base::Status https_fetch(const std::string& url, const FetchLimits& limits, const PieceHandler& on_piece) {
  if (!curl_ready()) return base::error("the network library cannot start");
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return base::error("the network library cannot start");
  CURL* curl = handle.get();

  Transfer t;
  t.curl = curl;
  t.on_piece = &on_piece;
  t.cap = limits.size_cap;
  t.window = limits.rate_window;
  t.window_minimum = limits.min_rate_bytes * static_cast<uint64_t>(limits.rate_window.count());
  t.window_start = std::chrono::steady_clock::now();
  char detail[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (limits.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.ca_file->c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  if (limits.total_time.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_time.count()));
  }
  if (t.window_minimum > 0) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  // Refuses a declared length over the cap before any byte; on_body holds the cap for the rest.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.size_cap));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!limits.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, limits.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(curl);
  if (t.failure) std::rethrow_exception(t.failure);

  // A refused redirect or a redirect loop leaves a 3xx as the last status: those are reported by
  // curl's code, not as a status.
  long status = t.refused_status;
  if (status == 0 && (code == CURLE_OK || code == CURLE_FILESIZE_EXCEEDED)) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  }
  if (status != 0 && (status < 200 || status > 299)) return base::error("HTTP " + std::to_string(status));
  if (t.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
    return base::error("larger than the limit of " + std::to_string(limits.size_cap) + " bytes");
  }
  if (t.too_slow) {
    return base::error("too slow: fewer than " + std::to_string(t.window_minimum) + " bytes in " +
                       std::to_string(limits.rate_window.count()) + " s");
  }
  if (code != CURLE_OK) return base::error(transfer_error(code, detail, t));
  if (t.declared && t.received < *t.declared) {
    return base::error("the transfer ended early: received " + std::to_string(t.received) + " of " +
                       std::to_string(*t.declared) + " bytes");
  }
  return base::ok();
}

}  // namespace host::updater
