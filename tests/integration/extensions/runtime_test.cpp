// The extension runtime in the real engine: extension pages, their `chrome` object, storage,
// messaging with content scripts, and what web pages cannot reach.

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "engine.h"
#include "host/extensions/bounded_json.h"
#include "host/extensions/resource.h"
#include "host/extensions/storage.h"
#include "host/extensions/worlds.h"
#include "loopback_server.h"

namespace {

using base::Json;
using host::extensions::content_channel_name;
using host::extensions::content_world_name;
using host::extensions::kMaxMessageBytes;

// The main world's pageSecret lets the tests show that scripts in an isolated world see it as
// "undefined".
const char* const kWebPage =
    "<!doctype html><title>Web page</title><script>window.pageSecret = 'main-world';</script><p>web</p>";

// `server` is declared before `engine`, so it is constructed first and destroyed last, after every
// view is gone.
class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    server.serve("/page.html", kWebPage);
    // Both paths serve the same page; the content-script test expects the fixture's scripts to run
    // on /page.html only.
    server.serve("/excluded.html", kWebPage);
  }

  // Runs the body and expects a value.
  Json value(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
    // A failed run is recorded as a test failure, and null JSON is returned so the test can go on.
    auto result = engine.run(view, body, world);
    EXPECT_TRUE(result.ok()) << body << "\n-> " << (result.ok() ? "" : result.error_text());
    return result.ok() ? *result : Json();
  }

  // Runs the body and expects its promise to reject; returns the error text.
  std::string failure(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
    auto result = engine.run(view, body, world);
    // A value that was not expected is printed as JSON next to the body, and "" is returned.
    EXPECT_FALSE(result.ok()) << body << "\n-> " << (result.ok() ? result->dump() : "");
    return result.ok() ? "" : result.error_text();
  }

  WebKitWebView* popup() {
    WebKitWebView* view = engine.new_page_view();
    // The load's result is ignored here; tests that care check the page's contents.
    engine.load(view, Engine::page_address("popup/popup.html"));
    return view;
  }

  std::string second_id() {
    for (const auto& extension : engine.runtime().extensions()) {
      // The second fixture extension is found by its manifest name, because its identifier is
      // assigned when it loads.
      if (extension.name == "Second") return extension.id;
    }
    ADD_FAILURE() << "the second fixture extension did not load";
    return "";
  }

  obtest::LoopbackServer server;
  Engine engine;
};

TEST_F(RuntimeTest, ServesTheExtensionsFilesAndNothingElse) {
  WebKitWebView* view = popup();
  // "Grüße" checks that the page's bytes are decoded as UTF-8.
  EXPECT_EQ(value(view, "return [document.title, document.characterSet, document.getElementById('text').textContent];"),
            (Json{"Fixture popup", "UTF-8", "Grüße"}));
  EXPECT_EQ(value(view, "const r = await fetch('/data.json'); return [r.headers.get('content-type'), await r.json()];"),
            (Json{"application/json; charset=utf-8", {{"fixture", true}}}));
  // From /popup/popup.html, "../popup/popup.js" resolves to /popup/popup.js at the extension's
  // root.
  EXPECT_EQ(value(view, "return (await fetch('../popup/popup.js')).headers.get('content-type');"),
            "text/javascript; charset=utf-8");
  // Each must reject: a missing file, the link that leads outside, two percent-encoded forms of
  // "..", and a folder.
  for (const char* path : {"/missing.js", "/leak.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/popup"}) {
    failure(view, std::string("return await (await fetch('") + path + "')).text();");
  }
  // Another extension's pages come from its own folder; an unknown identifier has none.
  WebKitWebView* other = engine.new_page_view();
  const std::string second = second_id();
  // On success `load` returns the address it was given, which is what the first expectation
  // compares.
  EXPECT_EQ(engine.load(other, Engine::page_address("page.html", second)), Engine::page_address("page.html", second));
  EXPECT_EQ(value(other, "return document.title;"), "Second");
  // The second extension has no popup; the identifier made of repeated "p" belongs to no loaded
  // extension; and the link fails as a page load too.
  EXPECT_EQ(engine.load(other, Engine::page_address("popup/popup.html", second)), "");
  EXPECT_EQ(engine.load(other, Engine::page_address("popup/popup.html", "pppppppppppppppppppppppppppppppp")), "");
  EXPECT_EQ(engine.load(other, Engine::page_address("leak.txt")), "");
  // Reading another extension's files is a cross-origin request it does not allow.
  failure(view, "return (await fetch('" + Engine::page_address("page.js", second) + "')).ok;");
}

// A file is read whole before it is served, so only a regular file within the limit is: a named
// pipe in the folder fails its request at once instead of holding up the engine, and a huge file is
// refused instead of being taken into memory.
TEST_F(RuntimeTest, OnlyRegularFilesWithinTheLimitAreServed) {
  const base::Path folder = engine.extensions_folder() / kFixtureId;
  std::filesystem::copy_file(folder / "data.json", folder / "big.json");
  // resize_file pads the copy to one byte past the limit.
  std::filesystem::resize_file(folder / "big.json", host::extensions::kMaxResourceBytes + 1);
  ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
  // A folder whose name ends in ".json" checks that a non-file is refused even when its name looks
  // like a file.
  std::filesystem::create_directory(folder / "folder.json");
  WebKitWebView* view = popup();
  for (const char* path : {"/big.json", "/pipe.json", "/folder.json"}) {
    SCOPED_TRACE(path);
    failure(view, std::string("return (await fetch('") + path + "')).status;");
  }
  // After the refusals, an ordinary file is still served.
  EXPECT_EQ(value(view, "return await (await fetch('/data.json')).json();"), (Json{{"fixture", true}}));
}

TEST_F(RuntimeTest, ChromeExistsBeforeEveryOtherScriptAndCanBeReplaced) {
  WebKitWebView* view = engine.new_page_view();
  // The host's own initialization script comes after the runtime's, as the panel's does.
  const char* init =
      "window.initSaw = typeof chrome;"
      "if (typeof chrome === 'object') {"
      "  const d = Object.getOwnPropertyDescriptor(chrome.tabs, 'create');"
      "  window.initDescriptor = [d.writable, d.configurable];"
      "  Object.defineProperty(chrome.tabs, 'create', {value: () => 'replaced', writable: true, configurable: true});"
      "  Object.defineProperty(chrome.commands, 'getAll', {value: () => 'mine', writable: true, configurable: true});"
      "  window.initRead = chrome.storage.local.get({early: 'default'});"
      "}";
  // Injected in the top frame at document start; because it is added after the runtime attached
  // the view, it runs after the runtime's own script.
  WebKitUserScript* script = webkit_user_script_new(init, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  engine.load(view, Engine::page_address("popup/popup.html"));

  // The read started by the init script resolves with its default, and the fixture's first script
  // already saw an object named chrome.
  EXPECT_EQ(value(view, "return [initSaw, initDescriptor, fixture.chromeAtFirstScript, await initRead];"),
            (Json{"object", {true, true}, "object", {{"early", "default"}}}));
  EXPECT_EQ(value(view, "return [chrome.tabs.create(), chrome.commands.getAll()];"), (Json{"replaced", "mine"}));
  EXPECT_EQ(value(view, "return [chrome.runtime.id, chrome.runtime.getURL('/popup/x.html')];"),
            (Json{kFixtureId, Engine::page_address("popup/x.html")}));
  // Each of the five namespaces must be a writable and configurable property of chrome.
  const Json writable =
      value(view,
            "return ['runtime', 'storage', 'tabs', 'commands', 'scripting'].map((k) => {"
            "  const d = Object.getOwnPropertyDescriptor(chrome, k); return d.writable && d.configurable; });");
  EXPECT_EQ(writable, (Json{true, true, true, true, true}));
}

TEST_F(RuntimeTest, StorageLocalInAllItsForms) {
  WebKitWebView* view = popup();
  EXPECT_EQ(value(view, "return await chrome.storage.local.get();"), Json::object());
  // `set` resolves with undefined, which `run` turns into null.
  EXPECT_EQ(
      value(view, "return await chrome.storage.local.set({visibilityMode: 'sneaky', n: 2, list: [1, {a: null}]});"),
      nullptr);

  struct Case {
    const char* call;
    Json expected;
  } cases[] = {
      {"chrome.storage.local.get()", {{"visibilityMode", "sneaky"}, {"n", 2}, {"list", {1, {{"a", nullptr}}}}}},
      {"chrome.storage.local.get(null)", {{"visibilityMode", "sneaky"}, {"n", 2}, {"list", {1, {{"a", nullptr}}}}}},
      {"chrome.storage.local.get('n')", {{"n", 2}}},
      {"chrome.storage.local.get('absent')", Json::object()},
      {"chrome.storage.local.get(['n', 'absent', 'visibilityMode'])", {{"n", 2}, {"visibilityMode", "sneaky"}}},
      {"chrome.storage.local.get({visibilityMode: 'normal', other: 'fallback'})",
       {{"visibilityMode", "sneaky"}, {"other", "fallback"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value(view, std::string("return await ") + c.call + ";"), c.expected) << c.call;
    // The same call with a callback.
    std::string with_callback = c.call;
    // For "get('n')", ", " goes before the closing parenthesis, giving "get('n', )", and then
    // "resolve" gives "get('n', resolve)"; for "get()", only "resolve" is added, giving
    // "get(resolve)".
    with_callback.insert(with_callback.size() - 1, with_callback.ends_with("()") ? "" : ", ");
    with_callback.insert(with_callback.size() - 1, "resolve");
    EXPECT_EQ(value(view, "return await new Promise((resolve) => " + with_callback + ");"), c.expected)
        << with_callback;
  }

  // Removing a key that is absent is not an error.
  value(view, "await chrome.storage.local.remove('n'); await chrome.storage.local.remove(['list', 'absent']);");
  EXPECT_EQ(value(view, "return await chrome.storage.local.get();"), (Json{{"visibilityMode", "sneaky"}}));
  // What the page sees must match the file under the profile, named by the extension's identifier.
  const auto stored = base::read_file(engine.profile() / "extension-storage" / (std::string(kFixtureId) + ".json"),
                                      host::extensions::kMaxStorageBytes);
  EXPECT_EQ(base::json_parse(stored.value()).value(), (Json{{"visibilityMode", "sneaky"}}));
  value(view, "await chrome.storage.local.clear();");
  EXPECT_EQ(value(view, "return await chrome.storage.local.get();"), Json::object());

  // A refused call rejects the promise, or sets lastError for the callback.
  EXPECT_NE(failure(view, "return await chrome.storage.local.set('not an object');").find("items must be an object"),
            std::string::npos);
  // A call the runtime refuses passes undefined to the callback and sets lastError while the
  // callback runs.
  EXPECT_EQ(value(view,
                  "return await new Promise((resolve) => chrome.storage.local.get(42, (items) =>"
                  "  resolve([items === undefined, chrome.runtime.lastError.message])));"),
            (Json{true, "storage.get: keys must be a string, a list of strings, an object or nothing"}));
  // Once the callback has returned, lastError is cleared.
  EXPECT_EQ(value(view, "return chrome.runtime.lastError === undefined;"), true);
}

// One value as large as the quota allows goes through the page's channel and comes back whole; a
// larger one hears the quota's refusal, and what was stored stays. (The spellings that differ
// between page and file are the unit tests' part.) Each step is a call of its own: moving 10 MB
// through the engine takes its time on a loaded machine.
TEST_F(RuntimeTest, OneValueUpToTheQuotaIsStored) {
  WebKitWebView* view = popup();
  // 9,900,000 characters fit under the 10485760-byte limit named in the refusal below; 10,500,000
  // do not.
  const std::string stored_whole =
      "const {big} = await chrome.storage.local.get('big'); return big === 'x'.repeat(9900000);";
  value(view, "await chrome.storage.local.set({big: 'x'.repeat(9900000)});");
  EXPECT_EQ(value(view, stored_whole), true);

  EXPECT_EQ(failure(view, "return await chrome.storage.local.set({big: 'x'.repeat(10500000)});"),
            "Error: cannot write the extension's storage: it would be larger than the limit of 10485760 bytes");
  // The refused write left the earlier value in place, both for the page and in the file.
  EXPECT_EQ(value(view, stored_whole), true);
  const auto stored = base::read_file(engine.profile() / "extension-storage" / (std::string(kFixtureId) + ".json"),
                                      host::extensions::kMaxStorageBytes);
  EXPECT_EQ(base::json_parse(stored.value()).value(), (Json{{"big", std::string(9900000, 'x')}}));
}

TEST_F(RuntimeTest, StorageChangesReachEveryPageOfTheExtensionAndItsContentScripts) {
  WebKitWebView* changer = popup();
  WebKitWebView* other = popup();
  // The browser view's web page gets the fixture's content script, which sees storage changes too.
  WebKitWebView* browser = engine.new_browser_view();
  engine.load(browser, server.url("/page.html"));
  WebKitWebView* second = engine.new_page_view();
  engine.load(second, Engine::page_address("page.html", second_id()));

  value(changer, "await chrome.storage.local.set({visibilityMode: 'invisible'});");
  // One event for the key that was absent until now: it has newValue and no oldValue.
  const Json expected = {{{"changes", {{"visibilityMode", {{"newValue", "invisible"}}}}}, {"areaName", "local"}}};
  for (WebKitWebView* page : {changer, other}) {
    // Change events arrive asynchronously, so the count is polled; each `value` call itself runs
    // the main loop.
    EXPECT_TRUE(Engine::wait_for([&] { return value(page, "return fixture.changes.length;") == 1; }));
    EXPECT_EQ(value(page, "return fixture.changes;"), expected);
  }
  EXPECT_TRUE(Engine::wait_for([&] {
    // The content script records the area and key it heard as "area:key" in the page's dataset.
    return value(browser, "return document.documentElement.dataset.storageSeen || '';") == "local:visibilityMode";
  }));

  // Setting the same value again changes nothing and tells nobody.
  value(other,
        "await chrome.storage.local.set({visibilityMode: 'invisible'}); await chrome.storage.local.set({n: 1});");
  // A count of 2 means the repeated value sent no event and only the new key `n` did.
  EXPECT_TRUE(Engine::wait_for([&] { return value(changer, "return fixture.changes.length;") == 2; }));
  EXPECT_EQ(value(changer, "return fixture.changes[1].changes;"), (Json{{"n", {{"newValue", 1}}}}));

  // Another extension has storage of its own and hears nothing of this one's.
  EXPECT_EQ(value(second, "return await chrome.storage.local.get();"), Json::object());
  // The second extension's pages heard none of the events above.
  EXPECT_EQ(value(second, "return fixture.changes.length;"), 0);
}

TEST_F(RuntimeTest, CommandsComeFromTheManifest) {
  WebKitWebView* view = popup();
  // The description of _execute_action comes back as "".
  const Json expected = {{{"name", "_execute_action"}, {"description", ""}, {"shortcut", "Ctrl+Shift+X"}},
                         {{"name", "run_analysis"}, {"description", "Analyze the page"}, {"shortcut", "Ctrl+Shift+Z"}}};
  EXPECT_EQ(value(view, "return await chrome.commands.getAll();"), expected);
  EXPECT_EQ(value(view, "return await new Promise((resolve) => chrome.commands.getAll(resolve));"), expected);
}

TEST_F(RuntimeTest, TabsCreateGoesThroughTheViewsNewWindowHandler) {
  WebKitWebView* view = engine.new_page_view();
  // window.open must be allowed, or it would never reach the "create" handler.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
  auto requested = std::make_shared<std::vector<std::string>>();
  host::glib::connect(view, "create", [requested](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
    requested->push_back(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // With no window returned, only the requested address is recorded.
    return nullptr;  // the handler decides: here, no window
  });
  engine.load(view, Engine::page_address("popup/popup.html"));
  EXPECT_EQ(value(view, "return await chrome.tabs.create({url: 'https://example.org/a'});"),
            (Json{{"url", "https://example.org/a"}, {"active", true}}));
  EXPECT_EQ(
      value(view,
            "return await new Promise((resolve) => chrome.tabs.create({url: 'other.html', active: false}, resolve));"),
      (Json{{"url", Engine::page_address("popup/other.html")}, {"active", false}}));
  // A call without a url is refused, so it never reaches the handler: only two requests are
  // expected.
  failure(view, "return await chrome.tabs.create({});");
  EXPECT_TRUE(Engine::wait_for([&] { return requested->size() == 2; }));
  EXPECT_EQ(*requested, (std::vector<std::string>{"https://example.org/a", Engine::page_address("popup/other.html")}));
}

TEST_F(RuntimeTest, TabsQueryListsTheBrowserArea) {
  WebKitWebView* browser = engine.new_browser_view();
  // The address `load` reports is used, since it is the one the tab should show.
  const std::string address = engine.load(browser, server.url("/page.html"));
  WebKitWebView* view = popup();
  const Json tabs = value(view, "return await chrome.tabs.query({});");
  ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
  EXPECT_TRUE(tabs[0]["id"].is_number_integer());
  EXPECT_EQ(tabs[0]["url"], address);
  EXPECT_EQ(tabs[0]["title"], "Web page");
  EXPECT_EQ(tabs[0]["active"], true);
  // The one browser view is the active tab of the current window, so no tab matches `active:
  // false`.
  EXPECT_EQ(value(view, "return (await chrome.tabs.query({active: true, currentWindow: true})).length;"), 1);
  EXPECT_EQ(value(view, "return (await chrome.tabs.query({active: false})).length;"), 0);

  // Same-document navigation moves the tab's address along.
  value(browser, "history.pushState(null, '', '/page.html#moved'); return null;");
  // pushState changes the address without a load, so the test polls until the tab's url follows.
  EXPECT_TRUE(Engine::wait_for(
      [&] { return value(view, "return (await chrome.tabs.query({}))[0].url;") == server.url("/page.html#moved"); }));
}

TEST_F(RuntimeTest, ContentScriptsRunInAnIsolatedWorldOfMatchingPages) {
  WebKitWebView* browser = engine.new_browser_view();
  engine.load(browser, server.url("/page.html"));
  // The content script's mark is visible to the main world because the DOM is shared between
  // worlds.
  EXPECT_TRUE(Engine::wait_for(
      [&] { return value(browser, "return document.documentElement.dataset.contentScript || '';") == "ran"; }));
  // The color comes from the content stylesheet the fixture injects.
  EXPECT_EQ(value(browser, "return getComputedStyle(document.documentElement).color;"), "rgb(1, 2, 3)");
  // The page's own world sees neither the extension's API nor its scripts' variables.
  EXPECT_EQ(value(browser, "return [typeof chrome, typeof contentSecret];"), (Json{"undefined", "undefined"}));

  engine.load(browser, server.url("/excluded.html"));
  // On the excluded page neither the script nor the stylesheet applied: there is no mark and the
  // color is the default.
  EXPECT_EQ(value(browser,
                  "return [document.documentElement.dataset.contentScript || 'none',"
                  " getComputedStyle(document.documentElement).color];"),
            (Json{"none", "rgb(0, 0, 0)"}));
}

TEST_F(RuntimeTest, ExecuteScriptRunsInTheIsolatedWorldWhereSendMessageReachesTheContentScript) {
  WebKitWebView* browser = engine.new_browser_view();
  engine.load(browser, server.url("/page.html"));
  ASSERT_TRUE(Engine::wait_for(
      [&] { return value(browser, "return document.documentElement.dataset.contentScript || '';") == "ran"; }));
  WebKitWebView* panel = popup();
  WebKitWebView* listener = popup();

  // The function runs in the isolated world: pageSecret is absent there, chrome.runtime.id is
  // present, and the args reach it in order (2 + 3 = 5).
  const Json isolated =
      value(panel,
            "const [tab] = await chrome.tabs.query({});"
            "return await chrome.scripting.executeScript({target: {tabId: tab.id},"
            "  func: (x, y) => [typeof window.pageSecret, x + y, chrome.runtime.id, location.pathname],"
            "  args: [2, 3]});");
  // The result is a list with one entry per frame; the main frame's id is 0.
  EXPECT_EQ(isolated, (Json{{{"frameId", 0}, {"result", {"undefined", 5, kFixtureId, "/page.html"}}}}));

  // What the side panel's analyse shortcut does: a message sent from inside the page.
  const Json answered = value(panel,
                              "const [tab] = await chrome.tabs.query({});"
                              "const [r] = await chrome.scripting.executeScript({target: {tabId: tab.id},"
                              "  func: () => chrome.runtime.sendMessage({type: 'PING'})});"
                              "return [r.result, tab.id];");
  ASSERT_TRUE(answered.is_array() && answered.size() == 2) << answered.dump();
  // fromTab must equal the id of the tab that tabs.query returned, and "isolated" shows the reply
  // came from the content script's world.
  EXPECT_EQ(answered[0],
            (Json{{"pong", "/page.html"}, {"count", 1}, {"fromTab", answered[1]}, {"secret", "isolated"}}));
  // The content script counts pings in the page's dataset.
  EXPECT_EQ(value(browser, "return document.documentElement.dataset.pinged;"), "1");

  // The extension's pages hear it too, with the tab as sender.
  EXPECT_TRUE(Engine::wait_for([&] { return value(listener, "return fixture.messages.length;") == 1; }));
  EXPECT_EQ(value(listener,
                  "return [fixture.messages[0].message, fixture.messages[0].sender.tab.id, "
                  "fixture.messages[0].sender.id];"),
            (Json{{{"type", "PING"}}, answered[1], kFixtureId}));

  // A listener that answers later keeps the channel open by returning true.
  EXPECT_EQ(value(panel,
                  "const [tab] = await chrome.tabs.query({});"
                  "const [r] = await chrome.scripting.executeScript({target: {tabId: tab.id},"
                  "  func: () => chrome.runtime.sendMessage({type: 'LATER'})});"
                  "return r.result;"),
            (Json{{"later", true}}));
}

TEST_F(RuntimeTest, ExecuteScriptRefusals) {
  WebKitWebView* browser = engine.new_browser_view();
  WebKitWebView* panel = popup();
  // The tab id is kept as text so it can be spliced into the script bodies below.
  const std::string tab = value(panel, "return String((await chrome.tabs.query({}))[0].id);").get<std::string>();

  // The browser area shows an extension page, not a web page: closed to scripts.
  engine.load(browser, Engine::page_address("popup/popup.html"));
  // While the browser area shows an extension page, executeScript is refused even for an existing
  // tab.
  EXPECT_NE(
      failure(panel, "return await chrome.scripting.executeScript({target: {tabId: " + tab + "}, func: () => 1});")
          .find("Cannot access contents of the page."),
      std::string::npos);
  engine.load(browser, server.url("/page.html"));
  // An unknown tab id gets its own refusal.
  EXPECT_NE(failure(panel, "return await chrome.scripting.executeScript({target: {tabId: 999}, func: () => 1});")
                .find("No tab with id: 999."),
            std::string::npos);
  // A string instead of a function, a function that throws, and the MAIN world are each refused.
  failure(panel, "return await chrome.scripting.executeScript({target: {tabId: " + tab + "}, func: 'code'});");
  failure(panel, "return await chrome.scripting.executeScript({target: {tabId: " + tab +
                     "}, func: () => { throw new Error('inside'); }});");
  failure(panel,
          "return await chrome.scripting.executeScript({target: {tabId: " + tab + "}, world: 'MAIN', func: () => 1});");
  // The page is still reachable afterwards.
  EXPECT_EQ(value(panel, "return (await chrome.scripting.executeScript({target: {tabId: " + tab +
                             "}, func: () => 7}))[0].result;"),
            7);
}

TEST_F(RuntimeTest, PageMessagesReachTheOtherPagesOnly) {
  WebKitWebView* sender = popup();
  // With only one extension page open, nobody can receive, and the sender never counts as its own
  // receiver.
  EXPECT_NE(
      failure(sender, "return await chrome.runtime.sendMessage({hello: 1});").find("Receiving end does not exist"),
      std::string::npos);
  WebKitWebView* receiver = popup();
  // This listener replies synchronously with the sender's url.
  value(receiver,
        "chrome.runtime.onMessage.addListener((m, s, respond) => { respond({echo: m.hello, from: s.url}); }); return "
        "null;");
  EXPECT_EQ(value(sender, "return await chrome.runtime.sendMessage({hello: 2});"),
            (Json{{"echo", 2}, {"from", Engine::page_address("popup/popup.html")}}));
  // The sender's own fixture listener did not hear the message it sent.
  EXPECT_EQ(value(sender, "return fixture.messages.length;"), 0);
}

TEST_F(RuntimeTest, WebPagesCannotReachTheRuntime) {
  WebKitWebView* browser = engine.new_browser_view();
  engine.load(browser, server.url("/page.html"));
  // The probe checks for a chrome object, the content channel's handler, and the pages' handler in
  // the main world.
  const std::string probe =
      "const handlers = window.webkit && window.webkit.messageHandlers;"
      "return [typeof chrome, !!(handlers && handlers['" +
      content_channel_name(kFixtureId) +
      "']),"
      " !!(handlers && handlers.obExtension)];";
  EXPECT_EQ(value(browser, probe), (Json{"undefined", false, false}));
  // Nobody answers the extension pages' DOM requests in a web page.
  EXPECT_EQ(value(browser,
                  "const e = new CustomEvent('obrinthal-extension-request', {detail: JSON.stringify({id: 1,"
                  "  request: JSON.stringify({op: 'storage.get'})}), cancelable: true});"
                  "document.dispatchEvent(e); return e.defaultPrevented;"),
            false);

  // A web page in a view that shows extension pages gets nothing either, and even a message put on
  // the channel by hand in such a page is refused.
  WebKitWebView* panel = popup();
  // A stored value, checked at the end to show the refused message below cleared nothing.
  value(panel, "await chrome.storage.local.set({kept: 1});");
  engine.load(panel, server.url("/page.html"));
  EXPECT_EQ(value(panel, probe), (Json{"undefined", false, false}));
  const std::string relay(host::extensions::kRelayWorld);
  // The relay world still exists in this view, but the runtime refuses the request because the
  // page is not an extension page.
  EXPECT_NE(failure(panel,
                    "return await window.webkit.messageHandlers.obExtension.postMessage("
                    "JSON.stringify({op: 'storage.clear'}));",
                    relay.c_str())
                .find("not available in this page"),
            std::string::npos);
  engine.load(panel, Engine::page_address("popup/popup.html"));
  // Back on the extension page, the value is still there, so storage.clear did not run.
  EXPECT_EQ(value(panel, "return await chrome.storage.local.get();"), (Json{{"kept", 1}}));
}

TEST_F(RuntimeTest, MessagesOfUnexpectedShapesAreRefused) {
  WebKitWebView* panel = popup();
  WebKitWebView* browser = engine.new_browser_view();
  engine.load(browser, server.url("/page.html"));
  const std::string relay(host::extensions::kRelayWorld);
  const std::string content = content_world_name(kFixtureId);
  struct Channel {
    WebKitWebView* view;
    std::string world;
    std::string handler;
  } channels[] = {{panel, relay, "obExtension"}, {browser, content, content_channel_name(kFixtureId)}};
  // Non-strings, non-JSON, JSON that is not an object, unknown or ill-typed requests, bytes after
  // a NUL, deep nesting, and a message one item past kMaxMessageBytes: each must be refused.
  const std::string messages[] = {
      "42",
      "{op: 'storage.clear'}",
      "null",
      "'not json'",
      "'[]'",
      "JSON.stringify({op: 'storage.drop'})",
      "JSON.stringify({op: 'storage.set', items: 'x'})",
      "JSON.stringify({op: 'storage.get', keys: [1]})",
      "'{\"op\": \"storage.clear\"}\\u0000 trailing'",
      "'['.repeat(5000) + ']'.repeat(5000)",
      "JSON.stringify({op: 'storage.set', items: {k: 'x'.repeat(" + std::to_string(kMaxMessageBytes) + ")}})",
  };
  for (const Channel& channel : channels) {
    for (const std::string& message : messages) {
      failure(channel.view,
              "return await window.webkit.messageHandlers['" + channel.handler + "'].postMessage(" + message + ");",
              channel.world.c_str());
    }
  }
  // A content script has storage and messaging, not the pages' other calls.
  EXPECT_NE(failure(browser,
                    "return await window.webkit.messageHandlers['" + content_channel_name(kFixtureId) +
                        "'].postMessage(JSON.stringify({op: 'tabs.query', query: {}}));",
                    content.c_str())
                .find("not available in content scripts"),
            std::string::npos);
  // The content world gets no chrome.tabs at all.
  EXPECT_EQ(value(browser, "return typeof chrome.tabs;", content.c_str()), "undefined");

  // Nothing of it broke the runtime or touched the storage.
  value(panel, "await chrome.storage.local.set({still: 'here'});");
  // Both channels still work, and the content script reads the value the popup just stored.
  EXPECT_EQ(value(browser, "return await chrome.storage.local.get('still');", content.c_str()),
            (Json{{"still", "here"}}));
}

}  // namespace

int main(int argc, char** argv) {
  // GTK must be initialized before any test builds an Engine, whose views live in GTK windows.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
