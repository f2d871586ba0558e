// Which of an extension's files web pages reach in the real engine: those its manifest lists as web
// accessible, for the pages it names, and nothing else.

#include <gtest/gtest.h>

#include "engine.h"
#include "loopback_server.h"

namespace {

using base::Json;

// Loads each {kind, address} pair as a page would and says "loaded" or "refused" for each.
const char* const kProbe =
    "const probe = ([kind, url]) => new Promise((resolve) => {"
    "  const settle = (loaded) => resolve(loaded ? 'loaded' : 'refused');"
    "  if (kind === 'fetch') { fetch(url).then((r) => settle(r.ok), () => settle(false)); return; }"
    "  const element = kind === 'image' ? new Image() : document.createElement('script');"
    "  element.onload = () => settle(true);"
    "  element.onerror = () => settle(false);"
    "  element.src = url;"
    "  if (kind === 'script') document.head.appendChild(element);"
    "});"
    "return await Promise.all(probes.map(probe));";

class WebAccessibleTest : public ::testing::Test {
 protected:
  WebAccessibleTest() { server.serve("/page.html", "<!doctype html><title>web</title><p>web</p>"); }

  std::string id_of(const std::string& name) {
    for (const auto& extension : engine.runtime().extensions()) {
      if (extension.name == name) return extension.id;
    }
    ADD_FAILURE() << "the fixture extension " << name << " did not load";
    return "";
  }

  obtest::LoopbackServer server;
  Engine engine;
};

TEST_F(WebAccessibleTest, WebPagesReachTheListedFilesOfTheNamedPagesOnly) {
  const std::string accessible = id_of("Accessible"), listed = id_of("Listed");
  const std::string matching = server.url("/page.html");
  std::string other = matching;
  other.replace(other.find("127.0.0.1"), 9, "localhost");  // the same server under a name the entry lacks
  struct Case {
    const char* kind;
    std::string address;
    const char* from_matching;
    const char* from_other;
  } cases[] = {
      {"image", Engine::page_address("shared/mark.svg", accessible), "loaded", "refused"},
      {"script", Engine::page_address("shared/mark.js", accessible), "loaded", "refused"},
      {"fetch", Engine::page_address("shared/mark.js", accessible), "loaded", "refused"},
      {"image", Engine::page_address("private.svg", accessible), "refused", "refused"},
      {"script", Engine::page_address("private.js", accessible), "refused", "refused"},
      {"image", Engine::page_address("shared/missing.svg", accessible), "refused", "refused"},
      {"image", Engine::page_address("listed.svg", listed), "loaded", "loaded"},
      {"fetch", Engine::page_address("listed.svg", listed), "loaded", "loaded"},
      {"image", Engine::page_address("private.svg", listed), "refused", "refused"},
      {"image", Engine::page_address("popup/popup.html"), "refused", "refused"},
      {"script", Engine::page_address("popup/popup.js"), "refused", "refused"},
  };
  Json probes = Json::array();
  for (const Case& c : cases) probes.push_back({c.kind, c.address});

  WebKitWebView* browser = engine.new_browser_view();
  for (const std::string& page : {matching, other}) {
    ASSERT_EQ(engine.load(browser, page), page);
    auto outcome = engine.run(browser, "const probes = " + probes.dump() + ";" + kProbe);
    ASSERT_TRUE(outcome.ok()) << outcome.error_text();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ((*outcome)[i], page == matching ? cases[i].from_matching : cases[i].from_other)
          << cases[i].kind << " of " << cases[i].address << " from " << page;
    }
  }
  // A refused script never ran; the accessible one ran in the matching page only.
  EXPECT_EQ(engine.run(browser, "return [window.privateRan === undefined, window.marks === undefined];").value(),
            (Json{true, true}));
}

}  // namespace
