/*
 * Turns JSON into a Keys record in two ways: the keys_from_* functions read an already parsed
 * base::Json value, while parse_keys_file runs FileReader, a recursive reader over raw bytes.
 * FileReader keeps one cursor into the bytes, and read picks the array or object form. Each field
 * value must be a string; values under unknown keys are walked by skip_value and skip_container
 * only to check their syntax. Every failure becomes a base::Error, with the byte offset for syntax
 * faults. Both paths start from default_keys, so absent fields keep their defaults.
 */
#include "shortcuts/keys_reader.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/unicode.h"

namespace shortcuts {
namespace {

// Field names in the order of the Keys members; an index here is the same index that field() and
// the array form use.
constexpr std::string_view kFieldNames[3] = {"activate", "analyze", "visibility"};

// The index must be below 3, since the local array has three slots; every caller passes 0, 1 or 2.
std::string* field(Keys& keys, std::size_t index) {
  std::string* fields[3] = {&keys.activate, &keys.analyze, &keys.visibility};
  return fields[index];
}

// Exact, case-sensitive match: a key such as "Activate" counts as unknown and its value is only
// skipped.
std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (kFieldNames[i] == name) return i;
  }
  return std::nullopt;
}

// Message for a field holding a non-string, e.g. found "null" gives "invalid type: null, expected
// a string".
base::Error expected_string(std::string_view found) {
  return base::error("invalid type: " + std::string(found) + ", expected a string");
}

// Array-form message carrying the array's full size, e.g. five elements give "invalid length 5,
// ...".
base::Error too_long(std::size_t length) {
  return base::error("invalid length " + std::to_string(length) + ", expected fewer elements in array");
}

// ---------------------------------------------------------------------------------------------
// The strict reader of the file's bytes. Values under keys other than the three are skipped, but
// still checked as JSON; their nesting is bounded so a hostile file cannot exhaust the stack.

constexpr int kMaxDepth = 128;

// A single pass over the bytes with no backtracking: b_ is the input and pos_ the cursor that
// every helper advances, leaving it just past what it consumed.
class FileReader {
 public:
  explicit FileReader(std::string_view bytes) : b_(bytes) {}

  // Leading and trailing white space are allowed, but anything else after the record fails, e.g.
  // "[] x" gives "trailing characters at byte 3".
  base::Result<Keys> read() {
    skip_ws();
    if (at_end()) return base::error("EOF while parsing a value");
    // A leading byte-order mark or a bare value such as "x" is refused here, before any form is
    // tried.
    if (peek() != '[' && peek() != '{') return fail("expected struct Keys");
    base::Result<Keys> keys = peek() == '[' ? read_array() : read_object();
    if (!keys) return keys;
    skip_ws();
    if (!at_end()) return fail("trailing characters");
    return keys;
  }

 private:
  bool at_end() const { return pos_ >= b_.size(); }
  char peek() const { return b_[pos_]; }

  base::Error fail(std::string_view what) const {
    return base::error(std::string(what) + " at byte " + std::to_string(pos_));
  }

  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // Consumes `c` after optional white space.
  bool eat(char c) {
    skip_ws();
    if (!at_end() && peek() == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  base::Result<Keys> read_object() {
    // Starting from the defaults lets absent fields keep them; seen tracks the three fields so
    // that a repeat fails instead of overwriting the first value.
    ++pos_;  // '{'
    Keys keys = default_keys();
    bool seen[3] = {false, false, false};
    // "{}" yields the default record unchanged.
    if (eat('}')) return keys;
    for (;;) {
      skip_ws();
      if (at_end() || peek() != '"') return fail("expected a key");
      auto key = read_string();
      if (!key) return key.error();
      if (!eat(':')) return fail("expected ':'");
      skip_ws();
      // Unknown keys may repeat and may hold any JSON value; only their syntax is checked,
      // starting at depth 1.
      if (auto index = field_index(*key)) {
        if (seen[*index]) return fail("duplicate field `" + *key + "`");
        seen[*index] = true;
        auto value = read_field_value();
        if (!value) return value.error();
        *field(keys, *index) = std::move(*value);
      } else if (auto skipped = skip_value(1); !skipped) {
        return skipped.error();
      }
      if (eat(',')) continue;
      if (eat('}')) return keys;
      return fail("expected ',' or '}'");
    }
  }

  base::Result<Keys> read_array() {
    ++pos_;  // '['
    Keys keys = default_keys();
    if (eat(']')) return keys;
    for (std::size_t count = 0;; ++count) {
      // Checked before a fourth element is read, so any fourth element, valid or not, fails here;
      // the message always says 4 because reading stops at that point.
      if (count == 3) return fail("invalid length 4, expected fewer elements in array");
      skip_ws();
      auto value = read_field_value();
      if (!value) return value.error();
      *field(keys, count) = std::move(*value);
      if (eat(',')) continue;
      if (eat(']')) return keys;
      return fail("expected ',' or ']'");
    }
  }

  // Accepts only a string; any other value fails with its kind before its bytes are consumed, so
  // nothing after it is examined.
  base::Result<std::string> read_field_value() {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '"': return read_string();
      case '{': return expected_string("object");
      case '[': return expected_string("array");
      case 'n': return expected_string("null");
      case 't':
      case 'f': return expected_string("boolean");
      default:
        // A leading '-' or digit is reported as a number even when the rest would not parse, as in
        // "-x".
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return expected_string("number");
        return fail("expected a value");
    }
  }

  // Checks one value's syntax and moves past it; depth counts the containers already open around
  // it.
  base::Status skip_value(int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '"': {
        auto s = read_string();
        if (!s) return s.error();
        return base::ok();
      }
      case '{':
      case '[': return skip_container(depth);
      case 'n': return skip_literal("null");
      case 't': return skip_literal("true");
      case 'f': return skip_literal("false");
      // Anything unrecognised goes to skip_number, whose first check reports "expected a value".
      default: return skip_number();
    }
  }

  base::Status skip_container(int depth) {
    // The outer record counts as depth 1 and the container entered at depth 128 fails, so at most
    // 127 nested containers are walked under an unknown key, bounding the recursion.
    if (depth >= kMaxDepth) return fail("nesting too deep");
    const bool object = peek() == '{';
    const char close = object ? '}' : ']';
    ++pos_;
    if (eat(close)) return base::ok();
    for (;;) {
      skip_ws();
      if (object) {
        if (at_end() || peek() != '"') return fail("expected a key");
        auto key = read_string();
        if (!key) return key.error();
        if (!eat(':')) return fail("expected ':'");
        skip_ws();
      }
      if (auto s = skip_value(depth + 1); !s) return s;
      // A trailing comma, as in [1,], fails on the next pass: ']' reaches skip_number and gives
      // "expected a value".
      if (eat(',')) continue;
      if (eat(close)) return base::ok();
      return fail("expected ',' or a closing bracket");
    }
  }

  base::Status skip_literal(std::string_view word) {
    // substr clamps at the end of b_, so a cut-off word such as "tru" compares unequal and fails.
    if (b_.substr(pos_, word.size()) != word) return fail("expected a value");
    pos_ += word.size();
    return base::ok();
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  base::Status skip_number() {
    if (!at_end() && peek() == '-') ++pos_;
    if (!digit()) return fail("expected a value");
    // A leading zero ends the integer part, so in "01" only the '0' is consumed and the caller
    // then fails at the '1'.
    if (peek() == '0') {
      ++pos_;
    } else {
      while (digit()) ++pos_;
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      // A fraction or an exponent needs at least one digit, so "1." and "1e" both fail.
      if (!digit()) return fail("expected a digit");
      while (digit()) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digit()) return fail("expected a digit");
      while (digit()) ++pos_;
    }
    return base::ok();
  }

  std::optional<uint32_t> read_hex4() {
    // Fails when fewer than four bytes remain or on any non-hex byte; both letter cases are
    // accepted, e.g. "00e9" gives 0xE9.
    if (b_.size() - pos_ < 4) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = b_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return v;
  }

  // Called with pos_ on the opening quote. Escapes are resolved and raw UTF-8 is copied through,
  // and pos_ ends just after the closing quote.
  base::Result<std::string> read_string() {
    ++pos_;  // '"'
    std::string out;
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Raw bytes below 0x20, such as a literal newline or tab, must be escaped inside a JSON
      // string.
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        ++pos_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = b_[pos_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            auto cp = read_hex4();
            if (!cp) return fail("invalid \\u escape");
            // A low surrogate with no high surrogate before it is refused.
            if (*cp >= 0xDC00 && *cp <= 0xDFFF) return fail("lone surrogate");
            if (*cp >= 0xD800 && *cp <= 0xDBFF) {
              if (b_.substr(pos_, 2) != "\\u") return fail("lone surrogate");
              pos_ += 2;
              auto low = read_hex4();
              if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("lone surrogate");
              *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
            }
            base::append_utf8(out, *cp);
            break;
          }
          default: return fail("invalid escape");
        }
        continue;
      }
      // Any other byte from 0x20 up starts a UTF-8 sequence that is copied whole; a length of 0 is
      // treated as malformed and fails.
      const std::size_t n = base::utf8_sequence_length(b_, pos_);
      if (n == 0) return fail("invalid UTF-8");
      out.append(b_.substr(pos_, n));
      pos_ += n;
    }
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};

}  // namespace

// Builds the phrase placed after "invalid type: "; strings are quoted by json_quote and numbers
// use the value's own dump text, e.g. 5 gives "number 5".
std::string describe_json_value(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::null: return "null";
    case base::Json::value_t::boolean: return value.get<bool>() ? "boolean true" : "boolean false";
    case base::Json::value_t::string: return "string " + json_quote(value.get_ref<const std::string&>());
    case base::Json::value_t::number_integer:
    case base::Json::value_t::number_unsigned:
    case base::Json::value_t::number_float: return "number " + value.dump();
    case base::Json::value_t::array: return "array";
    case base::Json::value_t::object: return "object";
    default: return "value";
  }
}

// Only the three field names are looked up and other members are ignored; the first non-string in
// field order is the one reported.
base::Result<Keys> keys_from_object(const base::Json& object) {
  Keys keys = default_keys();
  for (std::size_t i = 0; i < 3; ++i) {
    auto it = object.find(kFieldNames[i]);
    if (it == object.end()) continue;
    if (!it->is_string()) return expected_string(describe_json_value(*it));
    *field(keys, i) = it->get<std::string>();
  }
  return keys;
}

base::Result<Keys> keys_from_array(const base::Json& array) {
  // The first three elements are read before the length is judged, so a wrong element among them
  // is the fault reported.
  Keys keys = default_keys();
  // Reads at most three elements; an array of two leaves visibility at its default.
  for (std::size_t i = 0; i < array.size() && i < 3; ++i) {
    if (!array[i].is_string()) return expected_string(describe_json_value(array[i]));
    *field(keys, i) = array[i].get<std::string>();
  }
  // e.g. ["a", "b", "c", 1] fails on length 4, while [1, "b", "c", "d"] fails on the first
  // element's type.
  if (array.size() > 3) return too_long(array.size());
  return keys;
}

base::Result<Keys> keys_from_json(const base::Json& value) {
  if (value.is_array()) return keys_from_array(value);
  if (value.is_object()) return keys_from_object(value);
  return base::error("invalid type: " + describe_json_value(value) + ", expected struct Keys");
}

// The reader only views the bytes during this call; the returned record holds its own strings.
base::Result<Keys> parse_keys_file(std::string_view bytes) { return FileReader(bytes).read(); }

}  // namespace shortcuts
