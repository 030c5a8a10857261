// The start record: what this start asks of the interface (the command line's plate, lock
// and fullscreen), given to the page before any of its scripts runs. A later record replaces
// the earlier one for the next load of the page.
#include <string>

#include "bridge/page_scripts.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {

void set_start_record(Host& host, std::string_view record_json) {
  auto script = bridge::start_script(host.origin, record_json);
  if (!script) {
    print_line("start record: not a JSON object, the page starts without one");
    script = bridge::start_script(host.origin, "{}");
  }
  WebKitUserContentManager* manager = host.content_manager.get();
  if (host.start_script) webkit_user_content_manager_remove_script(manager, host.start_script.get());
  const std::string allowed = host.origin + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  host.start_script.reset(webkit_user_script_new(script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(manager, host.start_script.get());
}

}  // namespace quillora::platform::gtk
