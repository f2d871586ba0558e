/*
 * Tests three checks from host/extensions/access.h. resource_glob_matches compares a
 * web-accessible resource glob with a path inside an extension. pattern_names_page decides whether
 * a match pattern covers a requesting page's scheme and host. may_load combines both with the
 * extension's own identity to decide whether a requester may fetch one of its files. The Extension
 * built for may_load has web_accessible entries in each form a match list can take: some patterns,
 * none given, and an empty list.
 */
#include "host/extensions/access.h"

#include <gtest/gtest.h>

#include "host/extensions/match_pattern.h"

namespace host::extensions {
namespace {

// It has 32 letters, the same length as the other identifier in the chrome-extension origins
// below.
constexpr const char* kId = "abcdefghijklmnopabcdefghijklmnop";

// In these cases a leading slash on the glob is ignored, the glob must cover the whole path and
// not just a prefix, and an empty glob matches nothing.
TEST(AccessTest, ResourceGlobs) {
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  } cases[] = {
      {"images/logo.png", "images/logo.png", true},
      {"/images/logo.png", "images/logo.png", true},
      {"images/logo.png", "images/logo.png.map", false},
      {"images/*.png", "images/logo.png", true},
      {"images/*.png", "images/deep/logo.png", true},  // '*' runs over slashes, as in the browser
      {"images/*.png", "images/logo.svg", false},
      {"images/*.png", "popup/images/logo.png", false},
      {"*", "popup/popup.js", true},
      {"*/*.js", "popup/popup.js", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"", "popup/popup.js", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resource_glob_matches(c.glob, c.path), c.matches) << c.glob << " / " << c.path;
  }
}

TEST(AccessTest, PatternsNamePagesByTheirSchemeAndHost) {
  struct Case {
    const char* pattern;
    const char* page;
    bool named;
  } cases[] = {
      {"http://127.0.0.1/*", "http://127.0.0.1:8080", true},  // ports are not compared
      {"http://127.0.0.1/*", "http://localhost:8080", false},
      {"http://127.0.0.1/*", "https://127.0.0.1", false},
      {"*://example.com/only/here", "https://example.com/elsewhere", true},  // nor paths
      {"https://*.example.com/*", "https://a.b.example.com/x", true},
      {"https://*.example.com/*", "https://example.com/", true},
      {"https://*.example.com/*", "https://badexample.com/", false},
      {"https://EXAMPLE.com/*", "https://example.com/", true},
      {"<all_urls>", "http://anything.test/", true},
      {"<all_urls>", "obrinthal://app", false},
      {"*://*/*", "chrome-extension://pppppppppppppppppppppppppppppppp", false},
      {"not a pattern", "http://127.0.0.1/", false},
      {"http://127.0.0.1/*", "null", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_names_page(c.pattern, c.page), c.named) << c.pattern << " / " << c.page;
  }
}

TEST(AccessTest, WhoMayLoadAnExtensionsFile) {
  Extension extension;
  extension.id = kId;
  extension.web_accessible = {{{"shared/*"}, std::vector<std::string>{"http://127.0.0.1/*"}},
                              {{"open.svg"}, std::nullopt},
                              {{"nobody.svg"}, std::vector<std::string>{}}};
  const std::string own = std::string("chrome-extension://") + kId;
  struct Case {
    const char* name;
    const char* path;
    Requester requester;
    bool allowed;
  } cases[] = {
      {"its own page", "popup/popup.js", {own + "/popup/popup.html", false, false}, true},
      {"its own origin in a header", "popup/popup.js", {own, false, false}, true},
      {"another extension",
       "popup/popup.js",
       {"chrome-extension://pppppppppppppppppppppppppppppppp", false, false},
       false},
      {"a web page", "popup/popup.js", {"http://127.0.0.1:8000/page.html", false, false}, false},
      {"an own page", "popup/popup.js", {"obrinthal://app/start.html", false, false}, false},
      {"nobody known", "popup/popup.js", {"", false, false}, false},
      {"an opaque origin", "popup/popup.js", {"null", false, false}, false},
      // Navigations of the view's main frame.
      {"the panel going to its page", "popup/popup.html", {"", true, true}, true},
      {"the panel back from a web page", "popup/popup.html", {"http://127.0.0.1/", true, true}, true},
      {"a view with no page yet", "popup/popup.html", {"", true, false}, true},
      {"a web page going there", "popup/popup.html", {"http://127.0.0.1/", true, false}, false},
      // Web-accessible files.
      {"a matching page", "shared/mark.svg", {"http://127.0.0.1:8000/page.html", false, false}, true},
      {"a matching page's origin", "shared/deep/mark.svg", {"http://127.0.0.1:8000", false, false}, true},
      {"a page the entry does not name", "shared/mark.svg", {"http://localhost:8000/", false, false}, false},
      {"an own page, for a matched file", "shared/mark.svg", {"obrinthal://app/start.html", false, false}, false},
      {"any page, for a listed file", "open.svg", {"http://localhost:8000/", false, false}, true},
      {"an entry that names no page", "nobody.svg", {"http://127.0.0.1/", false, false}, false},
  };
  // In these cases the extension's own origin, with or without a path, may load any file. A
  // foreign origin reaches only files that a web_accessible entry both lists and names its page
  // for, and the app's own pages are refused like any other.
  for (const Case& c : cases) {
    EXPECT_EQ(may_load(extension, c.path, c.requester), c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace host::extensions
