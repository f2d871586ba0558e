// Serving the own pages: the page's bytes with its content type, and the policy extended for that
// one page (its script hashes, a fresh style nonce).

#include "host/own_pages.h"

#include <random>

namespace host {
namespace {

std::string content_type_of(std::string_view path) {
  auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

uint64_t fresh_nonce() {
  static thread_local std::random_device device;
  return (uint64_t{device()} << 32) | device();
}

void add_sources(std::vector<std::pair<std::string, std::string>>& directives, const std::string& name,
                 const std::vector<std::string>& sources) {
  if (sources.empty()) return;
  auto it = directives.begin();
  while (it != directives.end() && it->first != name) ++it;
  if (it == directives.end()) it = directives.insert(directives.end(), {name, std::string()});
  for (const auto& source : sources) it->second += (it->second.empty() ? "" : " ") + source;
}

}  // namespace

std::string policy_text(const std::vector<std::pair<std::string, std::string>>& directives) {
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name;
    if (!sources.empty()) text += " " + sources;
  }
  return text;
}

std::optional<ServedPage> serve_own_page(const Context& context, std::string_view path) {
  if (!context.assets) return std::nullopt;
  auto body = context.assets->get(path);
  if (!body) return std::nullopt;

  auto directives = context.csp;
  add_sources(directives, "script-src", context.assets->script_hashes(path));
  std::vector<std::string> nonces;
  for (auto at = body->find(kStyleNoncePlaceholder); at != std::string::npos;
       at = body->find(kStyleNoncePlaceholder, at)) {
    const std::string nonce = std::to_string(fresh_nonce());
    body->replace(at, kStyleNoncePlaceholder.size(), nonce);
    at += nonce.size();
    nonces.push_back("'nonce-" + nonce + "'");
  }
  add_sources(directives, "style-src", nonces);
  return ServedPage{std::move(*body), content_type_of(path), policy_text(directives)};
}

}  // namespace host
