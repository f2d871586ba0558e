#pragma once
// The browser area: the toolbar's navigation commands and the handlers of the views that show web
// content.

#include <string>
#include <string_view>

#include "host/host.h"

namespace shell {

// What the address field's text leads to: the typed address, or a search for the text.
base::Result<base::Url> address_field_target(std::string_view input);
// The search engine's query address for a text.
base::Url search_address(std::string_view text);

base::Status nav_go(const host::App& app, std::string_view input);
base::Status nav_back(const host::App& app);
base::Status nav_forward(const host::App& app);
base::Status nav_reload(const host::App& app);
base::Status nav_home(const host::App& app);
base::Result<std::string> current_url(const host::App& app);

host::NewWindowDecision on_browser_new_window(const base::Url& address, const host::WindowFeatures& features);
host::NewWindowDecision on_panel_new_window(const host::App& app, const base::Url& address,
                                            const host::WindowFeatures& features);
void open_panel_link(const host::App& app, const base::Url& address);
void on_browser_page_load(const host::App& app, const host::View& view, const base::Url& address,
                          host::PageLoadPhase phase);

// The window title for a page: "Obrinthal", or "Obrinthal – <host>" for a page with a host that is
// not one of the application's own.
std::string window_title_for(const base::Url& address);

}  // namespace shell
