/*
 * Serves the program's own pages from the context's assets, each with its content security policy.
 * serve_own_page takes the body and a content type from the path's ending, then copies the
 * context's directives and adds the asset's script hashes to script-src. In HTML it also swaps
 * each style nonce placeholder for a fresh random number that style-src then allows. policy_text
 * joins the directives into one header text.
 */
#include "host/own_pages.h"

#include <algorithm>
#include <random>

namespace host {
namespace {

// Only lower-case ".html" and ".png" are told apart; any other ending, ".HTML" included, is sent
// as octet-stream and so gets no nonce replacement.
std::string content_type_of(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

// Adds `sources` after the directive's own; a directive the policy lacks is added with them alone.
void extend_directive(std::vector<std::pair<std::string, std::string>>& directives, std::string_view name,
                      const std::vector<std::string>& sources) {
  if (sources.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.first == name; });
  if (it == directives.end()) it = directives.insert(directives.end(), {std::string(name), std::string()});
  for (const std::string& s : sources) {
    if (!it->second.empty()) it->second += ' ';
    it->second += s;
  }
}

uint64_t fresh_nonce() {
  std::random_device device;
  return (uint64_t{device()} << 32) | uint64_t{device()};
}

}  // namespace

std::string own_origin() { return std::string(kOwnScheme) + "://" + std::string(kOwnHost); }

bool is_own_origin(const Url& address) { return address.origin() == own_origin(); }

// For example, {"default-src", "'self'"} and {"img-src", ""} give "default-src 'self'; img-src".
std::string policy_text(const std::vector<std::pair<std::string, std::string>>& directives) {
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name;
    if (!sources.empty()) text += ' ' + sources;
  }
  return text;
}

std::optional<ServedPage> serve_own_page(const Context& context, std::string_view path) {
  if (!context.assets) return std::nullopt;
  std::optional<std::string> body = context.assets->get(path);
  if (!body) return std::nullopt;

  ServedPage page;
  page.content_type = content_type_of(path);
  auto directives = context.csp;
  extend_directive(directives, "script-src", context.assets->script_hashes(path));

  // Each placeholder gets a nonce of its own, and the style directive allows every one of them.
  std::vector<std::string> style_nonces;
  if (page.content_type == "text/html") {
    std::size_t at = 0;
    while ((at = body->find(kStyleNoncePlaceholder, at)) != std::string::npos) {
      const std::string nonce = std::to_string(fresh_nonce());
      body->replace(at, kStyleNoncePlaceholder.size(), nonce);
      // Scanning resumes after the inserted digits, so text already replaced is not searched
      // again.
      at += nonce.size();
      style_nonces.push_back("'nonce-" + nonce + "'");
    }
  }
  extend_directive(directives, "style-src", style_nonces);

  page.body = std::move(*body);
  page.csp = policy_text(directives);
  return page;
}

}  // namespace host
