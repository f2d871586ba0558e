#include "host/extensions/bounded_json.h"

#include <string>

namespace host::extensions {
namespace {

struct TooDeep {};

}  // namespace

base::Result<base::Json> parse_bounded_json(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return base::error("the message is too large");
  // The parser takes a NUL byte for the end of the input and would read only what comes before it;
  // a raw NUL is never part of JSON text.
  if (text.find('\0') != std::string_view::npos) return base::error("the message is not valid JSON: it holds a NUL");
  try {
    // The callback sees each value as the parser reaches it, with the number of arrays and objects
    // around it, and stops the parser early.
    auto limit = [](int enclosing, base::Json::parse_event_t, base::Json&) {
      if (enclosing >= kMaxJsonDepth) throw TooDeep{};
      return true;
    };
    return base::Json::parse(text.begin(), text.end(), limit);
  } catch (const TooDeep&) {
    return base::error("the message is nested too deeply");
  } catch (const base::Json::exception& e) {
    return base::error(std::string("the message is not valid JSON: ") + e.what());
  }
}

std::string json_text(const base::Json& value) {
  return value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

}  // namespace host::extensions
