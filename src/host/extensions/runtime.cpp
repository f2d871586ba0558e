/*
 * Keeps one RuntimeState, owned by ExtensionRuntime and reached through weak pointers by the
 * scheme handler and every channel handler, so a message arriving after the runtime ends is
 * refused and does not touch freed state. Attaching a view records it as a ViewRecord in `pages`
 * or `tabs`, follows its committed address, registers one reply channel per world and adds the
 * bootstrap and content scripts. A channel message goes from receive to handle. receive settles
 * the sending extension from the channel and the view's address, then size-checks and parses the
 * text. handle dispatches it to storage, messaging, tabs, commands or script execution. Storage
 * changes and messages return to the receiving views' worlds through deliver_to_world.
 */
#include "host/extensions/runtime.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "host/extensions/bounded_json.h"
#include "host/extensions/request.h"
#include "host/extensions/scheme.h"
#include "host/extensions/scripts.h"
#include "host/extensions/storage.h"
#include "host/extensions/world_calls.h"
#include "host/extensions/worlds.h"
#include "host/glib/gobject.h"
#include "host/glib/webkit.h"

namespace host::extensions {

using base::Json;

namespace {

// A NULL-terminated list of C strings borrowed from `texts`; null when there are none.
class CStringList {
 public:
  // Each pointer borrows a string of `texts`, so that vector must outlive this list and stay
  // unchanged while it is used; the trailing null ends the list.
  explicit CStringList(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
  }
  // A list holding only the terminator means no patterns and is handed over as null, so an empty
  // `allow` gives null rather than an empty list.
  const char* const* get() const { return pointers_.size() > 1 ? pointers_.data() : nullptr; }

 private:
  std::vector<const char*> pointers_;
};

// The world, the frames, and the URL patterns that a script or style sheet is limited to or kept
// from.
struct ScriptPlacement {
  const char* world = nullptr;  // null: the page's main world
  WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  std::vector<std::string> allow;
  std::vector<std::string> block;
};

void add_script(WebKitUserContentManager* manager, const std::string& source, WebKitUserScriptInjectionTime time,
                const ScriptPlacement& where) {
  // `allow` and `block` borrow from `where`, which lives for the whole call, so the pointers stay
  // good while the script is made.
  CStringList allow(where.allow), block(where.block);
  glib::UserScript script(
      where.world
          ? webkit_user_script_new_for_world(source.c_str(), where.frames, time, where.world, allow.get(), block.get())
          : webkit_user_script_new(source.c_str(), where.frames, time, allow.get(), block.get()));
  webkit_user_content_manager_add_script(manager, script.get());
}

// A browser gives content-script styles the page author's level; this engine applies none of a user
// style sheet of that level, so they come in at the user's level, where page rules of equal
// importance take precedence over them.
void add_style_sheet(WebKitUserContentManager* manager, const std::string& source, const ScriptPlacement& where) {
  CStringList allow(where.allow), block(where.block);
  glib::UserStyleSheet sheet(webkit_user_style_sheet_new_for_world(
      source.c_str(), where.frames, WEBKIT_USER_STYLE_LEVEL_USER, where.world, allow.get(), block.get()));
  webkit_user_content_manager_add_style_sheet(manager, sheet.get());
}

// "scheme://host[:port]" of an address, or "" when it has no authority.
std::string_view origin_of(std::string_view address) {
  const std::size_t authority = address.find("://");
  if (authority == std::string_view::npos) return {};
  return address.substr(0, address.find_first_of("/?#", authority + 3));
}

// The one tab that a browser view is: active in a window of its own.
bool tab_matches(const Json& filter) {
  // Any of these flags set to false excludes the one tab, so the answer is empty; a flag set to
  // true, and every other member of the filter, is ignored.
  for (const char* flag : {"active", "highlighted", "currentWindow", "lastFocusedWindow"}) {
    if (auto it = filter.find(flag); it != filter.end() && *it == false) return false;
  }
  return true;
}

}  // namespace

// A view the runtime serves, with the address it judges the view's messages by: the one at the
// last commit (not the requested one of a load still in progress), followed through same-document
// changes, which never change the origin.
struct ViewRecord {
  ViewRecord(WebKitWebView* web_view, int64_t tab) : view(web_view), tab_id(tab) {}
  // Weak, so a record never keeps its view alive; a null get() marks the view as destroyed and
  // lets forget_destroyed_views drop the record.
  glib::WeakRef<WebKitWebView> view;
  int64_t tab_id;  // browser views only
  std::string address;
  // Set from a load's start until its commit or finish; while set, follow_address ignores URI
  // changes so the address stays the committed one.
  bool provisional = false;
};

// The answer to runtime.sendMessage once every receiver has answered, or as soon as one responds.
struct MessageFanout {
  MessageFanout(std::shared_ptr<ChannelReply> r, std::size_t receivers) : reply(std::move(r)), remaining(receivers) {}

  // Called once per receiver, with nullopt when that receiver gave no answer; the first answer
  // with responded == true answers the caller, carrying its response when there is one, and the
  // last call answers responded: false.
  void settle(const std::optional<Json>& answer) {
    --remaining;
    if (answer) {
      auto responded = answer->find("responded");
      if (responded != answer->end() && *responded == true) {
        Json out = {{"responded", true}};
        if (auto response = answer->find("response"); response != answer->end()) out["response"] = *response;
        reply->value(out);
      }
    }
    if (remaining == 0) reply->value(Json{{"responded", false}});  // ignored when already answered
  }

  std::shared_ptr<ChannelReply> reply;
  // Receivers not yet settled: it starts at the number delivered to and reaches 0 at the last
  // settle.
  std::size_t remaining;
};

class RuntimeState {
 public:
  RuntimeState(std::vector<Extension> all, base::Path storage)
      : extensions(std::move(all)), storage_folder(std::move(storage)) {}

  // What a request is judged by: which channel it came over, the sender's record, its view held
  // for the request, and the extension it acts for, which is null until receive settles it.
  struct Sender {
    bool from_page;
    std::shared_ptr<ViewRecord> record;
    glib::Owned<WebKitWebView> view;
    const Extension* extension;
  };

  // Linear search by id; the pointer stays valid while `extensions` is unchanged, and nothing here
  // changes it after construction.
  const Extension* find(std::string_view id) const {
    auto it = std::find_if(extensions.begin(), extensions.end(), [&](const Extension& e) { return e.id == id; });
    return it == extensions.end() ? nullptr : &*it;
  }

  // The extension whose page a view shows, or null.
  const Extension* page_extension(const ViewRecord& record) const {
    // Only a chrome-extension address of a known extension yields one; a web page or an unknown id
    // gives null.
    auto address = split_extension_address(record.address);
    return address ? find(address->id) : nullptr;
  }

  // Made on first use and kept, so all requests of one extension share one StorageArea backed by
  // <storage_folder>/<id>.json; std::map keeps the returned reference valid as other areas are
  // added.
  StorageArea& storage_of(const std::string& id) {
    auto it = storage.find(id);
    if (it == storage.end()) it = storage.emplace(id, StorageArea(storage_folder / (id + ".json"))).first;
    return it->second;
  }

  // Drops records of destroyed views from both lists, so a later lookup by view pointer cannot
  // match a dead one.
  void forget_destroyed_views() {
    for (auto* list : {&pages, &tabs}) {
      std::erase_if(*list, [](const std::shared_ptr<ViewRecord>& r) { return !r->view.get(); });
    }
  }

  // The asker of a request for an extension's file: the Origin header names the asking document
  // exactly, and a request without one comes from a document of the view, judged by the address the
  // view has committed (not the one it is going to, which a page could set by starting a navigation).
  Requester requester_of(WebKitURISchemeRequest* request) {
    Requester out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // With an Origin header only the address is set; main_document and extension_page_view keep
    // their defaults.
    if (const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr) {
      out.address = origin;
      return out;
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // A page's own requests can carry Upgrade-Insecure-Requests only as a cross-origin request, which
    // names its origin; here it marks the load of a document.
    const char* going_to = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    out.main_document = headers && soup_message_headers_get_one(headers, "Upgrade-Insecure-Requests") && going_to &&
                        uri && std::string_view(going_to) == uri;
    // Of a view the runtime does not follow, no committed page is known here.
    forget_destroyed_views();
    // Pages are searched before tabs, so a view attached both ways counts as an extension-page
    // view; a view in neither list leaves the address empty.
    for (const auto* list : {&pages, &tabs}) {
      for (const auto& record : *list) {
        if (record->view.get().get() != view) continue;
        out.address = record->address;
        out.extension_page_view = list == &pages;
        return out;
      }
    }
    return out;
  }

  bool attached(const std::vector<std::shared_ptr<ViewRecord>>& list, WebKitWebView* view) const {
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r->view.get().get() == view; });
  }

  // Who sent a message is what the receiving channel and its view say, never what the message says.
  void receive(bool from_page, const std::shared_ptr<ViewRecord>& record, const std::string& content_extension,
               JSCValue* value, const std::shared_ptr<ChannelReply>& reply) {
    forget_destroyed_views();
    // The record's view is fetched once and held in `sender`, and a destroyed view fails the
    // request at once.
    Sender sender{from_page, record, record->view.get(), nullptr};
    if (!sender.view) return reply->fail("The view is gone.");
    if (from_page) {
      sender.extension = page_extension(*record);
    } else if (is_web_address(record->address)) {
      sender.extension = find(content_extension);
    }
    if (!sender.extension) return reply->fail("The extension runtime is not available in this page.");

    // The sender's identity is settled before the payload is read, and the text is bounded by
    // kMaxMessageBytes before parse_request sees it.
    if (!jsc_value_is_string(value)) return reply->fail("The message must be text.");
    auto text = posted_text(value, kMaxMessageBytes);
    if (!text) return reply->fail(text.error_text());
    auto request = parse_request(*text);
    if (!request) return reply->fail(request.error_text());
    // Content scripts use the same parser but may make only storage and messaging requests.
    if (!from_page && is_page_only(*request)) return reply->fail("This call is not available in content scripts.");
    handle(sender, *request, reply);
  }

  void handle(const Sender& sender, const Request& request, const std::shared_ptr<ChannelReply>& reply) {
    const Extension& extension = *sender.extension;
    if (const auto* get = std::get_if<StorageGet>(&request)) {
      auto items = storage_of(extension.id).get(get->query);
      return items ? reply->value(*items) : reply->fail(items.error_text());
    }
    if (const auto* set = std::get_if<StorageSet>(&request)) {
      // Writes go through report_change, which answers the caller and then tells the listeners.
      return report_change(extension, storage_of(extension.id).set(set->items), *reply);
    }
    if (const auto* remove = std::get_if<StorageRemove>(&request)) {
      return report_change(extension, storage_of(extension.id).remove(remove->keys), *reply);
    }
    if (std::holds_alternative<StorageClear>(request)) {
      return report_change(extension, storage_of(extension.id).clear(), *reply);
    }
    if (const auto* message = std::get_if<SendMessage>(&request)) return send_message(sender, message->message, reply);
    if (const auto* query = std::get_if<TabsQuery>(&request)) return reply->value(query_tabs(query->filter));
    if (std::holds_alternative<CommandsGetAll>(request)) {
      Json list = Json::array();
      for (const Command& c : extension.commands) {
        list.push_back({{"name", c.name}, {"description", c.description}, {"shortcut", c.shortcut}});
      }
      return reply->value(list);
    }
    // ExecuteScript is the one alternative left once the seven above have returned, so std::get
    // cannot throw here.
    execute_script(extension, std::get<ExecuteScript>(request), reply);
  }

  void report_change(const Extension& extension, const base::Result<Json>& changes, ChannelReply& reply) {
    // The caller gets null before any listener hears of the change, and an empty change set
    // notifies no one.
    if (!changes) return reply.fail(changes.error_text());
    reply.value(nullptr);
    if (changes->empty()) return;
    // Every page of the extension hears of it, the one that made the change included, and so do its
    // content scripts.
    const Json payload = {{"changes", *changes}, {"areaName", "local"}};
    // Pages of other extensions are skipped by comparing Extension pointers.
    for (const auto& record : pages) {
      auto view = record->view.get();
      if (view && page_extension(*record) == &extension) {
        deliver_to_world(view.get(), std::string(kRelayWorld), "storage", payload, {});
      }
    }
    // Every browser view on a web address hears of it in this extension's content world, whether
    // or not any of the extension's content scripts match that page.
    for (const auto& record : tabs) {
      auto view = record->view.get();
      if (view && is_web_address(record->address)) {
        deliver_to_world(view.get(), content_world_name(extension.id), "storage", payload, {});
      }
    }
  }

  // The view appears as the only tab of its own window: its tab id is also the window id, its
  // index is 0, it is always active, and its status follows whether the view is loading.
  Json tab_json(const ViewRecord& record, WebKitWebView* view) const {
    const char* title = webkit_web_view_get_title(view);
    return {{"id", record.tab_id},         {"index", 0},
            {"windowId", record.tab_id},   {"url", record.address},
            {"title", title ? title : ""}, {"active", true},
            {"highlighted", true},         {"pinned", false},
            {"incognito", false},          {"status", webkit_web_view_is_loading(view) ? "loading" : "complete"}};
  }

  Json query_tabs(const Json& filter) const {
    Json list = Json::array();
    if (!tab_matches(filter)) return list;
    // When the filter passes, every live browser view is listed; destroyed ones are skipped here,
    // not erased.
    for (const auto& record : tabs) {
      if (auto view = record->view.get()) list.push_back(tab_json(*record, view.get()));
    }
    return list;
  }

  // A content script's message reaches the listeners of its own world in that page and the
  // extension's pages; a page's message reaches the extension's other pages.
  void send_message(const Sender& sender, const Json& message, const std::shared_ptr<ChannelReply>& reply) {
    const Extension& extension = *sender.extension;
    const std::string& address = sender.record->address;
    // The sender's URL is the committed address from its record, never one the message states.
    Json from = {{"id", extension.id}, {"url", address}, {"origin", std::string(origin_of(address))}};

    struct Receiver {
      glib::Owned<WebKitWebView> view;
      std::string world;
    };
    std::vector<Receiver> receivers;
    // A content script's sender also carries its tab and frameId 0, and its own view's content
    // world is a receiver, so listeners in that world hear the message.
    if (!sender.from_page) {
      from["tab"] = tab_json(*sender.record, sender.view.get());
      from["frameId"] = 0;
      receivers.push_back({glib::retain(sender.view.get()), content_world_name(extension.id)});
    }
    for (const auto& record : pages) {
      // A page never receives its own message; the match is by record.
      if (sender.from_page && record == sender.record) continue;
      auto view = record->view.get();
      if (view && page_extension(*record) == &extension)
        receivers.push_back({std::move(view), std::string(kRelayWorld)});
    }
    // With no receiver the caller fails at once; a fanout with nothing to settle it would never
    // answer.
    if (receivers.empty()) return reply->fail("Could not establish connection. Receiving end does not exist.");

    // Each delivery callback holds the fanout, so it lives until the last of them has run.
    auto fanout = std::make_shared<MessageFanout>(reply, receivers.size());
    const Json payload = {{"message", message}, {"sender", from}};
    for (const Receiver& receiver : receivers) {
      deliver_to_world(receiver.view.get(), receiver.world, "message", payload,
                       [fanout](const std::optional<Json>& answer) { fanout->settle(answer); });
    }
  }

  void execute_script(const Extension& extension, const ExecuteScript& request,
                      const std::shared_ptr<ChannelReply>& reply) {
    // Tabs are matched by id among all records, destroyed ones included; a dead view gives null
    // and the same "No tab" failure.
    auto target = std::find_if(tabs.begin(), tabs.end(), [&](const auto& r) { return r->tab_id == request.tab_id; });
    glib::Owned<WebKitWebView> view = target == tabs.end() ? nullptr : (*target)->view.get();
    if (!view) return reply->fail("No tab with id: " + std::to_string(request.tab_id) + ".");
    // Only web pages are open to extensions; the application's own pages are not.
    if (!is_web_address((*target)->address)) return reply->fail("Cannot access contents of the page.");
    run_function_in_world(view.get(), content_world_name(extension.id), request.function_source, request.args,
                          [reply](base::Result<Json> result) {
                            if (!result) return reply->fail(result.error_text());
                            // A successful result comes back as a list with one entry, for frame
                            // 0.
                            Json entry = {{"frameId", 0}, {"result", *result}};
                            Json list = Json::array();
                            list.push_back(std::move(entry));
                            reply->value(list);
                          });
  }

  std::vector<Extension> extensions;
  base::Path storage_folder;
  // One StorageArea per extension id, made lazily by storage_of.
  std::map<std::string, StorageArea> storage;
  std::vector<std::shared_ptr<ViewRecord>> pages;  // views showing extension pages
  std::vector<std::shared_ptr<ViewRecord>> tabs;   // browser views
  // Ids start at 1 and only grow; page records use 0 and are not in `tabs`, so id 0 never names a
  // tab.
  int64_t next_tab_id = 1;
};

namespace {

// Keeps the record's address current from the view's loads.
void follow_address(WebKitWebView* view, const std::shared_ptr<ViewRecord>& record) {
  // The first address is taken only when no load is running, so a view attached mid-load does not
  // adopt the address it is still going to.
  if (const char* uri = webkit_web_view_get_uri(view); uri && !webkit_web_view_is_loading(view)) {
    record->address = uri;
  }
  // Each handler holds the record by shared pointer, so the record outlives its removal from the
  // runtime's lists.
  glib::connect(view, "load-changed", [record](WebKitWebView* v, WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED) {
      record->provisional = true;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      // Commit is the one point where the address may move to another origin.
      const char* uri = webkit_web_view_get_uri(v);
      record->address = uri ? uri : "";
      record->provisional = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      record->provisional = false;
    }
  });
  glib::connect(view, "notify::uri", [record](WebKitWebView* v, GParamSpec*) {
    const char* uri = webkit_web_view_get_uri(v);
    if (record->provisional || !uri || record->address.empty()) return;
    if (origin_of(uri) == origin_of(record->address)) record->address = uri;
  });
}

// `content_extension` is the extension whose content channel this is, and is empty for the page
// channel.
void connect_channel(WebKitUserContentManager* manager, const std::string& channel, std::weak_ptr<RuntimeState> state,
                     bool from_page, std::shared_ptr<ViewRecord> record, std::string content_extension) {
  const std::string signal = "script-message-with-reply-received::" + channel;
  glib::connect(manager, signal.c_str(),
                [state = std::move(state), from_page, record = std::move(record),
                 content_extension = std::move(content_extension)](
                    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply) -> gboolean {
                  // A reply is made for every message, so the sender's promise is settled even
                  // after the runtime has ended.
                  auto reply = std::make_shared<ChannelReply>(message_reply, jsc_value_get_context(value));
                  if (auto runtime = state.lock()) {
                    runtime->receive(from_page, record, content_extension, value, reply);
                  } else {
                    reply->fail("The extension runtime has ended.");
                  }
                  // Returning TRUE tells the engine this handler has taken the message and answers
                  // it through `reply`.
                  return TRUE;
                });
}

}  // namespace

ExtensionRuntime::ExtensionRuntime(WebKitWebContext* context, std::vector<Extension> extensions,
                                   const base::Path& profile_folder)
    : state_(std::make_shared<RuntimeState>(std::move(extensions), profile_folder / "extension-storage")) {
  // The scheme callbacks hold the state weakly: once it is gone, an id finds no extension and a
  // request gets an empty Requester.
  std::weak_ptr<RuntimeState> state = state_;
  register_extension_scheme(context, SchemeSource{[state](std::string_view id) -> const Extension* {
                                                    auto runtime = state.lock();
                                                    return runtime ? runtime->find(id) : nullptr;
                                                  },
                                                  [state](WebKitURISchemeRequest* request) {
                                                    auto runtime = state.lock();
                                                    return runtime ? runtime->requester_of(request) : Requester{};
                                                  }});
}

ExtensionRuntime::~ExtensionRuntime() = default;

const std::vector<Extension>& ExtensionRuntime::extensions() const { return state_->extensions; }

base::Status ExtensionRuntime::attach_extension_page_view(WebKitWebView* view) {
  state_->forget_destroyed_views();
  // A second attach is refused before anything is registered or added.
  if (state_->attached(state_->pages, view)) return base::error("the view already shows extension pages");
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string channel(kPageChannel), world(kRelayWorld);
  // The channel lives in the relay world, so only scripts there can post on it; registration fails
  // when the content manager already has a handler of that name.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                              world.c_str())) {
    return base::error("the view's content manager already has the extension pages' channel");
  }
  // Page records get tab id 0 and are never listed by tabs.query.
  auto record = std::make_shared<ViewRecord>(view, 0);
  follow_address(view, record);
  // `chrome` first of all main-world scripts of the document, so that every later one finds it.
  add_script(manager, extension_page_script(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ScriptPlacement{});
  // The relay script runs in the relay world of the top frame, where storage events and messages
  // for pages are delivered.
  add_script(manager, extension_relay_script(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
             ScriptPlacement{world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, {}, {}});
  // The channel handler and the page list share the same record, so both see the address that
  // follow_address keeps current.
  connect_channel(manager, channel, state_, true, record, {});
  state_->pages.push_back(std::move(record));
  return base::ok();
}

base::Status ExtensionRuntime::attach_browser_view(WebKitWebView* view) {
  state_->forget_destroyed_views();
  if (state_->attached(state_->tabs, view)) return base::error("the view is already a browser view");
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Every extension's channel is registered before any handler or script is added.
  for (const Extension& extension : state_->extensions) {
    const std::string channel = content_channel_name(extension.id), world = content_world_name(extension.id);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                                world.c_str())) {
      return base::error("the view's content manager already has the channel of extension " + extension.id);
    }
  }
  // One record serves every extension's channel of this view, so all of them judge by the same
  // committed address.
  auto record = std::make_shared<ViewRecord>(view, state_->next_tab_id++);
  follow_address(view, record);
  for (const Extension& extension : state_->extensions) {
    const std::string channel = content_channel_name(extension.id), world = content_world_name(extension.id);
    connect_channel(manager, channel, state_, false, record, extension.id);
    // The bootstrap that gives each extension's content world its `chrome` runs at document start
    // in every frame, but only on http and https pages.
    add_script(
        manager, content_world_script(extension.id, channel), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        ScriptPlacement{world.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, {"http://*/*", "https://*/*"}, {}});
    for (const ContentScript& script : extension.content_scripts) {
      const ScriptPlacement where{
          world.c_str(),
          script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          script.allow_patterns, script.block_patterns};
      // Style sheets go in before the entry's scripts, each with the entry's frames and patterns.
      for (const std::string& css : script.css_sources) add_style_sheet(manager, css, where);
      // Any run_at other than DocumentStart runs at document end.
      const auto time = script.run_at == RunAt::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
      for (const std::string& js : script.js_sources) add_script(manager, js, time, where);
    }
  }
  state_->tabs.push_back(std::move(record));
  return base::ok();
}

}  // namespace host::extensions
