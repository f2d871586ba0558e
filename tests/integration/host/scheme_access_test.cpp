// The own scheme and the extension scheme in the real engine: a web page can neither load nor frame
// their addresses, while the own pages and the extension's pages keep loading their own.

#include <fstream>

#include "fixture_pages.h"
#include "harness.h"
#include "host/extensions/extension.h"
#include "loopback_server.h"

namespace hosttest {
namespace {

// A 1 × 1 PNG image.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
    "\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9"
    "\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// Loads one address the way a page would: each probe settles as "loaded" or "refused". A frame is
// in the page's markup, so that the page's load event waits for it. The engine makes no frame at all
// for an address it refuses; a frame whose load failed keeps its first, empty document, which the
// page can read; a document of another origin in it cannot be read.
const char* const kProbeScript =
    "window.probe = (kind, url) => new Promise((resolve) => {"
    "  const settle = (loaded) => resolve(loaded ? 'loaded' : 'refused');"
    "  if (kind === 'fetch') { fetch(url).then(() => settle(true), () => settle(false)); return; }"
    "  if (kind === 'frame') {"
    "    const frame = [...document.querySelectorAll('iframe')].find((f) => f.getAttribute('src') === url);"
    "    const inside = frame.contentDocument;"
    "    settle(frame.contentWindow !== null && (inside === null || inside.URL === url));"
    "    return;"
    "  }"
    "  const element = kind === 'image' ? new Image() : document.createElement(kind === 'script' ? 'script' : 'link');"
    "  element.onload = () => settle(true);"
    "  element.onerror = () => settle(false);"
    "  if (kind === 'style') { element.rel = 'stylesheet'; element.href = url; } else { element.src = url; }"
    "  if (kind !== 'image') document.head.appendChild(element);"
    "});";

// A page that runs the probes and frames each of `frames`.
std::string probe_page_body(const std::vector<std::string>& frames) {
  std::string body = "<script>" + std::string(kProbeScript) + "</script>";
  for (const std::string& frame : frames) body += "<iframe src=\"" + frame + "\"></iframe>";
  return body;
}

const char* const kKinds[] = {"image", "script", "style", "frame", "fetch"};

class SchemeAccessTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // An extension of no web-accessible files, with a page, its script and an image.
    const auto folder = extensions_ / "probe";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "manifest.json") << R"({"name": "Probe", "version": "1.0", "manifest_version": 3})";
    std::ofstream(folder / "page.js") << kProbeScript;
    std::ofstream(folder / "image.png") << kPng;
    auto loaded = host::extensions::load_extensions(extensions_);
    ASSERT_TRUE(loaded.ok() && loaded->extensions.size() == 1);
    const std::string base = "chrome-extension://" + loaded->extensions.front().id + "/";
    extension_page_ = base + "page.html";
    extension_script_ = base + "page.js";
    extension_image_ = base + "image.png";
    extension_inner_ = base + "inner.html";
    std::ofstream(folder / "page.html") << "<!doctype html><title>probe</title><script src=\"page.js\"></script>"
                                        << "<iframe src=\"" << extension_inner_ << "\"></iframe>";
    std::ofstream(folder / "inner.html") << "<!doctype html><title>inner</title>";
    std::ofstream(folder / "page.css") << "p { color: green; }";
    extension_style_ = base + "page.css";

    targets_ = {own_page_, own_image_, extension_page_, extension_script_};
    server_.serve("/probe.html", "<!doctype html><title>web</title>" + probe_page_body(targets_));
    start(fixture_context({{"/probe.html", page(probe_page_body({own_page_}))},
                           {"/framed.html", page("<p>framed</p>")},
                           {"/logo.png", kPng},
                           {"/store.html", page("<p>store</p>")}},
                          {}));
    window_ = make_window();
  }

  // A view of the profile that has the extensions: the browser area, or one that shows their pages.
  void add_extension_view(const std::string& label, const std::string& address, bool browser_area) {
    auto b = host::new_view_builder(label, base::parse_url(address).value());
    host::set_view_data_folder(b, temp_ / "extension-profile");
    if (browser_area) host::set_view_extensions_folder(b, extensions_);
    host::set_view_kind(b, browser_area ? host::ViewKind::Web : host::ViewKind::ExtensionPage);
    add_view(*window_, std::move(b), {0, 0}, {400, 300});
  }

  std::string probe(const std::string& label, const std::string& kind, const std::string& url) {
    const host::Json outcome =
        settle(label, "window.probe(" + host::Json(kind).dump() + ", " + host::Json(url).dump() + ")");
    return outcome.contains("ok") ? outcome["ok"].get<std::string>() : outcome.dump();
  }

  const std::filesystem::path extensions_ = temp_ / "extensions";
  const std::string own_page_ = "obrinthal://app/framed.html";
  const std::string own_image_ = "obrinthal://app/logo.png";
  std::string extension_page_, extension_script_, extension_image_, extension_inner_, extension_style_;
  std::vector<std::string> targets_;
  obtest::LoopbackServer server_;
  std::optional<host::Window> window_;
};

TEST_F(SchemeAccessTest, AWebPageCanNeitherLoadNorFrameOwnOrExtensionAddresses) {
  // The extension's page open beside it, as in the side panel.
  add_extension_view("browser", server_.url("/probe.html"), true);
  add_extension_view("panel", extension_page_, false);
  ASSERT_TRUE(wait_loaded("browser", server_.url("/probe.html")));
  for (const std::string& target : targets_) {
    for (const char* kind : kKinds) {
      EXPECT_EQ(probe("browser", kind, target), "refused") << kind << " of " << target;
    }
  }
  // Only the page itself was asked of the web server: no refusal turned into a request elsewhere.
  EXPECT_EQ(server_.requests("/probe.html"), 1);
}

TEST_F(SchemeAccessTest, OwnAndExtensionPagesStillLoadTheirOwn) {
  add_page(*window_, "own", "probe.html");
  ASSERT_TRUE(wait_loaded("own", "obrinthal://app/probe.html"));
  for (const char* kind : {"image", "frame", "fetch"}) {
    EXPECT_EQ(probe("own", kind, kind == std::string("image") ? own_image_ : own_page_), "loaded") << kind;
  }
  EXPECT_EQ(js("own", "[location.origin, isSecureContext]"), (host::Json{"obrinthal://app", true}));

  add_extension_view("browser", server_.url("/probe.html"), true);
  add_extension_view("panel", extension_page_, false);
  ASSERT_TRUE(wait_loaded("panel", extension_page_));
  EXPECT_EQ(js("panel", "typeof window.probe"), "function");  // its script ran
  for (const char* kind : kKinds) {
    const std::string kind_name = kind;
    const std::string& target = kind_name == "image"    ? extension_image_
                                : kind_name == "script" ? extension_script_
                                : kind_name == "style"  ? extension_style_
                                : kind_name == "frame"  ? extension_inner_
                                                        : extension_page_;
    EXPECT_EQ(probe("panel", kind, target), "loaded") << kind;
  }
  // Own addresses are closed to the extension's pages too.
  EXPECT_EQ(probe("panel", "image", own_image_), "refused");
}

// The own pages keep what they store across a restart of their profile.
TEST_F(SchemeAccessTest, OwnPagesKeepTheirStorageAcrossARestart) {
  add_page(*window_, "own", "store.html");
  ASSERT_TRUE(wait_loaded("own", "obrinthal://app/store.html"));
  EXPECT_EQ(js("own", "localStorage.setItem('theme', 'dark'); localStorage.getItem('theme')"), "dark");
  backend().shutdown();

  start(fixture_context({{"/store.html", page("<p>store</p>")}}, {}));
  window_ = make_window();
  add_page(*window_, "own", "store.html");
  ASSERT_TRUE(wait_loaded("own", "obrinthal://app/store.html"));
  EXPECT_EQ(js("own", "[localStorage.getItem('theme'), location.origin, isSecureContext]"),
            (host::Json{"dark", "obrinthal://app", true}));
}

}  // namespace
}  // namespace hosttest
