// How much memory the web process may hold before it gives some back.
#include <webkit2/webkit2.h>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// A plate runs through a whole shooting day. WebKit's default limit is the machine's memory
// (up to 3 GB), so the web process would never trim its caches and freed pages; past a third
// of this limit it trims them at each 30-second check, without stopping the page. Its most
// thorough release, which also drops compiled scripts, waits for four fifths of it.
constexpr unsigned kWebMemoryLimitMb = 200;
constexpr double kWebTrimFraction = 0.33;
constexpr double kWebThoroughTrimFraction = 0.8;

}  // namespace

MemoryPressure web_memory_limits() {
  MemoryPressure pressure{webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free};
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), kWebThoroughTrimFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), kWebTrimFraction);
  return pressure;
}

}  // namespace quillora::platform::gtk
