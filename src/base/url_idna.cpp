// Domain to ASCII for the URL module: UTS #46 processing through ICU, in time linear in the
// domain's length.
//
// ICU's whole-name conversion rewrites each label in place and moves the rest of the name every
// time, so a name of many non-ASCII labels costs time that grows with the square of its length.
// A long domain is therefore mapped once and converted in runs of labels of bounded size. The
// labels are independent of each other except for one rule: when any label of the domain is
// right-to-left, every label must satisfy the Bidi rule. That rule is checked once for the whole
// domain, from what ICU reports for each run.

#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url_internal.h"

namespace base::url_detail {

namespace {

// The UTS #46 processor with the URL Standard's options: CheckBidi and CheckJoiners on,
// nontransitional processing, STD3 rules off. ICU has no switch for CheckHyphens or
// VerifyDnsLength; their errors are masked out instead. The instance is immutable and shared by
// all threads for the life of the process.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// ICU's UTS #46 mapping and normalisation on its own: the same first step that the processor
// takes. Its result has every label separator as a full stop, and mapping it again changes nothing.
const UNormalizer2* uts46_mapping() {
  static const UNormalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm = unorm2_getInstance(nullptr, "uts46", UNORM2_COMPOSE, &status);
    return U_SUCCESS(status) ? norm : nullptr;
  }();
  return instance;
}

// Errors that exist only because of CheckHyphens and VerifyDnsLength, both off for URLs.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Domains up to this length go to ICU whole; longer ones are converted in runs of about this many
// code units, which keeps ICU's cost per run bounded.
constexpr size_t kRunLength = 1024;

// Lengths beyond this do not fit ICU's 32-bit lengths once converted and grown.
constexpr size_t kMaxLength = INT32_MAX / 8;

// Calls an ICU conversion that writes into `out` and returns the length it wrote, or nothing when
// ICU fails. `out` is grown to `guess` first, and once more when ICU asks for more room; it is
// never shrunk, so that a buffer used again is not filled again.
template <typename Char, typename Convert>
std::optional<size_t> convert_into(std::basic_string<Char>& out, size_t guess, Convert convert) {
  if (out.size() < guess) out.resize(guess);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<size_t>(length);
  }
  return std::nullopt;
}

bool whole_name_to_ascii(const UIDNA* idna, std::string_view domain, std::string& out, uint32_t& errors) {
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const auto length = convert_into(out, domain.size() * 4 + 64, [&](char* dest, int32_t capacity, UErrorCode* status) {
    return uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), dest, capacity, &info,
                                  status);
  });
  if (!length) return false;
  out.resize(*length);
  errors = info.errors & ~kIgnoredErrors;
  return true;
}

// Added to a run, these labels make ICU tell what the Bidi rule needs of the run: a right-to-left
// label that satisfies the rule, so that the run's labels are judged as in a right-to-left
// domain; and a left-to-right label that breaks it (it starts with a digit), so that ICU reports
// an error exactly when the run holds a right-to-left label.
constexpr std::u16string_view kRtlLabel = u".\u05D0";
constexpr std::u16string_view kRtlLabelAscii = u".xn--4db";
constexpr std::u16string_view kBrokenLtrLabel = u"0.";

// ICU's conversion of `name` into `buffer`; returns what it wrote, or nothing when ICU fails.
std::optional<std::u16string_view> name_to_ascii(const UIDNA* idna, std::u16string_view name, std::u16string& buffer,
                                                 uint32_t& errors) {
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const auto length =
      convert_into(buffer, name.size() * 4 + 64, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        return uidna_nameToASCII(idna, name.data(), static_cast<int32_t>(name.size()), dest, capacity, &info, status);
      });
  if (!length) return std::nullopt;
  errors = info.errors & ~kIgnoredErrors;
  return std::u16string_view(buffer.data(), *length);
}

// The domain as UTF-16, mapped and normalised as UTS #46 processing does first.
bool map_domain(std::string_view domain, std::u16string& mapped) {
  const UNormalizer2* mapping = uts46_mapping();
  if (mapping == nullptr) return false;
  std::u16string text;
  const auto decoded = convert_into(text, domain.size(), [&](UChar* dest, int32_t capacity, UErrorCode* status) {
    int32_t length = 0;
    u_strFromUTF8(dest, capacity, &length, domain.data(), static_cast<int32_t>(domain.size()), status);
    return length;
  });
  if (!decoded) return false;
  const auto length =
      convert_into(mapped, *decoded + *decoded / 2 + 16, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        return unorm2_normalize(mapping, text.data(), static_cast<int32_t>(*decoded), dest, capacity, status);
      });
  if (!length) return false;
  mapped.resize(*length);
  return true;
}

}  // namespace

bool idna_to_ascii(std::string_view domain, std::string& out, uint32_t& errors) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > kMaxLength) return false;
  if (domain.size() <= kRunLength) return whole_name_to_ascii(idna, domain, out, errors);

  std::u16string mapped;
  if (!map_domain(domain, mapped)) return false;
  const std::u16string_view all(mapped);
  // Runs of whole labels: each ends at the first full stop after kRunLength code units.
  std::vector<std::u16string_view> runs;
  for (size_t start = 0;;) {
    const size_t dot = all.size() - start > kRunLength ? all.find(u'.', start + kRunLength) : all.npos;
    runs.push_back(all.substr(start, dot == all.npos ? all.npos : dot - start));
    if (dot == all.npos) break;
    start = dot + 1;
  }

  out.clear();
  out.reserve(domain.size());
  errors = 0;
  bool some_label_breaks_bidi = false;
  std::u16string name;
  std::u16string buffer;
  for (size_t r = 0; r < runs.size(); ++r) {
    name.assign(runs[r]);
    name += kRtlLabel;
    uint32_t run_errors = 0;
    const auto ascii = name_to_ascii(idna, name, buffer, run_errors);
    if (!ascii || !ascii->ends_with(kRtlLabelAscii)) return false;
    errors |= run_errors & ~UIDNA_ERROR_BIDI;
    // Any other error already decides: the domain is not converted.
    if (errors != 0) return true;
    some_label_breaks_bidi = some_label_breaks_bidi || (run_errors & UIDNA_ERROR_BIDI) != 0;
    if (r > 0) out += '.';
    // Without errors the result is ASCII.
    const size_t at = out.size();
    out.resize(at + ascii->size() - kRtlLabelAscii.size());
    std::copy(ascii->begin(), ascii->end() - kRtlLabelAscii.size(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (!some_label_breaks_bidi) return true;
  // A label breaks the Bidi rule: that is an error when any label is right-to-left.
  for (const std::u16string_view run : runs) {
    name.assign(kBrokenLtrLabel);
    name += run;
    uint32_t run_errors = 0;
    if (!name_to_ascii(idna, name, buffer, run_errors)) return false;
    if ((run_errors & UIDNA_ERROR_BIDI) != 0) {
      errors |= UIDNA_ERROR_BIDI;
      break;
    }
  }
  return true;
}

}  // namespace base::url_detail
