// The toolbar page: what the user sees in the address field, the version chip and the Update
// button, the theme it starts with, and which buttons the display mode and panel state show.

#include "page_fixture.h"

namespace pagetest {
namespace {

// Start-up answers are set in SetUp, before any test opens the page, so the toolbar's first
// update_info and extension_mode calls always get a reply. The default is version 1.6.6 with no
// newer version; a test overrides it by answering again before opening.
class ToolbarTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A null "latest" means no newer version is known.
    answer("update_info", {{"current", "1.6.6"}, {"latest", nullptr}});
    answer("extension_mode", "normal");
  }
  // The toolbar is index.html in a view named "toolbar", 1280 by 44 at the window's top left.
  void open_toolbar() { open("toolbar", "index.html", {0, 0}, {1280, 44}); }
  std::string field() { return text("toolbar", "document.getElementById('addr').value"); }
  // The page has asked for the address once more after the calls seen so far.
  void wait_next_poll() { ASSERT_TRUE(wait_count("current_url", count("current_url") + 1)); }
};

// Each answer changes what the next poll returns. An address of the program's own pages shows as
// an empty field, even with a fragment.
TEST_F(ToolbarTest, TheFieldShowsOtherAddressesInFullAndOwnPagesAsEmpty) {
  answer("current_url", "https://example.org/a?b=1#c");
  open_toolbar();
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('addr').value === 'https://example.org/a?b=1#c'"));
  answer("current_url", "obrinthal://app/start.html#theme=nord");
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('addr').value === ''"));

  // Loads announced by the browser area: the address, and the reload button spinning exactly
  // while the load runs. An empty address leaves the field alone.
  hold("current_url");
  // Polls are held from here on, so no poll answer can overwrite the field; only the browser-url
  // events drive it.
  emit("toolbar", "browser-url", {{"url", "http://127.0.0.1:8000/x"}, {"loading", true}});
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('addr').value === 'http://127.0.0.1:8000/x'"));
  EXPECT_EQ(js("toolbar", "document.getElementById('reload').classList.contains('spin')"), true);
  // An event with an empty address only stops the spinner; the field keeps the last address.
  emit("toolbar", "browser-url", {{"url", ""}, {"loading", false}});
  ASSERT_TRUE(wait_js("toolbar", "!document.getElementById('reload').classList.contains('spin')"));
  EXPECT_EQ(field(), "http://127.0.0.1:8000/x");
  // The polls come from the toolbar view itself.
  EXPECT_EQ(calls("current_url").front().view, "toolbar");
}

TEST_F(ToolbarTest, WhileTheUserTypesNothingOverwritesTheFieldAndEscapeRestoresTheAddress) {
  answer("current_url", "https://example.org/first");
  open_toolbar();
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('addr').value === 'https://example.org/first'"));
  // The view gets focus first, so the field's focus() is a real focus and the page sets editing.
  ASSERT_TRUE(host::focus_view(*host::lookup_view(app(), "toolbar")).ok());
  ASSERT_TRUE(run_js("toolbar", "document.getElementById('addr').focus()").ok);
  ASSERT_TRUE(wait_js("toolbar", "editing === true"));
  // The value is set by script, so no input event fires; the page's editing flag alone must keep
  // the field from being overwritten.
  ASSERT_TRUE(run_js("toolbar", "document.getElementById('addr').value = 'half typed'").ok);

  // A new poll answer and a browser-url event both arrive while the user is editing, and neither
  // may touch the field.
  answer("current_url", "https://example.org/moved");
  emit("toolbar", "browser-url", {{"url", "https://example.org/event"}, {"loading", false}});
  // Two polls are awaited because the first may have been sent before the answer changed. The
  // second surely carried "moved".
  wait_next_poll();
  wait_next_poll();
  // The poll's answer went back before this script, so the page has already taken it.
  EXPECT_EQ(field(), "half typed");

  // press returns whether the key event was cancelled, as the key cases below compare; Escape here
  // is left uncancelled.
  EXPECT_FALSE(press("toolbar", "document.getElementById('addr')", "Escape", "Escape"));
  EXPECT_EQ(js("toolbar", "editing"), false);
  EXPECT_EQ(js("toolbar", "document.activeElement === document.getElementById('addr')"), false);
  // After editing ends, a later poll restores the polled "moved" address, not the "event" address
  // from the earlier browser-url event.
  EXPECT_TRUE(wait_js("toolbar", "document.getElementById('addr').value === 'https://example.org/moved'"));
}

TEST_F(ToolbarTest, EnterSendsTheFieldExactlyAsTypedAndLeavesTheField) {
  open_toolbar();
  ASSERT_TRUE(host::focus_view(*host::lookup_view(app(), "toolbar")).ok());
  ASSERT_TRUE(run_js("toolbar", "document.getElementById('addr').focus()").ok);
  ASSERT_TRUE(wait_js("toolbar", "editing === true"));
  // The field holds surrounding and inner spaces that must reach nav_go unchanged, so the page
  // itself neither trims nor chooses between address and search.
  ASSERT_TRUE(run_js("toolbar",
                     "const a = document.getElementById('addr'); a.value = '  example.org/a b ';"
                     "document.getElementById('bar').requestSubmit()")
                  .ok);
  // requestSubmit runs the page's submit handler. The final check shows the handler kept the form
  // from navigating the toolbar.
  ASSERT_TRUE(wait_count("nav_go", 1));
  EXPECT_EQ(calls("nav_go")[0].args, Json({{"input", "  example.org/a b "}}));
  EXPECT_EQ(js("toolbar", "editing"), false);
  EXPECT_EQ(js("toolbar", "document.activeElement === document.getElementById('addr')"), false);
  // The toolbar itself was not navigated by the form.
  EXPECT_EQ(js("toolbar", "location.href"), "obrinthal://app/index.html");
}

// F5 is cancelled, while the Alt+arrow events are left uncancelled; each still sends its command
// exactly once.
TEST_F(ToolbarTest, KeysOfTheToolbarReachTheBrowserArea) {
  open_toolbar();
  struct Case {
    std::string key, code, modifiers, command;
    bool cancelled;
  };
  const std::vector<Case> cases = {
      {"F5", "F5", "", "nav_reload", true},
      {"ArrowLeft", "ArrowLeft", "altKey: true", "nav_back", false},
      {"ArrowRight", "ArrowRight", "altKey: true", "nav_forward", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Counts are taken per case, so a command sent by an earlier case cannot satisfy a later one.
    const int before = count(c.command);
    EXPECT_EQ(press("toolbar", "document.getElementById('addr')", c.key, c.code, c.modifiers), c.cancelled);
    EXPECT_TRUE(wait_count(c.command, before + 1));
  }
  // A total of 3 shows that no key sent more than one command.
  EXPECT_EQ(count("nav_back") + count("nav_forward") + count("nav_reload"), 3);
  // Arrows without Alt only move the caret.
  EXPECT_FALSE(press("toolbar", "document.body", "ArrowLeft", "ArrowLeft"));

  // The field is blurred before each press, so focus landing in it proves Ctrl+L worked. Both "l"
  // and "L" carry code KeyL and must work alike.
  ASSERT_TRUE(host::focus_view(*host::lookup_view(app(), "toolbar")).ok());
  for (const std::string letter : {"l", "L"}) {
    ASSERT_TRUE(run_js("toolbar", "document.getElementById('addr').blur()").ok);
    EXPECT_TRUE(press("toolbar", "document.body", letter, "KeyL", "ctrlKey: true"));
    EXPECT_TRUE(wait_js("toolbar", "document.activeElement === document.getElementById('addr')")) << letter;
  }
}

// Versions are shortened: "1.6.0" shows as "v1.6" and "2.0.0" as "v2.0", while "1.6.6" stays
// whole. When a newer version is known, the chip adds " · Outdated" and turns amber (rgb(224, 161,
// 0)), and the Update button appears titled "Download v…". A null latest shows no button and an
// empty button title.
TEST_F(ToolbarTest, TheVersionChipAndUpdateButtonFollowTheRunningAndNewestVersions) {
  struct Case {
    Json current, latest;
    std::string chip, title, update_title;
    bool outdated;
  };
  const std::vector<Case> cases = {
      {"1.6.0", nullptr, "v1.6", "Obrinthal Desktop v1.6", "", false},
      {"1.6.0", "1.7.0", "v1.6 · Outdated", "Obrinthal Desktop v1.6 – v1.7 is available", "Download v1.7", true},
      {"1.6.6", "2.0.0", "v1.6.6 · Outdated", "Obrinthal Desktop v1.6.6 – v2.0 is available", "Download v2.0", true},
      {"1.6.6", nullptr, "v1.6.6", "Obrinthal Desktop v1.6.6", "", false},
  };
  open_toolbar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    answer("update_info", {{"current", c.current}, {"latest", c.latest}});
    // The reload makes the page ask update_info again at start-up, so it takes this case's answer.
    reload("toolbar");
    ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ver').textContent === " + Json(c.chip).dump()));
    EXPECT_EQ(text("toolbar", "document.getElementById('ver').title"), c.title);
    EXPECT_EQ(js("toolbar", "document.getElementById('ver').classList.contains('outdated')"), c.outdated);
    // The colour is compared as text, so the check passes when the chip is amber exactly in the
    // outdated cases.
    EXPECT_EQ(text("toolbar", "getComputedStyle(document.getElementById('ver')).color") == "rgb(224, 161, 0)",
              c.outdated);
    EXPECT_TRUE(shown("toolbar", "ver"));
    EXPECT_EQ(shown("toolbar", "update"), c.outdated);
    EXPECT_EQ(text("toolbar", "document.getElementById('update').title"), c.update_title);
  }

  // A newer version announced later redraws the chip; "no newer version" takes the button away.
  emit("toolbar", "update", "1.7.0");
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ver').textContent === 'v1.6.6 · Outdated'"));
  EXPECT_TRUE(shown("toolbar", "update"));
  emit("toolbar", "update", nullptr);
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ver').textContent === 'v1.6.6'"));
  EXPECT_FALSE(shown("toolbar", "update"));
}

TEST_F(ToolbarTest, AnUpdateEventBeforeTheVersionIsKnownIsIgnored) {
  // update_info is held, so the version is still unknown when the update event arrives.
  hold("update_info");
  open_toolbar();
  // The address poll is the page's last start-up call, so its listeners are all in place.
  ASSERT_TRUE(wait_count("current_url", 1));
  ASSERT_TRUE(wait_count("update_info", 1));
  // The page handles the event at once, before any later script of the test runs there.
  emit("toolbar", "update", "1.9.0");
  // The chip shows "v" with an empty version, and there is no button: the event was dropped.
  EXPECT_EQ(text("toolbar", "document.getElementById('ver').textContent"), "v");
  EXPECT_FALSE(shown("toolbar", "update"));

  // The answer comes after the event and names no newer version. A chip without "Outdated" shows
  // the earlier "1.9.0" was dropped, not kept for later.
  resolve_held("update_info", {{"current", "1.6.6"}, {"latest", nullptr}});
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ver').textContent === 'v1.6.6'"));
  EXPECT_FALSE(shown("toolbar", "update"));
}

TEST_F(ToolbarTest, WithoutVersionInformationTheChipIsHiddenAndLaterNewsIgnored) {
  // With update_info refused, the chip has no client rects, and a later update event brings back
  // neither the chip nor the button.
  refuse("update_info", "no updater");
  open_toolbar();
  // The address poll is the page's last start-up call, so the refusal has already been handled by
  // now.
  ASSERT_TRUE(wait_count("current_url", 1));
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ver').getClientRects().length === 0"));
  emit("toolbar", "update", "1.9.0");
  EXPECT_FALSE(shown("toolbar", "ver"));
  EXPECT_FALSE(shown("toolbar", "update"));
}

TEST_F(ToolbarTest, TheUpdateButtonShowsProgressAndOffersARetryAfterAFailure) {
  answer("update_info", {{"current", "1.6.6"}, {"latest", "1.7.0"}});
  // install_update is held, so the install stays running while progress events arrive.
  hold("install_update");
  open_toolbar();
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('update').getClientRects().length > 0"));
  EXPECT_EQ(text("toolbar", "document.getElementById('update').textContent.trim()"), "Update");

  ASSERT_TRUE(run_js("toolbar", "document.getElementById('update').click()").ok);
  ASSERT_TRUE(wait_count("install_update", 1));
  EXPECT_EQ(text("toolbar", "document.getElementById('update').textContent"), "Updating…");
  EXPECT_EQ(js("toolbar", "document.getElementById('update').disabled"), true);
  // Progress reads "Updating… N%" for each value, 0 included, with the button kept disabled.
  for (int percent : {0, 42, 100}) {
    emit("toolbar", "update-progress", percent);
    const std::string expected = "Updating… " + std::to_string(percent) + "%";
    EXPECT_TRUE(wait_js("toolbar", "document.getElementById('update').textContent === " + Json(expected).dump()));
  }
  // A rejected install turns the button into an enabled "Retry update", and clicking it calls
  // install_update again.
  reject_held("install_update", "signature does not match");
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('update').textContent === 'Retry update'"));
  EXPECT_EQ(js("toolbar", "document.getElementById('update').disabled"), false);

  ASSERT_TRUE(run_js("toolbar", "document.getElementById('update').click()").ok);
  EXPECT_TRUE(wait_count("install_update", 2));
}

TEST_F(ToolbarTest, TheProductButtonFollowsTheModeAndClosePanelFollowsOnlyThePanel) {
  // The page starts in the "sneaky" mode, so the product button "ob" is not rendered. closePanel
  // is hidden while no panel is open.
  answer("extension_mode", "sneaky");
  open_toolbar();
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('ob').getClientRects().length === 0"));
  EXPECT_FALSE(shown("toolbar", "closePanel"));

  struct Case {
    std::string mode;
    bool product_shown;
  };
  // "invisible" and "sneaky" hide the product button. "normal" and an unknown string show it, so
  // only the listed hiding modes hide it.
  const std::vector<Case> modes = {{"normal", true}, {"invisible", false}, {"something new", true}, {"sneaky", false}};
  for (const auto& c : modes) {
    SCOPED_TRACE(c.mode);
    emit("toolbar", "ext-mode", c.mode);
    EXPECT_TRUE(wait_js("toolbar", std::string("(document.getElementById('ob').getClientRects().length > 0) === ") +
                                       (c.product_shown ? "true" : "false")));
  }

  // In the sneaky mode the open panel can still be closed.
  emit("toolbar", "panel-state", true);
  // The mode is still "sneaky" from the last case, yet an open panel shows closePanel, and the
  // hidden "ob" still reports aria-pressed "true".
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('closePanel').getClientRects().length > 0"));
  EXPECT_EQ(text("toolbar", "document.getElementById('ob').getAttribute('aria-pressed')"), "true");
  ASSERT_TRUE(run_js("toolbar", "document.getElementById('closePanel').click()").ok);
  // The close button sends open_obrinthal, not a command of its own.
  EXPECT_TRUE(wait_count("open_obrinthal", 1));
  emit("toolbar", "panel-state", false);
  ASSERT_TRUE(wait_js("toolbar", "document.getElementById('closePanel').getClientRects().length === 0"));
  EXPECT_EQ(text("toolbar", "document.getElementById('ob').getAttribute('aria-pressed')"), "false");
}

// --- Themes -------------------------------------------------------------------------------------

class ToolbarThemeTest : public ToolbarTest {
 protected:
  // A missing key reads as the text "null", which is what the cases below expect for an empty
  // store.
  std::string stored() { return text("toolbar", "localStorage.getItem('ob-theme')"); }
  std::string last_set_theme() {
    auto all = calls("set_theme");
    return all.empty() ? "<none>" : all.back().args.value("theme", "<missing>");
  }
};

// On the first open nothing is stored, so the theme is light, and reading the theme must not write
// storage.
TEST_F(ToolbarThemeTest, TheStartThemeComesFromStorageWithoutWritingIt) {
  open_toolbar();
  ASSERT_TRUE(wait_count("set_theme", 1));
  EXPECT_EQ(last_set_theme(), "light");
  EXPECT_EQ(stored(), "null");

  struct Case {
    std::optional<std::string> stored;
    std::string theme;
  };
  // "teto" is taken as "google". Empty and unknown names fall back to light.
  const std::vector<Case> cases = {
      {std::nullopt, "light"}, {"", "light"},      {"teto", "google"},
      {"nord", "nord"},        {"bogus", "light"}, {"tokyo-night", "tokyo-night"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<missing>"));
    ASSERT_TRUE(run_js("toolbar", c.stored ? "localStorage.setItem('ob-theme', " + Json(*c.stored).dump() + ")"
                                           : std::string("localStorage.removeItem('ob-theme')"))
                    .ok);
    // Old calls are forgotten, so the count below shows exactly one set_theme per reload.
    forget_calls();
    reload("toolbar");
    ASSERT_TRUE(wait_count("set_theme", 1));
    EXPECT_EQ(count("set_theme"), 1);
    EXPECT_EQ(last_set_theme(), c.theme);
    EXPECT_EQ(text("toolbar", "document.documentElement.dataset.theme"), c.theme);
    EXPECT_EQ(text("toolbar", "document.getElementById('theme').value"), c.theme);
    // Storage keeps what was put there, even "teto" or "bogus": reading the theme never rewrites
    // it.
    EXPECT_EQ(stored(), c.stored.value_or("null"));
  }
}

TEST_F(ToolbarThemeTest, PickingAThemeStoresItAndTellsTheBackEnd) {
  open_toolbar();
  ASSERT_TRUE(wait_count("set_theme", 1));
  // Setting value from script fires no change event, so one is dispatched for the page's handler.
  ASSERT_TRUE(run_js("toolbar",
                     "const s = document.getElementById('theme'); s.value = 'dracula';"
                     "s.dispatchEvent(new Event('change'))")
                  .ok);
  ASSERT_TRUE(wait_count("set_theme", 2));
  EXPECT_EQ(last_set_theme(), "dracula");
  EXPECT_EQ(stored(), "dracula");
  // rgb(33, 34, 44) is #21222c, the dracula background in the palette below.
  EXPECT_EQ(text("toolbar", "getComputedStyle(document.body).backgroundColor"), "rgb(33, 34, 44)");

  // The extensions button hands the menu the palette in force.
  ASSERT_TRUE(run_js("toolbar", "document.getElementById('ext').click()").ok);
  // The menu gets the dracula palette, the same values the next test lists for it.
  ASSERT_TRUE(wait_count("extensions_menu", 1));
  EXPECT_EQ(calls("extensions_menu")[0].args, Json({{"colors",
                                                     {{"scheme", "dark"},
                                                      {"bg", "#21222c"},
                                                      {"field", "#343746"},
                                                      {"text", "#f8f8f2"},
                                                      {"muted", "#b4b9d6"},
                                                      {"border", "#44475a"},
                                                      {"hover", "#3e4153"},
                                                      {"accent", "#bd93f9"}}}}));
  // So does the request of the side panel for the shortcut editor.
  emit("toolbar", "open-shortcuts", nullptr);
  ASSERT_TRUE(wait_count("show_shortcuts", 1));
  // The shortcut editor request carries the same colours as the extensions menu.
  EXPECT_EQ(calls("show_shortcuts")[0].args, calls("extensions_menu")[0].args);

  // The choice survives a reload.
  reload("toolbar");
  // The reload reads "dracula" back from storage.
  EXPECT_EQ(text("toolbar", "document.documentElement.dataset.theme"), "dracula");
}

// themeColors reads the data-theme attribute when it is called. The attribute is set directly
// here, so neither storage nor set_theme is touched.
TEST_F(ToolbarThemeTest, EveryThemeHandsOnItsPalette) {
  open_toolbar();
  const std::map<std::string, std::vector<std::string>> palettes = {
      // scheme, bg, field, text, muted, border, hover, accent
      {"dark", {"dark", "#1b1b1b", "#2a2a2a", "#f2f2f2", "#b0b0b0", "#414141", "#333333", "#29d58b"}},
      {"light", {"light", "#f1f3f1", "#ffffff", "#151917", "#626b66", "#dce2dc", "#e3e7e3", "#1fb877"}},
      {"cyber", {"dark", "#030603", "#0b160e", "#d6ffe0", "#7dae89", "#1c3d26", "#112417", "#39ff6e"}},
      {"midnight", {"dark", "#0b1128", "#172041", "#e8ecf8", "#9aa6c8", "#2a3666", "#1e2a52", "#8aa8ff"}},
      {"dracula", {"dark", "#21222c", "#343746", "#f8f8f2", "#b4b9d6", "#44475a", "#3e4153", "#bd93f9"}},
      {"nord", {"dark", "#272c36", "#3b4252", "#eceff4", "#b2bccc", "#4c566a", "#434c5e", "#88c0d0"}},
      {"catppuccin", {"dark", "#181825", "#313244", "#cdd6f4", "#a6adc8", "#45475a", "#3a3b52", "#cba6f7"}},
      {"tokyo-night", {"dark", "#16161e", "#24283b", "#c0caf5", "#9aa5ce", "#3b4261", "#2c3150", "#7aa2f7"}},
      {"gruvbox", {"dark", "#1d2021", "#3c3836", "#ebdbb2", "#bdae93", "#504945", "#45403d", "#fabd2f"}},
  };
  // The keys follow the order of each palette's values, so expected_of pairs them by index.
  const std::vector<std::string> keys = {"scheme", "bg", "field", "text", "muted", "border", "hover", "accent"};
  auto expected_of = [&](const std::vector<std::string>& values) {
    Json j = Json::object();
    for (size_t i = 0; i < keys.size(); ++i) j[keys[i]] = values[i];
    return j;
  };
  for (const auto& [theme, values] : palettes) {
    ASSERT_TRUE(
        run_js("toolbar", "document.documentElement.setAttribute('data-theme', " + Json(theme).dump() + ")").ok);
    EXPECT_EQ(js("toolbar", "themeColors()"), expected_of(values)) << theme;
  }
  // An unknown theme attribute falls back on the dark palette; google follows the system's
  // preference, with the palette of whichever scheme it is in.
  ASSERT_TRUE(run_js("toolbar", "document.documentElement.setAttribute('data-theme', 'nope')").ok);
  // An unknown attribute gives the dark palette, whereas an unknown stored name at start-up gives
  // the light theme.
  EXPECT_EQ(js("toolbar", "themeColors()"), expected_of(palettes.at("dark")));
  ASSERT_TRUE(run_js("toolbar", "document.documentElement.setAttribute('data-theme', 'google')").ok);
  const Json google = js("toolbar", "themeColors()");
  // The page's own media query is read, so the check holds whichever scheme the system prefers.
  const bool system_dark = js("toolbar", "matchMedia('(prefers-color-scheme: dark)').matches") == Json(true);
  EXPECT_EQ(google,
            system_dark
                ? expected_of({"dark", "#202124", "#303134", "#e8eaed", "#9aa0a6", "#3c4043", "#3c4043", "#8ab4f8"})
                : expected_of({"light", "#f8f9fa", "#ffffff", "#202124", "#5f6368", "#dadce0", "#e8eaed", "#1a73e8"}));
}

TEST_F(ToolbarThemeTest, WithoutUsableStorageTheToolbarStartsLightAndStillAppliesPicks) {
  open_toolbar();
  // "nord" is stored before the storage methods are made to throw, so a savedTheme that ignored
  // the failure would return "nord".
  ASSERT_TRUE(run_js("toolbar",
                     "localStorage.setItem('ob-theme', 'nord');"
                     "Storage.prototype.getItem = () => { throw new Error('denied'); };"
                     "Storage.prototype.setItem = () => { throw new Error('denied'); }; true")
                  .ok);
  // A throwing getItem yields "light" rather than an exception or the stored "nord".
  EXPECT_EQ(js("toolbar", "savedTheme()"), "light");
  forget_calls();
  // setItem now throws, yet the picked theme is still sent to the back end and set on the page.
  EXPECT_TRUE(run_js("toolbar", "applyTheme('gruvbox', true)").ok);
  ASSERT_TRUE(wait_count("set_theme", 1));
  EXPECT_EQ(last_set_theme(), "gruvbox");
  EXPECT_EQ(text("toolbar", "document.documentElement.dataset.theme"), "gruvbox");
}

}  // namespace
}  // namespace pagetest
