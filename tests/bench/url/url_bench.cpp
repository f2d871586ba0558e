// Parsing speed: every input of the web-platform-tests URL data (with its base), everyday URLs of
// the application and of the web, and long inputs of many shapes at growing sizes. "per_url" is
// the mean time to parse one URL; for the long inputs, bytes_per_second should stay flat as the
// size grows, since parsing is meant to take time linear in the input.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "url_testdata.h"

namespace {

struct Case {
  std::string input;
  std::optional<base::Url> base;
};

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  const nlohmann::json data = ob_test::load_url_test_data();
  if (!data.is_array()) return cases;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    Case c{entry.at("input").get<std::string>(), std::nullopt};
    if (entry.at("base").is_string()) {
      auto parsed = base::parse_url(entry.at("base").get<std::string>());
      if (!parsed.ok()) continue;
      c.base = std::move(parsed.value());
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

void set_per_url(benchmark::State& state, size_t urls) {
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(urls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConformanceInputs(benchmark::State& state) {
  static const std::vector<Case> cases = load_cases();
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found under OB_SHARED_TESTDATA");
    return;
  }
  for (auto _ : state) {
    for (const Case& c : cases) {
      auto url = base::parse_url(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  set_per_url(state, cases.size());
}
BENCHMARK(BM_ConformanceInputs);

void BM_Parse(benchmark::State& state, const char* input) {
  for (auto _ : state) {
    auto url = base::parse_url(input);
    benchmark::DoNotOptimize(url);
  }
  set_per_url(state, 1);
}
BENCHMARK_CAPTURE(BM_Parse, own_page, "obrinthal://app/index.html");
BENCHMARK_CAPTURE(BM_Parse, search, "https://www.google.com/search?q=what+is+2.5%3F");
BENCHMARK_CAPTURE(BM_Parse, typical, "https://developer.mozilla.org/en-US/docs/Web/API/URL/pathname#examples");
BENCHMARK_CAPTURE(BM_Parse, idn, "https://b\xC3\xBC\x63her.example/caf\xC3\xA9");

// Typical https addresses as a browser meets them: searches, articles, code hosting, shops,
// sign-in redirects with an encoded return address.
void BM_TypicalHttps(benchmark::State& state) {
  static const char* const inputs[] = {
      "https://www.google.com/search?q=what+is+2.5%3F&hl=en",
      "https://en.wikipedia.org/wiki/Uniform_Resource_Locator#Syntax",
      "https://github.com/ada-url/ada/blob/main/src/url_aggregator.cpp",
      "https://developer.mozilla.org/en-US/docs/Web/API/URL/pathname#examples",
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
      "https://www.amazon.com/dp/B08N5WRWNW/ref=sr_1_1?keywords=usb+c+cable&qid=1700000000",
      "https://accounts.example.com/signin?continue=https%3A%2F%2Fmail.example.com%2F&hl=en",
      "https://news.example.co.uk/world/2026/07/14/some-long-headline-of-an-article.html",
  };
  for (auto _ : state) {
    for (const char* input : inputs) {
      auto url = base::parse_url(input);
      benchmark::DoNotOptimize(url);
    }
  }
  set_per_url(state, std::size(inputs));
}
BENCHMARK(BM_TypicalHttps);

void BM_ParseAndSerialize(benchmark::State& state) {
  for (auto _ : state) {
    auto url = base::parse_url("https://user@Example.COM:443/a/./b/../c?x=1#top");
    benchmark::DoNotOptimize(url->href());
  }
  set_per_url(state, 1);
}
BENCHMARK(BM_ParseAndSerialize);

void BM_Resolve(benchmark::State& state) {
  static const base::Url page = base::parse_url("obrinthal://app/index.html").value();
  for (auto _ : state) {
    auto url = base::parse_url("start.html", &page);
    url->set_fragment("theme=midnight");
    benchmark::DoNotOptimize(url);
  }
  set_per_url(state, 1);
}
BENCHMARK(BM_Resolve);

// A long input: `head`, then `unit` repeated to about the benchmark's size in bytes, then `tail`.
struct Shape {
  const char* name;
  std::string_view head;
  std::string_view unit;
  std::string_view tail;
};

constexpr Shape kShapes[] = {
    {"non_ascii_labels", "http://", "\xC3\xBC.", "com/"},
    {"ascii_labels", "http://", "a.", "com/"},
    {"ideographic_stops", "http://", "\xC3\xBC\xE3\x80\x82", "com/"},
    {"punycode_labels", "http://", "xn--tda.", "com/"},
    {"rtl_labels", "http://", "\xD7\x90.", "com/"},
    {"percent_encoded_host", "http://", "%61", ".com/"},
    {"ipv4_like_host", "http://", "1.", "1/"},
    {"ipv6_like_host", "http://[", "1:", "1]/"},
    {"opaque_host", "sc://", "h", "/"},
    {"long_userinfo", "https://", "user:pass", "@h/"},
    {"many_at_signs", "https://", "a@", "h/"},
    {"long_path", "https://h/", "a", ""},
    {"many_segments", "https://h/", "a/", ""},
    {"single_dot_segments", "https://h/", "./", "x"},
    {"double_dot_segments", "https://h/", "a/../", "x"},
    {"backslash_segments", "https://h/", "a\\", "x"},
    {"encoded_path", "https://h/", "\xC3\xA9 ", ""},
    {"percent_escapes", "https://h/", "%41", ""},
    {"long_query", "https://h/?", "q=a&", ""},
    {"encoded_query", "https://h/?", "\xC3\xA9 ", ""},
    {"long_fragment", "https://h/#", "x", ""},
    {"encoded_fragment", "https://h/#", "\xC3\xA9 ", ""},
    {"opaque_path", "data:", "x", ""},
    {"tabs_and_newlines", "https://h/", "a\t\n", ""},
    {"ill_formed_utf8", "https://h/", "\xFF", ""},
    {"long_scheme", "", "a", ":x"},
};

void BM_LongInput(benchmark::State& state, const Shape& shape) {
  std::string input(shape.head);
  const auto size = static_cast<size_t>(state.range(0));
  while (input.size() + shape.unit.size() <= size) input += shape.unit;
  input += shape.tail;
  for (auto _ : state) {
    auto url = base::parse_url(input);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (const Shape& shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("BM_LongInput/") + shape.name).c_str(), BM_LongInput, shape)
        ->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Arg(1'000'000)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
