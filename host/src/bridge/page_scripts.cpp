/*
 * Builds two self-running JavaScript texts by joining fixed source with values dumped as JSON,
 * which doubles as JavaScript literal syntax. Both open with the same origin check and then define
 * read-only globals on the window. In the page, invoke() joins the request text and returns the
 * promise of the post, or a rejected one when an argument is unusable or something throws.
 */
#include "bridge/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "bridge/bridge.hpp"

namespace quillora::bridge {
namespace {

std::string only_in_origin(std::string_view origin) {
  // The `return` needs an enclosing function, which both callers open just before it.
  // `location.protocol` already ends in ":", so only the slashes are added.
  return "  if (window.top !== window || location.protocol + '//' + location.host !== " +
         nlohmann::json(origin).dump() + ") return;\n";
}

}  // namespace

std::string bridge_script(std::string_view origin, std::string_view token) {
  nlohmann::json labels = nlohmann::json::array();
  for (std::string_view label : kWindowLabels) labels.push_back(label);
  // The token is dumped twice: the inner dump makes the JSON string for the message, the outer one
  // a JavaScript literal holding that string. For a token abc, `head` holds {"token":"abc" and
  // invoke() adds the other members and the closing brace.
  return "(() => {\n" + only_in_origin(origin) +
         "  const handler = window.webkit.messageHandlers." + std::string(kHandlerName) +
         ";\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  const stringify = JSON.stringify;\n"
         "  const reject = Promise.reject.bind(Promise);\n"
         "  const Failure = TypeError;\n"
         "  const head = '{\"token\":' + " +
         nlohmann::json(nlohmann::json(token).dump()).dump() +
         ";\n"
         "  const invoke = (label, operation, args) => {\n"
         "    try {\n"
         "      if (typeof label !== 'string' || typeof operation !== 'string') {\n"
         "        return reject(new Failure('window label and operation must be strings'));\n"
         "      }\n"
         "      const given = stringify(args === undefined ? {} : args);\n"
         "      if (typeof given !== 'string') return reject(new Failure('arguments must be a JSON object'));\n"
         "      return post(head + ',\"window\":' + stringify(label) + ',\"operation\":' + stringify(operation) +\n"
         "        ',\"args\":' + given + '}');\n"
         "    } catch (error) {\n"
         "      return reject(error);\n"
         "    }\n"
         "  };\n"
         "  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });\n"
         "  Object.defineProperty(window, '__QUILLORA_HOST__', fixed(Object.freeze({ invoke })));\n"
         "  Object.defineProperty(window, '__QUILLORA_WINDOWS__', fixed(Object.freeze({ all: Object.freeze(" +
         labels.dump() + "), current: " + nlohmann::json(kCurrentWindow).dump() +
         " })));\n"
         "})();\n";
}

std::optional<std::string> start_script(std::string_view origin, std::string_view record_json) {
  const nlohmann::json record = nlohmann::json::parse(record_json, nullptr, false);
  // Text that does not parse gives a discarded value, which is no object either, so one test
  // covers both.
  if (!record.is_object()) return std::nullopt;
  return "(() => {\n" + only_in_origin(origin) +
         "  const freeze = (value) => {\n"
         "    if (value !== null && typeof value === 'object') Object.values(value).forEach(freeze);\n"
         "    return Object.freeze(value);\n"
         "  };\n"
         "  Object.defineProperty(window, '__QUILLORA_START__', { value: freeze(" +
         record.dump(-1, ' ', true) +
         "), writable: false, configurable: false, enumerable: false });\n"
         "})();\n";
}

}  // namespace quillora::bridge
