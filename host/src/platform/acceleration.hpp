#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Which hardware acceleration policy the web view gets, kept apart from GTK so it can be
// tested: QUILLORA_ACCELERATION names one for a start, else the program picks by whether the
// machine has a GPU it can render with.
namespace quillora::platform {

enum class Acceleration { never, on_demand, always };

// "never", "on-demand" or "always"; nothing for anything else.
std::optional<Acceleration> parse_acceleration(std::string_view name);

struct AccelerationChoice {
  Acceleration policy;
  // Set when the requested value was not understood and the automatic choice was taken.
  std::optional<std::string> warning;
};

// The requested policy (QUILLORA_ACCELERATION, null or empty when unset) when it is one of
// the three names, else the automatic one for a machine with or without a GPU.
AccelerationChoice choose_acceleration(const char* requested, bool gpu);

// True when a render node under dev_dri belongs to a device driven by a hardware driver
// (as sys_drm describes it), not by a software one such as vgem or vkms.
bool gpu_present(const std::filesystem::path& sys_drm = "/sys/class/drm",
                 const std::filesystem::path& dev_dri = "/dev/dri");

}  // namespace quillora::platform
