// The web engine's context and settings: storage in the user-data folder, the memory limits,
// and the acceleration policy.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/acceleration.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// The web view's acceleration policy: QUILLORA_ACCELERATION for this start, else chosen by
// whether the machine has a GPU (acceleration.hpp).
WebKitHardwareAccelerationPolicy acceleration_policy() {
  const auto choice = choose_acceleration(std::getenv("QUILLORA_ACCELERATION"), gpu_present());
  if (choice.warning) print_line(*choice.warning);
  switch (choice.policy) {
    case Acceleration::never:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case Acceleration::on_demand:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case Acceleration::always:
      break;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

}  // namespace

std::variant<Object<WebKitWebContext>, Failure> make_context(const std::optional<std::string>& data_folder) {
  const MemoryPressure pressure = web_memory_limits();
  if (!data_folder) {
    // No data home to be found: the web view keeps its own default location.
    return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure.get(), nullptr)));
  }
  std::error_code error;
  std::filesystem::create_directories(*data_folder, error);
  if (error) return Failure{"cannot create the user-data folder " + *data_folder + ": " + error.message()};
  // Without both directories WebKit also writes ~/.cache/<program> and ~/.local/share/<program>.
  const std::string data_directory = *data_folder + "/data";
  const std::string cache_directory = *data_folder + "/cache";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_directory.c_str(),
                                                       "base-cache-directory", cache_directory.c_str(), nullptr));
  return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                               "memory-pressure-settings", pressure.get(), nullptr)));
}

Object<WebKitSettings> make_settings() {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings.get(), acceleration_policy());
  return settings;
}

}  // namespace quillora::platform::gtk
