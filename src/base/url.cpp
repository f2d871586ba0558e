// The basic URL parser, the URL serializer and the components of the URL API.
//
// The parser walks the input byte by byte through the standard's states. Its input is always
// well-formed UTF-8 (ill-formed sequences are first replaced by U+FFFD), and every byte of a
// non-ASCII code point lies in every percent-encode set, so working on bytes gives the same result
// as working on code points. Buffers of the standard are slices of the input here (each is a
// contiguous run of it), which spares copies.

#include "base/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/url_internal.h"

namespace base {

namespace {

using namespace url_detail;

constexpr int kEof = -1;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The special schemes and their default ports (-1 for none).
struct SpecialScheme {
  std::string_view name;
  int default_port;
};
constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

const SpecialScheme* find_special(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// A Windows drive letter: an ASCII letter followed by ':' or '|' ("normalized" allows only ':').
bool is_windows_drive_letter(std::string_view s, bool normalized = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4:  // ".%2e" or "%2e."
      return (s[0] == '.' && s[1] == '%' && s[2] == '2' && (s[3] | 0x20) == 'e') ||
             (s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '.');
    case 6:
      return s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '%' && s[4] == '2' && (s[5] | 0x20) == 'e';
    default: return false;
  }
}

// The path is kept serialised: "" is the empty list, "/a/b" the list « a, b ».
bool path_is_single_normalized_drive_letter(const std::string& path) {
  return path.size() == 3 && path[0] == '/' && is_windows_drive_letter(std::string_view(path).substr(1), true);
}

void shorten_path(Url& url, bool is_file) {
  if (is_file && path_is_single_normalized_drive_letter(url.path_)) return;
  const size_t slash = url.path_.rfind('/');
  if (slash != std::string::npos) url.path_.erase(slash);
}

// A set of bytes, for the scans that find where a component ends.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view members) {
  ByteSet set{};
  for (const char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// The first index at or after `from` whose byte is in `set`, or the text's size.
size_t find_in(std::string_view text, size_t from, const ByteSet& set) {
  while (from < text.size() && !set[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}

constexpr ByteSet kNotScheme = [] {
  ByteSet set{};
  for (unsigned c = 0; c < 256; ++c) {
    set[c] = !(is_ascii_alpha(static_cast<int>(c)) || is_ascii_digit(static_cast<int>(c)) || c == '+' || c == '-' ||
               c == '.');
  }
  return set;
}();
constexpr ByteSet kAuthorityEnd = byte_set("@/?#\\");
constexpr ByteSet kHostEnd = byte_set(":/?#\\[]");
constexpr ByteSet kSegmentEnd = byte_set("/\\?#");

// What the path scan needs to know of a byte, one bit each.
enum : uint8_t {
  kPathEnd = 1 << 0,      // '?' or '#'
  kPathEncoded = 1 << 1,  // in the path percent-encode set
  kPathDot = 1 << 2,      // '.' or '%': a segment that starts with it may be a dot segment
  kPathSlash = 1 << 3,
  kPathBackslash = 1 << 4,
};
constexpr std::array<uint8_t, 256> kPathBytes = [] {
  std::array<uint8_t, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    kinds[c] = static_cast<uint8_t>((c == '?' || c == '#' ? kPathEnd : 0) | (table::in_path(c) ? kPathEncoded : 0) |
                                    (c == '.' || c == '%' ? kPathDot : 0) | (c == '/' ? kPathSlash : 0) |
                                    (c == '\\' ? kPathBackslash : 0));
  }
  return kinds;
}();

// Whether `text` holds a tab or newline, and whether it holds a byte outside ASCII. Eight bytes
// at a time: this runs over every input, and most inputs have neither.
void scan_text(std::string_view text, bool& tab_or_newline, bool& non_ascii) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  uint64_t high = 0;
  uint64_t below_cr = 0;  // some byte is below '\r' + 1, so it may be a tab or newline
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
    below_cr |= (word - kOnes * ('\r' + 1)) & ~word;
  }
  bool maybe_tab = (below_cr & kHigh) != 0;
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    high |= b;
    maybe_tab = maybe_tab || b <= '\r';
  }
  non_ascii = (high & kHigh) != 0;
  tab_or_newline = maybe_tab && std::any_of(text.begin(), text.end(), [](char c) { return is_tab_or_newline(c); });
}

// What the parser and the setters read: ill-formed UTF-8 replaced by U+FFFD, then every tab and
// newline dropped. Repairing comes first because the standard works on code points: the bytes on
// the two sides of a newline never join into one character. Returns `text` itself when nothing
// changes, else a view of `storage`.
std::string_view repair_and_strip(std::string_view text, std::string& storage) {
  bool tab_or_newline = false;
  bool non_ascii = false;
  scan_text(text, tab_or_newline, non_ascii);
  if (non_ascii && !is_valid_utf8(text)) {
    storage = repair_utf8(text);
    if (tab_or_newline) std::erase_if(storage, is_tab_or_newline);
    return storage;
  }
  if (!tab_or_newline) return text;
  storage.reserve(text.size());
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_tab_or_newline(text[i])) continue;
    storage.append(text.data() + run, i - run);
    run = i + 1;
  }
  storage.append(text.data() + run, text.size() - run);
  return storage;
}

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Runs the state machine; returns nullptr on success or the reason of the failure.
  const char* run(Url& url) {
    const ptrdiff_t n = static_cast<ptrdiff_t>(in_.size());
    for (ptrdiff_t p = 0;; ++p) {
      const int c = p < n ? static_cast<unsigned char>(in_[p]) : kEof;
      if (const char* error = step(url, p, c)) return error;
      if (p >= n) return nullptr;
    }
  }

 private:
  bool special() const { return special_ != nullptr; }
  bool is_file() const { return special_ != nullptr && special_->name == "file"; }
  std::string_view slice(ptrdiff_t from, ptrdiff_t to) const {
    return in_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  int at(ptrdiff_t i) const {
    return i < static_cast<ptrdiff_t>(in_.size()) ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::string_view rest(ptrdiff_t from) const {
    return from < static_cast<ptrdiff_t>(in_.size()) ? in_.substr(static_cast<size_t>(from)) : std::string_view();
  }
  // The first index at or after `from` whose byte is in `set`, where a backslash counts only in
  // special URLs.
  ptrdiff_t scan(ptrdiff_t from, const ByteSet& set) const {
    auto i = static_cast<size_t>(from);
    while (true) {
      i = find_in(in_, i, set);
      if (i == in_.size() || in_[i] != '\\' || special()) return static_cast<ptrdiff_t>(i);
      ++i;
    }
  }
  void set_scheme(Url& url, std::string_view scheme) {
    url.scheme_.assign(scheme);
    special_ = find_special(url.scheme_);
  }
  // Whether `c` ends an authority, host, port or path segment in this URL.
  bool ends_component(int c) const { return c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special()); }
  void copy_authority_from_base(Url& url) const {
    url.username_ = base_->username_;
    url.password_ = base_->password_;
    url.host_ = base_->host_;
    url.port_ = base_->port_;
  }

  const char* step(Url& url, ptrdiff_t& p, int c);
  const char* path_state(Url& url, ptrdiff_t& p);
  const char* end_path(Url& url, ptrdiff_t& p, size_t limit);
  void append_userinfo(Url& url, std::string_view text);

  std::string_view in_;
  const Url* base_;
  State state_ = State::kSchemeStart;
  const SpecialScheme* special_ = nullptr;
  ptrdiff_t buffer_start_ = 0;    // where the current buffer's slice of the input starts
  ptrdiff_t segment_start_ = -1;  // start of a path segment carried over from the file host
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::string host_;  // scratch for the host parser
};

void Parser::append_userinfo(Url& url, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (text[i] != ':' || password_token_seen_)) continue;
    append_percent_encoded(password_token_seen_ ? url.password_ : url.username_, text.substr(run, i - run),
                           kUserinfoSet);
    if (i < text.size()) password_token_seen_ = true;
    run = i + 1;
  }
}

const char* Parser::path_state(Url& url, ptrdiff_t& p) {
  // The whole path at once, up to the query or fragment. One pass finds its end, counts the bytes
  // that percent-encoding triples, and tells whether any segment may need more than encoding: one
  // that starts with '.' or '%' (a dot segment, perhaps encoded), a backslash, or a file URL's
  // drive letter. Without such a segment the path is its text, encoded, after a '/'.
  auto pos = static_cast<size_t>(segment_start_ >= 0 ? segment_start_ : p);
  segment_start_ = -1;
  size_t limit = pos;
  size_t encoded = 0;
  bool plain = !is_file();
  bool segment_start = true;
  for (; limit < in_.size(); ++limit) {
    const uint8_t kind = kPathBytes[static_cast<unsigned char>(in_[limit])];
    if ((kind & kPathEnd) != 0) break;
    encoded += (kind & kPathEncoded) != 0;
    plain = plain && (kind & kPathBackslash) == 0 && !(segment_start && (kind & kPathDot) != 0);
    segment_start = (kind & kPathSlash) != 0;
  }
  url.path_.reserve(url.path_.size() + 1 + (limit - pos) + 2 * encoded);
  if (plain) {
    url.path_ += '/';
    const std::string_view text = in_.substr(pos, limit - pos);
    if (encoded == 0) {
      url.path_ += text;
    } else {
      append_percent_encoded(url.path_, text, kPathSet);
    }
    return end_path(url, p, limit);
  }
  while (true) {
    const size_t end = std::min(static_cast<size_t>(scan(static_cast<ptrdiff_t>(pos), kSegmentEnd)), limit);
    const std::string_view segment = in_.substr(pos, end - pos);
    const bool slash_follows = end < limit;
    if (is_double_dot(segment)) {
      shorten_path(url, is_file());
      if (!slash_follows) url.path_ += '/';
    } else if (is_single_dot(segment)) {
      if (!slash_follows) url.path_ += '/';
    } else {
      url.path_ += '/';
      if (is_file() && url.path_.size() == 1 && is_windows_drive_letter(segment)) {
        url.path_ += segment[0];
        url.path_ += ':';
      } else if (encoded == 0) {
        url.path_ += segment;
      } else {
        append_percent_encoded(url.path_, segment, kPathSet);
      }
    }
    if (!slash_follows) break;
    pos = end + 1;
  }
  return end_path(url, p, limit);
}

const char* Parser::end_path(Url& url, ptrdiff_t& p, size_t limit) {
  p = static_cast<ptrdiff_t>(limit);
  if (at(p) == '?') {
    url.query_.emplace();
    state_ = State::kQuery;
  } else if (at(p) == '#') {
    url.fragment_.emplace();
    state_ = State::kFragment;
  }
  return nullptr;
}

const char* Parser::step(Url& url, ptrdiff_t& p, int c) {
  switch (state_) {
    case State::kSchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_start_ = p;
        state_ = State::kScheme;
      } else {
        state_ = State::kNoScheme;
        --p;
      }
      return nullptr;

    case State::kScheme: {
      // Scan the whole scheme, then decide on the character that ends it.
      const auto end = static_cast<ptrdiff_t>(find_in(in_, static_cast<size_t>(p), kNotScheme));
      if (at(end) != ':') {
        state_ = State::kNoScheme;
        p = -1;  // start over from the first code point
        return nullptr;
      }
      const std::string_view scheme = slice(buffer_start_, end);
      url.scheme_.resize(scheme.size());
      for (size_t i = 0; i < scheme.size(); ++i) url.scheme_[i] = ascii_lower(scheme[i]);
      special_ = find_special(url.scheme_);
      p = end;  // at ':'
      if (is_file()) {
        state_ = State::kFile;
      } else if (special() && base_ != nullptr && base_->scheme_ == url.scheme_) {
        state_ = State::kSpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = State::kSpecialAuthoritySlashes;
      } else if (at(p + 1) == '/') {
        state_ = State::kPathOrAuthority;
        ++p;
      } else {
        url.opaque_path_ = true;
        state_ = State::kOpaquePath;
      }
      return nullptr;
    }

    case State::kNoScheme:
      if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
        return "missing-scheme-non-relative-URL";
      }
      if (base_->opaque_path_) {
        set_scheme(url, base_->scheme_);
        url.path_ = base_->path_;
        url.opaque_path_ = true;
        url.query_ = base_->query_;
        url.fragment_.emplace();
        state_ = State::kFragment;
      } else if (base_->scheme_ != "file") {
        state_ = State::kRelative;
        --p;
      } else {
        state_ = State::kFile;
        --p;
      }
      return nullptr;

    case State::kSpecialRelativeOrAuthority:
      if (c == '/' && at(p + 1) == '/') {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        ++p;
      } else {
        state_ = State::kRelative;
        --p;
      }
      return nullptr;

    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
        buffer_start_ = p + 1;
      } else {
        state_ = State::kPath;
        --p;
      }
      return nullptr;

    case State::kRelative:
      set_scheme(url, base_->scheme_);
      if (c == '/' || (c == '\\' && special())) {
        state_ = State::kRelativeSlash;
        return nullptr;
      }
      copy_authority_from_base(url);
      url.path_ = base_->path_;
      url.query_ = base_->query_;
      if (c == '?') {
        url.query_.emplace();
        state_ = State::kQuery;
      } else if (c == '#') {
        url.fragment_.emplace();
        state_ = State::kFragment;
      } else if (c != kEof) {
        url.query_.reset();
        shorten_path(url, is_file());
        state_ = State::kPath;
        --p;
      }
      return nullptr;

    case State::kRelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::kAuthority;
        buffer_start_ = p + 1;
      } else {
        copy_authority_from_base(url);
        state_ = State::kPath;
        --p;
      }
      return nullptr;

    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p + 1) == '/') {
        ++p;
      } else {
        --p;
      }
      return nullptr;

    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        buffer_start_ = p;
        --p;
      }
      return nullptr;

    case State::kAuthority: {
      // Runs up to the next '@' or the end of the authority in one go.
      p = scan(p, kAuthorityEnd);
      if (at(p) == '@') {
        if (at_sign_seen_) {
          (password_token_seen_ ? url.password_ : url.username_) += "%40";
        }
        at_sign_seen_ = true;
        append_userinfo(url, slice(buffer_start_, p));
        buffer_start_ = p + 1;
        return nullptr;
      }
      if (at_sign_seen_ && p == buffer_start_) return "host-missing";
      p = buffer_start_ - 1;
      state_ = State::kHost;
      return nullptr;
    }

    case State::kHost: {
      for (;; ++p) {
        p = scan(p, kHostEnd);
        const int d = at(p);
        if ((d == ':' && !inside_brackets_) || ends_component(d)) break;
        if (d == '[') inside_brackets_ = true;
        if (d == ']') inside_brackets_ = false;
      }
      const bool port_follows = at(p) == ':';
      if (p == buffer_start_ && (port_follows || special())) return "host-missing";
      const char* error = nullptr;
      if (!parse_host(slice(buffer_start_, p), !special(), host_, error)) return error;
      url.host_ = std::move(host_);
      if (port_follows) {
        state_ = State::kPort;
        buffer_start_ = p + 1;
      } else {
        state_ = State::kPathStart;
        --p;
      }
      return nullptr;
    }

    case State::kPort: {
      while (is_ascii_digit(at(p))) ++p;
      if (!ends_component(at(p))) return "port-invalid";
      if (p != buffer_start_) {
        long port = 0;
        for (const char d : slice(buffer_start_, p)) {
          port = port * 10 + (d - '0');
          if (port > 65535) return "port-out-of-range";
        }
        if (special() && port == special_->default_port) {
          url.port_.reset();
        } else {
          url.port_ = static_cast<uint16_t>(port);
        }
      }
      state_ = State::kPathStart;
      --p;
      return nullptr;
    }

    case State::kFile:
      set_scheme(url, "file");
      url.host_.emplace();
      if (c == '/' || c == '\\') {
        state_ = State::kFileSlash;
      } else if (base_ != nullptr && base_->scheme_ == "file") {
        url.host_ = base_->host_;
        url.path_ = base_->path_;
        url.query_ = base_->query_;
        if (c == '?') {
          url.query_.emplace();
          state_ = State::kQuery;
        } else if (c == '#') {
          url.fragment_.emplace();
          state_ = State::kFragment;
        } else if (c != kEof) {
          url.query_.reset();
          if (!starts_with_windows_drive_letter(rest(p))) {
            shorten_path(url, true);
          } else {
            url.path_.clear();
          }
          state_ = State::kPath;
          --p;
        }
      } else {
        state_ = State::kPath;
        --p;
      }
      return nullptr;

    case State::kFileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::kFileHost;
        buffer_start_ = p + 1;
      } else {
        if (base_ != nullptr && base_->scheme_ == "file") {
          url.host_ = base_->host_;
          if (!starts_with_windows_drive_letter(rest(p)) && base_->path_.size() >= 3 && base_->path_[0] == '/' &&
              is_windows_drive_letter(std::string_view(base_->path_).substr(1, 2), true) &&
              (base_->path_.size() == 3 || base_->path_[3] == '/')) {
            url.path_.append(base_->path_, 0, 3);
          }
        }
        state_ = State::kPath;
        --p;
      }
      return nullptr;

    case State::kFileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        const std::string_view buffer = slice(buffer_start_, p);
        --p;
        if (is_windows_drive_letter(buffer)) {
          // The drive letter is no host: it becomes the first path segment.
          segment_start_ = buffer_start_;
          state_ = State::kPath;
        } else if (buffer.empty()) {
          url.host_.emplace();
          state_ = State::kPathStart;
        } else {
          const char* error = nullptr;
          if (!parse_host(buffer, false, host_, error)) return error;
          if (host_ == "localhost") host_.clear();
          url.host_ = std::move(host_);
          state_ = State::kPathStart;
        }
      }
      return nullptr;

    case State::kPathStart:
      if (special()) {
        state_ = State::kPath;
        if (c != '/' && c != '\\') --p;
      } else if (c == '?') {
        url.query_.emplace();
        state_ = State::kQuery;
      } else if (c == '#') {
        url.fragment_.emplace();
        state_ = State::kFragment;
      } else if (c != kEof) {
        state_ = State::kPath;
        if (c != '/') --p;
      }
      return nullptr;

    case State::kPath: return path_state(url, p);

    case State::kOpaquePath: {
      ptrdiff_t end = p;
      while (at(end) != kEof && at(end) != '?' && at(end) != '#') ++end;
      const std::string_view text = slice(p, end);
      // A space right before the query or fragment is encoded, so that the path never ends in a
      // space that removing the query or fragment would leave dangling.
      if (!text.empty() && text.back() == ' ' && end < static_cast<ptrdiff_t>(in_.size())) {
        append_percent_encoded(url.path_, text.substr(0, text.size() - 1), kC0ControlSet);
        url.path_ += "%20";
      } else {
        append_percent_encoded(url.path_, text, kC0ControlSet);
      }
      p = end;
      if (at(p) == '?') {
        url.query_.emplace();
        state_ = State::kQuery;
      } else if (at(p) == '#') {
        url.fragment_.emplace();
        state_ = State::kFragment;
      }
      return nullptr;
    }

    case State::kQuery: {
      const size_t hash = in_.find('#', static_cast<size_t>(p < 0 ? 0 : p));
      const ptrdiff_t end =
          hash == std::string_view::npos ? static_cast<ptrdiff_t>(in_.size()) : static_cast<ptrdiff_t>(hash);
      if (end > p) {
        append_percent_encoded(*url.query_, slice(p, end), special() ? kSpecialQuerySet : kQuerySet);
      }
      p = end;
      if (at(p) == '#') {
        url.fragment_.emplace();
        state_ = State::kFragment;
      }
      return nullptr;
    }

    case State::kFragment:
      if (c != kEof) {
        append_percent_encoded(*url.fragment_, rest(p), kFragmentSet);
        p = static_cast<ptrdiff_t>(in_.size());
      }
      return nullptr;
  }
  return nullptr;
}

}  // namespace

Result<Url> parse_url(std::string_view input, const Url* base) {
  // Trimming touches only ASCII bytes at the ends, so it may come before the repair.
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string storage;
  const std::string_view clean = repair_and_strip(input, storage);
  Url url;
  Parser parser(clean, base);
  if (const char* error = parser.run(url)) return Error{std::string("invalid URL: ") + error};
  return url;
}

bool Url::is_special() const { return find_special(scheme_) != nullptr; }

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) + path_.size() +
              (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) + 16);
  out += scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += *host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Without "/." a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_ ? *host_ : std::string(); }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }
std::string Url::pathname() const { return path_; }

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an http(s) URL.
    const auto inner = parse_url(path_);
    if (inner.ok() && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
      return inner->origin();
    }
    return "null";
  }
  const SpecialScheme* special = find_special(scheme_);
  const bool tuple = (special != nullptr && scheme_ != "file") ||
                     // The application's own pages live under this scheme, and the web view gives
                     // them a tuple origin; the back end must agree on what is an own page.
                     (scheme_ == "obrinthal" && host_ && !host_->empty());
  if (!tuple) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  if (!fragment) {
    fragment_.reset();
    return;
  }
  std::string storage;
  const std::string_view text = repair_and_strip(*fragment, storage);
  fragment_.emplace();
  append_percent_encoded(*fragment_, text, kFragmentSet);
}

void Url::set_query(std::optional<std::string_view> query) {
  if (!query) {
    query_.reset();
    return;
  }
  std::string storage;
  const std::string_view text = repair_and_strip(*query, storage);
  query_.emplace();
  append_percent_encoded(*query_, text, is_special() ? kSpecialQuerySet : kQuerySet);
}

std::string form_urlencode(std::string_view text) {
  std::string storage;
  if (!is_valid_utf8(text)) {
    storage = repair_utf8(text);
    text = storage;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  size_t run = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ') continue;
    append_percent_encoded(out, text.substr(run, i - run), kFormUrlencodedSet);
    if (i < text.size()) out += '+';
    run = i + 1;
  }
  return out;
}

void url_set_query_pair(Url& url, std::string_view name, std::string_view value) {
  url.query_ = form_urlencode(name) + "=" + form_urlencode(value);
}

}  // namespace base
