/*
 * Carries calls and data between the runtime and page worlds. deliver_to_world and
 * run_function_in_world both go through call_in_world. It runs a function body asynchronously in a
 * named script world of the view, with string arguments, and hands the settled value to a
 * callback. Each caller then reads that value back as JSON within parse_bounded_json's bounds.
 * ChannelReply answers one script message with JSON text or an error text, and only the first
 * answer counts.
 */
#include "host/extensions/world_calls.h"

#include "host/extensions/bounded_json.h"

namespace host::extensions {
namespace {

// Builds the a{sv} dictionary the engine turns into named parameters of the body: each name
// becomes a variable holding its string. This is how kind, payload and argsJson reach the scripts.
GVariant* string_arguments(std::initializer_list<std::pair<const char*, std::string>> entries) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, text] : entries)
    g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(text.c_str()));
  return g_variant_builder_end(&builder);
}

// Calls an async function body in the world and hands over its settled value (or the error).
void call_in_world(WebKitWebView* view, const std::string& world, const std::string& body, GVariant* arguments,
                   std::function<void(JSCValue*, const GError*)> done) {
  // async_callback pairs a C callback with data that carries the lambda, so done moves into it and
  // runs when the engine completes the call. The finish call yields either a value or an error.
  auto [callback, data] = glib::async_callback([done = std::move(done)](GObject* source, GAsyncResult* result) {
    glib::ErrorOut error;
    auto value = glib::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    done(value.get(), error.get());
  });
  // No source URI and no cancellable are given, so once started the call runs to its end.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), arguments,
                                                 world.c_str(), nullptr, nullptr, callback, data);
}

}  // namespace

ChannelReply::ChannelReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(glib::retain_reply(reply)), context_(glib::retain(context)) {}

void ChannelReply::value(const base::Json& value) {
  // The first of value or fail wins. Any later call returns without touching the reply.
  if (answered_) return;
  answered_ = true;
  // The answer goes back as a JS string holding the JSON text, made in the context the message
  // came from.
  auto text = glib::adopt(jsc_value_new_string(context_.get(), base::json_dump(value).c_str()));
  webkit_script_message_reply_return_value(reply_.get(), text.get());
}

void ChannelReply::fail(const std::string& text) {
  if (answered_) return;
  answered_ = true;
  webkit_script_message_reply_return_error_message(reply_.get(), text.c_str());
}

void deliver_to_world(WebKitWebView* view, const std::string& world, std::string_view kind, const base::Json& payload,
                      DeliveryDone done) {
  // The body looks the function up at call time. A world that has not defined it answers null,
  // which the callback below treats as no answer.
  static const std::string body =
      "return typeof __obExtensionDeliver === 'function' ? __obExtensionDeliver(kind, payload) : null;";
  call_in_world(view, world, body,
                string_arguments({{"kind", std::string(kind)}, {"payload", base::json_dump(payload)}}),
                [done = std::move(done)](JSCValue* value, const GError*) {
                  // Only a string that parses within the bounds into a JSON object is an answer. A
                  // number, an array, invalid text or an engine error all leave it empty, and the
                  // error is not passed on.
                  std::optional<base::Json> answer;
                  if (value && jsc_value_is_string(value)) {
                    glib::Text text(jsc_value_to_string(value));
                    if (auto parsed = parse_bounded_json(text.get()); parsed && parsed->is_object()) {
                      answer = std::move(*parsed);
                    }
                  }
                  // done may be empty, because a delivery can be sent without anyone waiting for
                  // the answer.
                  if (done) done(std::move(answer));
                });
}

void run_function_in_world(WebKitWebView* view, const std::string& world, const std::string& function_source,
                           const base::Json& args, std::function<void(base::Result<base::Json>)> done) {
  // The source is the extension's own function, run where the extension's own scripts run; the
  // arguments travel as data.
  const std::string body = "return (" + function_source + "\n).apply(undefined, JSON.parse(argsJson));";
  // The function text sits in parentheses with a newline before the closing one, so a trailing
  // line comment in the source cannot swallow it. apply spreads the parsed list, e.g. [1,"a"]
  // calls f(1, "a").
  call_in_world(view, world, body, string_arguments({{"argsJson", base::json_dump(args)}}),
                [done = std::move(done)](JSCValue* value, const GError* error) {
                  // A thrown exception or a rejected promise arrives here, and done gets its text.
                  if (error) {
                    done(base::error(glib::error_text(error)));
                    return;
                  }
                  // undefined (a function with no return), null and a missing value all become
                  // JSON null.
                  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
                    done(base::Json(nullptr));
                    return;
                  }
                  // Indent 0 gives compact text. A value with no JSON form yields no text, and the
                  // result is then null.
                  glib::Text text(jsc_value_to_json(value, 0));
                  if (!text) {
                    done(base::Json(nullptr));
                    return;
                  }
                  // The result is parsed under the same bounds as channel data. Text beyond them
                  // reaches done as an error, not as a value.
                  auto parsed = parse_bounded_json(text.get());
                  if (!parsed) {
                    done(parsed.error());
                    return;
                  }
                  done(std::move(*parsed));
                });
}

}  // namespace host::extensions
