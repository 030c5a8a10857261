// The start record: what this start asks of the interface (the command line's plate, lock
// and fullscreen), given to the page before any of its scripts runs. A later record replaces
// the earlier one for the next load of the page.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// The record deep-frozen as a global that cannot be replaced, in the main frame of the
// content origin only.
std::string start_script(std::string_view origin, const nlohmann::json& record) {
  return "(() => {\n"
         "  if (window.top !== window || location.protocol + '//' + location.host !== " +
         nlohmann::json(origin).dump() +
         ") return;\n"
         "  const freeze = (value) => {\n"
         "    if (value !== null && typeof value === 'object') Object.values(value).forEach(freeze);\n"
         "    return Object.freeze(value);\n"
         "  };\n"
         "  Object.defineProperty(window, '__QUILLORA_START__', { value: freeze(" +
         record.dump(-1, ' ', true) +
         "), writable: false, configurable: false, enumerable: false });\n"
         "})();\n";
}

}  // namespace

void set_start_record(Host& host, std::string_view record_json) {
  nlohmann::json record = nlohmann::json::parse(record_json, nullptr, false);
  if (!record.is_object()) {
    print_line("start record: not a JSON object, the page starts without one");
    record = nlohmann::json::object();
  }
  WebKitUserContentManager* manager = host.content_manager.get();
  if (host.start_script) webkit_user_content_manager_remove_script(manager, host.start_script.get());
  const std::string script = start_script(host.origin, record);
  const std::string allowed = host.origin + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  host.start_script.reset(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(manager, host.start_script.get());
}

}  // namespace quillora::platform::gtk
