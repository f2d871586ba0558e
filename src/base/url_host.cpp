// Host parsing for the URL module: opaque hosts, domains (IDNA through ICU's UTS #46 API), IPv4
// in all its historical spellings, and IPv6 with compression.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/url_internal.h"

namespace base::url_detail {

namespace {

// ---- IPv4 -----------------------------------------------------------------------------------

// Parses one dotted part: decimal, octal (leading 0) or hexadecimal (0x). Values are clamped well
// above 2^32 so that absurdly long parts cannot overflow yet still fail the range checks.
bool parse_ipv4_number(std::string_view part, uint64_t& value) {
  if (part.empty()) return false;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (const char ch : part) {
    unsigned digit = 0;
    if (is_ascii_digit(ch)) {
      digit = static_cast<unsigned>(ch - '0');
    } else if (radix == 16 && is_ascii_hex_digit(ch)) {
      digit = static_cast<unsigned>((ch | 0x20) - 'a' + 10);
    } else {
      return false;
    }
    if (digit >= radix) return false;
    value = value * radix + digit;
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return true;
}

// Splits off the last dot-separated part, ignoring one trailing dot.
std::string_view last_part(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  const size_t dot = input.rfind('.');
  return dot == std::string_view::npos ? input : input.substr(dot + 1);
}

// Whether a domain's last label reads as a number, which makes the whole host an IPv4 address.
bool ends_in_a_number(std::string_view input) {
  const std::string_view last = last_part(input);
  if (last.empty()) return false;
  bool all_digits = true;
  for (const char ch : last) all_digits = all_digits && is_ascii_digit(ch);
  if (all_digits) return true;
  uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

bool parse_ipv4(std::string_view input, std::string& out, const char*& error) {
  // One trailing dot is dropped, as in "1.2.3.4.". A lone "." is kept, so it fails below as an
  // empty part.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The count is checked before the next part is parsed, so a fifth part reports too many parts
    // even when it is not numeric.
    if (count == 4) {
      error = "IPv4-too-many-parts";
      return false;
    }
    if (!parse_ipv4_number(part, numbers[count])) {
      error = "IPv4-non-numeric-part";
      return false;
    }
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Every part but the last must fit in one byte.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) {
      error = "IPv4-out-of-range-part";
      return false;
    }
  }
  // The last part fills all the bytes the earlier parts leave: one part allows values below 2^32,
  // three parts below 2^16, four parts below 256.
  const uint64_t limit = uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) {
    error = "IPv4-out-of-range-part";
    return false;
  }
  uint64_t address = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return true;
}

// ---- IPv6 -----------------------------------------------------------------------------------

int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Fills eight 16-bit pieces. compress holds the piece index where "::" stood, or -1, and at()
// returns -1 past the end so that lookahead never reads out of range.
bool parse_ipv6(std::string_view input, std::array<uint16_t, 8>& address, const char*& error) {
  address.fill(0);
  int piece_index = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading colon is accepted only as "::". That moves piece_index to 1 and marks compression
  // there.
  if (at(p) == ':') {
    if (at(p + 1) != ':') {
      error = "IPv6-invalid-compression";
      return false;
    }
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) {
      error = "IPv6-too-many-pieces";
      return false;
    }
    if (at(p) == ':') {
      if (compress != -1) {
        error = "IPv6-multiple-compression";
        return false;
      }
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // At most four hex digits are read. A fifth digit is left in place and fails as an invalid
    // code point below.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // A dot after the digits means an embedded dotted quad. The digits just read as hex are
    // rewound and read again as decimal.
    if (at(p) == '.') {
      if (length == 0) {
        error = "IPv4-in-IPv6-invalid-code-point";
        return false;
      }
      p -= length;
      // The dotted quad needs two free pieces, so it can start no later than piece 6.
      if (piece_index > 6) {
        error = "IPv4-in-IPv6-too-many-pieces";
        return false;
      }
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          // From the second number on, each must follow a dot, and there are at most four numbers.
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            error = "IPv4-in-IPv6-invalid-code-point";
            return false;
          }
        }
        if (!is_ascii_digit(at(p))) {
          error = "IPv4-in-IPv6-invalid-code-point";
          return false;
        }
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            error = "IPv4-in-IPv6-invalid-code-point";
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) {
            error = "IPv4-in-IPv6-out-of-range-part";
            return false;
          }
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) {
        error = "IPv4-in-IPv6-too-few-parts";
        return false;
      }
      // The dotted quad ends the address, so nothing may follow it.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1:", fails.
      if (at(p) == -1) {
        error = "IPv6-invalid-code-point";
        return false;
      }
    } else if (at(p) != -1) {
      error = "IPv6-invalid-code-point";
      return false;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // The pieces written after the compression point are moved to the end of the array. For
    // "1::2", address[0]=1, compress=2, address[2]=2 and piece_index=3, so one swap gives
    // 1,0,0,0,0,0,0,2.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    error = "IPv6-too-few-pieces";
    return false;
  }
  return true;
}

void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  // best starts at 1, so a lone zero piece is never compressed. Only a strictly longer run
  // replaces the current one, so ties keep the first run.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '[';
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // The previous piece has already written its ':', so one more colon makes "::". At index 0
      // both colons are written here. Then i jumps to the end of the zero run.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      // Leading zero digits are skipped, and shift 0 always writes a digit, so a zero piece prints
      // "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
}

// ---- domains --------------------------------------------------------------------------------

constexpr std::array<bool, 256> kForbiddenHost = [] {
  std::array<bool, 256> set{};
  using namespace std::string_view_literals;
  // The sv literal keeps its leading NUL, which a plain C string would treat as its end.
  for (const unsigned char c : "\0\t\n\r #/:<>?@[\\]^|"sv) set[c] = true;
  return set;
}();

constexpr std::array<bool, 256> kForbiddenDomain = [] {
  std::array<bool, 256> set = kForbiddenHost;
  // Domains additionally forbid all C0 controls, '%' and DEL.
  for (unsigned c = 0; c < 0x20; ++c) set[c] = true;
  set['%'] = true;
  set[0x7F] = true;
  return set;
}();

// True when some label starts with "xn--" in any case: such labels need the full IDNA check.
bool has_ace_label(std::string_view domain) {
  size_t start = 0;
  while (start < domain.size()) {
    // The test runs only at label starts, that is, at index 0 and after each dot.
    if (domain.size() - start >= 4 && (domain[start] | 0x20) == 'x' && (domain[start + 1] | 0x20) == 'n' &&
        domain[start + 2] == '-' && domain[start + 3] == '-') {
      return true;
    }
    const size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

void lower_ascii_into(std::string& out, std::string_view domain) {
  out.resize(domain.size());
  for (size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
}

bool domain_to_ascii(std::string_view domain, bool ascii, std::string& out, const char*& error) {
  // Fast path: a pure ASCII domain with no "xn--" label only needs lower-casing.
  if (ascii && !has_ace_label(domain)) {
    // For ASCII without Punycode labels UTS #46 with these options only lower-cases.
    lower_ascii_into(out, domain);
  } else {
    uint32_t errors = 0;
    // Any error bit reported by the conversion counts as failure, just as a false return does.
    if (!idna_to_ascii(domain, out, errors) || errors != 0) {
      if (!ascii) {
        error = "domain-to-ASCII";
        return false;
      }
      // An all-ASCII domain whose Punycode label does not decode is kept as written,
      // lower-cased, as browsers do; the code-point check below still applies.
      lower_ascii_into(out, domain);
    }
  }
  // An empty result fails, for example an empty host.
  if (out.empty()) {
    error = "domain-to-ASCII";
    return false;
  }
  // The check runs on the converted output, so the lower-cased fallback is checked too.
  for (const char ch : out) {
    if (kForbiddenDomain[static_cast<unsigned char>(ch)]) {
      error = "domain-invalid-code-point";
      return false;
    }
  }
  return true;
}

// Percent-decodes `input`; `ascii` tells whether the result is all ASCII.
std::string percent_decode(std::string_view input, bool& ascii) {
  std::string out;
  out.reserve(input.size());
  ascii = true;
  for (size_t i = 0; i < input.size(); ++i) {
    char ch = input[i];
    // A malformed escape, such as "%zz" or a "%4" at the very end, is kept literally.
    if (ch == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) && is_ascii_hex_digit(input[i + 2])) {
      ch = static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    }
    // Bytes are tested after decoding, so "%C3" makes the text non-ASCII.
    if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    out += ch;
  }
  return out;
}

}  // namespace

bool parse_host(std::string_view input, bool is_opaque, std::string& out, const char*& error) {
  out.clear();
  if (!input.empty() && input[0] == '[') {
    // Inputs such as "[" alone or "[::1" fail here.
    if (input.back() != ']' || input.size() < 2) {
      error = "IPv6-unclosed";
      return false;
    }
    std::array<uint16_t, 8> address{};
    // The brackets are stripped for parsing, and serialize_ipv6 writes them back.
    if (!parse_ipv6(input.substr(1, input.size() - 2), address, error)) return false;
    serialize_ipv6(address, out);
    return true;
  }
  if (is_opaque) {
    // An opaque host only has to avoid forbidden host code points. Its text is then
    // percent-encoded with the C0 control set instead of being converted.
    for (const char ch : input) {
      if (kForbiddenHost[static_cast<unsigned char>(ch)]) {
        error = "host-invalid-code-point";
        return false;
      }
    }
    append_percent_encoded(out, input, kC0ControlSet);
    return true;
  }
  bool ascii = true;
  // Without '%' there is nothing to decode, so the input goes to the domain conversion without a
  // copy.
  if (input.find('%') == std::string_view::npos) {
    // The URL parser hands over well-formed UTF-8, so the text is the domain as it stands.
    unsigned char bits = 0;
    // The OR of all bytes stays below 0x80 only when every byte is ASCII.
    for (const char ch : input) bits |= static_cast<unsigned char>(ch);
    ascii = bits < 0x80;
    if (!domain_to_ascii(input, ascii, out, error)) return false;
  } else {
    std::string domain = percent_decode(input, ascii);
    // Decoded bytes can be invalid UTF-8, so they go through repair_utf8 before the domain
    // conversion.
    if (!ascii && !is_valid_utf8(domain)) domain = repair_utf8(domain);
    if (!domain_to_ascii(domain, ascii, out, error)) return false;
  }
  if (ends_in_a_number(out)) {
    std::string address;
    if (!parse_ipv4(out, address, error)) return false;
    out = std::move(address);
  }
  return true;
}

}  // namespace base::url_detail
