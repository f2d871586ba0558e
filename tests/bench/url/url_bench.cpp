// Parsing speed: every input of the web-platform-tests URL data (with its base), and a few
// everyday URLs of the application. "per_url" is the mean time to parse one URL.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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
      static_cast<double>(urls), benchmark::Counter::kIsIterationInvariantRate |
                                     benchmark::Counter::kInvert);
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
BENCHMARK_CAPTURE(BM_Parse, typical,
                  "https://developer.mozilla.org/en-US/docs/Web/API/URL/pathname#examples");
BENCHMARK_CAPTURE(BM_Parse, idn, "https://b\xC3\xBC\x63her.example/caf\xC3\xA9");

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

}  // namespace

BENCHMARK_MAIN();
