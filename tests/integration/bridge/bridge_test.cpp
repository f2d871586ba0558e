// The side panel showing the bundled extension's popup beside a browser area of the same profile,
// in the real engine with the program's own pages, page commands, scripts and handlers.

#include "app/dispatcher.h"
#include "app/startup.h"
#include "base/files.h"
#include "context/context.h"
#include "context/page_table.h"
#include "harness.h"
#include "loopback_server.h"
#include "shell/ext_mode.h"
#include "shell/navigation.h"
#include "shortcuts/actions.h"
#include "shortcuts/keys.h"
#include "shortcuts/keys_file.h"

namespace bridgetest {
namespace {

using host::Json;
using hosttest::pump_until;

constexpr const char* kUnavailable = "This link is not available in Obrinthal Desktop.";

class BridgeTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    shell::reset_ext_mode_for_tests();
    start(context::build_app_context(context::embedded_pages()), app::dispatch_command);
    window_ = make_window("main", {1280, 860});

    auto toolbar = host::new_view_builder("toolbar", std::string("index.html"));
    host::set_view_data_folder(toolbar, temp_ / "toolbar-profile");
    add_view(*window_, std::move(toolbar), {0, 0}, {1280, 44});

    auto browser = host::new_view_builder("browser", std::string("index.html"));
    host::set_view_extensions_folder(browser, OB_BUNDLED_EXTENSIONS);
    host::set_view_kind(browser, host::ViewKind::Web);
    host::set_view_new_window_handler(browser, shell::on_browser_new_window);
    add_view(*window_, std::move(browser), {0, 44}, {900, 816});

    const host::App a = app();
    auto panel = host::new_view_builder("panel", app::panel_start_address());
    host::set_view_kind(panel, host::ViewKind::ExtensionPage);
    host::add_view_init_script(panel,
                               shortcuts::keys_script(shortcuts::load_keys()) + "\n" + shell::panel_shim_script());
    host::set_view_new_window_handler(panel, [a](const base::Url& address, const host::WindowFeatures& f) {
      return shell::on_panel_new_window(a, address, f);
    });
    add_view(*window_, std::move(panel), {900, 44}, {380, 816});
    ASSERT_TRUE(wait_loaded("panel", app::panel_start_address().href()));
    ASSERT_TRUE(wait_js("panel", "document.querySelectorAll('#visibilityModes button[data-mode]').length === 3"));
  }

  // The probe as the mode watcher runs it: its answer goes to the back end's mode.
  void probe() {
    const host::View panel = *host::lookup_view(app(), "panel");
    ASSERT_TRUE(host::with_native_view(panel, [panel](host::NativeView& native) {
                  shell::probe_ext_mode(native, panel);
                }).ok());
  }
  bool probe_until_mode(std::string_view mode) {
    return pump_until([&] {
      probe();
      pump_until([] { return false; }, std::chrono::milliseconds(100));
      return shell::extension_mode() == mode;
    });
  }

  std::optional<host::Window> window_;
};

TEST_F(BridgeTest, TheProbeAnswersPendingThenTheStoredModeThenFollowsTheModePicker) {
  EXPECT_EQ(js("panel", shell::mode_probe_script), "pending");
  EXPECT_EQ(shell::extension_mode(), "normal");
  EXPECT_TRUE(wait_js("panel", std::string(shell::mode_probe_script) + " === 'normal'"));

  ASSERT_EQ(js("panel", "document.querySelector('#visibilityModes button[data-mode=\"sneaky\"]').click(); true"), true);
  EXPECT_TRUE(probe_until_mode("sneaky"));
  ASSERT_EQ(js("panel", "document.querySelector('#visibilityModes button[data-mode=\"invisible\"]').click(); true"),
            true);
  EXPECT_TRUE(probe_until_mode("invisible"));

  // A reload starts the probe over.
  ASSERT_TRUE(host::reload_view(*host::lookup_view(app(), "panel")).ok());
  ASSERT_TRUE(wait_js("panel", "document.readyState === 'complete' && !window.__obDesktopMode"));
  EXPECT_EQ(js("panel", shell::mode_probe_script), "pending");
  EXPECT_TRUE(wait_js("panel", std::string(shell::mode_probe_script) + " === 'invisible'"));
}

TEST_F(BridgeTest, TabsCreateOpensTheShortcutEditorOrTheBrowserAreaOrRefuses) {
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  ASSERT_EQ(
      js("toolbar",
         "window.__opened = 0; window.__obDesktopHost.listen('open-shortcuts', () => { window.__opened++; }); true"),
      true);
  // The toolbar's listener is registered through a page command: wait until it takes events.
  ASSERT_TRUE(pump_until([&] {
    (void)host::emit_to_view(app(), "toolbar", "open-shortcuts", Json());
    return js("toolbar", "window.__opened > 0") == true;
  }));
  ASSERT_EQ(js("toolbar", "window.__opened = 0; true"), true);

  EXPECT_EQ(settle("panel", "chrome.tabs.create({url: 'chrome://extensions/shortcuts'})"),
            (Json{{"ok", {{"url", "chrome://extensions/shortcuts"}, {"active", true}}}}));
  EXPECT_TRUE(wait_js("toolbar", "window.__opened === 1"));

  obtest::LoopbackServer server;
  server.serve("/article.html", "<!doctype html><title>article</title><p>article</p>");
  std::string loud = server.url("/article.html");
  loud.replace(0, 4, "HTTP");
  EXPECT_EQ(settle("panel", "chrome.tabs.create({url: " + Json(loud).dump() + "})"),
            (Json{{"ok", {{"url", loud}, {"active", true}}}}));
  EXPECT_TRUE(wait_loaded("browser", server.url("/article.html")));

  for (const std::string& call : {std::string("{url: 'mailto:someone@example.com'}"), std::string("{}")}) {
    EXPECT_EQ(settle("panel",
                     "new Promise((resolve, reject) => { window.__called = false;"
                     " chrome.tabs.create(" +
                         call +
                         ", () => { window.__called = true; })"
                         ".then(resolve, reject); })"),
              (Json{{"err", std::string("Error: ") + kUnavailable}}))
        << call;
    EXPECT_EQ(js("panel", "window.__called"), false) << call;
  }
  EXPECT_EQ(js("toolbar", "window.__opened"), 1);
}

TEST_F(BridgeTest, CommandsGetAllListsTheDefaultKeysThenThePushedOnes) {
  auto shortcuts = [&] { return settle("panel", "chrome.commands.getAll().then(list => list.map(c => c.shortcut))"); };
  EXPECT_EQ(shortcuts(), (Json{{"ok", {"Ctrl+Shift+X", "Ctrl+Shift+Z", ""}}}));
  // Saved keys reach the open panel as the same script its initialization starts with.
  ASSERT_EQ(js("panel", shortcuts::keys_script({"Alt+A", "Ctrl+F2", "Ctrl+Alt+V"}) + " true"), true);
  EXPECT_EQ(shortcuts(), (Json{{"ok", {"Alt+A", "Ctrl+F2", "Ctrl+Alt+V"}}}));
}

TEST_F(BridgeTest, ASaveInTheEditorReachesTheOpenPanelWithOneFocusEvent) {
  add_page(*window_, "shortcuts", "shortcuts.html", {420, 68}, {440, 360});
  ASSERT_TRUE(wait_loaded("shortcuts", "obrinthal://app/shortcuts.html"));
  // The popup refreshes its list on focus; the push announces itself with an event of its own, which
  // the window system's focus changes cannot be mistaken for.
  ASSERT_EQ(js("panel",
               "window.__pushedFocus = 0; window.addEventListener('focus', e => {"
               " if (!e.isTrusted) window.__pushedFocus++; }); true"),
            true);

  const shortcuts::Keys saved{"Alt+Shift+P", "Ctrl+F2", ""};
  const Json record = shortcuts::keys_to_value(saved);
  EXPECT_EQ(invoke("shortcuts", "save_shortcuts",
                   {{"keys", {{"activate", "alt+shift+p"}, {"analyze", "Ctrl+F02"}, {"visibility", " "}}}}),
            (Json{{"ok", record}}));

  EXPECT_TRUE(wait_js("panel", "JSON.stringify(window.__obDesktopKeys) === " + Json(record.dump()).dump()));
  EXPECT_TRUE(wait_js("panel", "window.__pushedFocus === 1"));
  EXPECT_EQ(settle("panel", "chrome.commands.getAll().then(list => list.map(c => c.shortcut))"),
            (Json{{"ok", {"Alt+Shift+P", "Ctrl+F2", ""}}}));
  const auto file =
      base::read_file(temp_ / "data" / "app.obrinthal.desktop" / "shortcuts.json", shortcuts::kMaxKeysFileBytes);
  ASSERT_TRUE(file.ok()) << file.error().text;
  EXPECT_EQ(*file, shortcuts::keys_file_text(saved));

  // The pushes reach the panel in the order of the saves, so a second focus event of the first save
  // would come before the second save's keys.
  const Json next = shortcuts::keys_to_value({"Alt+Shift+P", "Ctrl+F3", ""});
  EXPECT_EQ(invoke("shortcuts", "save_shortcuts", {{"keys", next}}), (Json{{"ok", next}}));
  EXPECT_TRUE(wait_js("panel", "JSON.stringify(window.__obDesktopKeys) === " + Json(next.dump()).dump()));
  EXPECT_EQ(js("panel", "window.__pushedFocus"), 2);
}

TEST_F(BridgeTest, CycleClicksTheNextModeAndStartsOverFromAnUnknownOne) {
  const struct {
    std::string stored;
    std::string next;
  } cases[] = {{"invisible", "normal"}, {"normal", "sneaky"}, {"hidden", "sneaky"}, {"Normal", "sneaky"}};
  const std::string stored = "chrome.storage.local.get({visibilityMode: ''}).then(items => items.visibilityMode)";
  for (const auto& c : cases) {
    ASSERT_EQ(settle("panel", "chrome.storage.local.set({visibilityMode: " + Json(c.stored).dump() + "})"),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(settle("panel", "window.__obDesktop.cycle()"), (Json{{"ok", nullptr}})) << c.stored;
    EXPECT_TRUE(pump_until([&] { return settle("panel", stored) == Json{{"ok", c.next}}; })) << c.stored;
  }
}

class BridgeWithPagesTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    server_.serve("/quiz.html",
                  "<!doctype html><title>quiz</title><form><p>What is the capital of France?</p>"
                  "<input name=answer></form>");
    server_.serve("/other.html", "<!doctype html><title>other</title>");
  }
  // Shows the quiz page afresh in the browser area, without marks.
  void show_quiz() {
    ASSERT_TRUE(load_afresh("browser", quiz()));
    ASSERT_TRUE(wait_js("panel", "chrome.tabs.query({}).then(tabs => tabs.some(t => t.url === " + Json(quiz()).dump() +
                                     ")).then(found => window.__tabSeen = found), window.__tabSeen === true"));
    ASSERT_EQ(js("panel", "window.__tabSeen = false; true"), true);
  }
  std::string quiz() const { return server_.url("/quiz.html"); }

  obtest::LoopbackServer server_;
};

TEST_F(BridgeWithPagesTest, RunSendsTheAnalyseMessageToTheTabOfThatAddressOrOrigin) {
  const struct {
    std::string name;
    std::string address;
    bool marked;
  } cases[] = {{"exact", quiz(), true},
               {"same origin", server_.url("/other.html"), true},
               {"unparsable", "not an address", false}};
  const std::string marks = "document.querySelectorAll('.obrinthal-analysis-input').length";
  // A page is reached only through a script run in its tab, and the run settles after that script
  // has sent its message; counting those scripts tells at once, on a machine of any speed, that a
  // run reached no page.
  ASSERT_EQ(js("panel",
               "window.__scripts = 0; const run = chrome.scripting.executeScript;"
               " chrome.scripting.executeScript = function () { window.__scripts++;"
               " return run.apply(this, arguments); }; true"),
            true);
  for (const auto& c : cases) {
    show_quiz();
    ASSERT_EQ(js("panel", "window.__scripts = 0; true"), true);
    EXPECT_EQ(settle("panel", "window.__obDesktop.run(" + Json(c.address).dump() + ")"), (Json{{"ok", nullptr}}))
        << c.name;
    EXPECT_EQ(js("panel", "window.__scripts"), c.marked ? 1 : 0) << c.name;
    if (c.marked) {
      EXPECT_TRUE(wait_js("browser", marks + " === 1")) << c.name;
    } else {
      EXPECT_EQ(js("browser", marks), 0) << c.name;
    }
  }
}

TEST_F(BridgeWithPagesTest, WebPagesReachNeitherTheBridgeNorTheExtensionsStorage) {
  ASSERT_EQ(settle("panel", "chrome.storage.local.set({secret: 'kept'})"), (Json{{"ok", nullptr}}));
  show_quiz();
  EXPECT_EQ(js("browser", "typeof window.__obDesktop"), "undefined");
  EXPECT_EQ(js("browser", "typeof chrome === 'undefined' || typeof chrome.storage === 'undefined'"), true);
  EXPECT_EQ(js("browser", "document.documentElement.outerHTML.includes('kept')"), false);

  // The panel itself on a web page: no bridge, and the guarded shortcut calls do nothing.
  ASSERT_TRUE(host::navigate_view(*host::lookup_view(app(), "panel"), base::parse_url(quiz()).value()).ok());
  ASSERT_TRUE(wait_loaded("panel", quiz()));
  EXPECT_EQ(js("panel", "typeof window.__obDesktop"), "undefined");
  EXPECT_EQ(js("panel", "window.__obDesktop && window.__obDesktop.cycle(); 'quiet'"), "quiet");
  EXPECT_EQ(js("panel", "typeof chrome === 'undefined' || typeof chrome.storage === 'undefined'"), true);
}

}  // namespace
}  // namespace bridgetest
