#include "platform/acceleration.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace quillora::platform {

std::optional<Acceleration> parse_acceleration(std::string_view name) {
  if (name == "never") return Acceleration::never;
  if (name == "on-demand") return Acceleration::on_demand;
  if (name == "always") return Acceleration::always;
  return std::nullopt;
}

AccelerationChoice choose_acceleration(const char* requested, bool gpu) {
  // Without a GPU, compositing runs on the processor (Mesa's software renderer): bench/frames.sh
  // measures about twice the processor time per scrolled frame and far more for the lock
  // message's fade than painting without it, and bench/startup.sh some 60 MB more memory.
  const Acceleration automatic = gpu ? Acceleration::always : Acceleration::never;
  if (requested == nullptr || *requested == '\0') return {automatic, std::nullopt};
  if (const auto named = parse_acceleration(requested)) return {*named, std::nullopt};
  return {automatic, "QUILLORA_ACCELERATION=\"" + std::string(requested) +
                         "\" is not one of never, on-demand, always; the program chooses by itself"};
}

bool gpu_present(const std::filesystem::path& sys_drm, const std::filesystem::path& dev_dri) {
  constexpr std::array<std::string_view, 2> kSoftware{"vgem", "vkms"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sys_drm, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("renderD")) continue;
    std::error_code missing;
    if (!std::filesystem::exists(dev_dri / name, missing)) continue;
    const auto driver = std::filesystem::read_symlink(entry.path() / "device" / "driver", missing);
    if (missing) continue;
    const std::string driver_name = driver.filename().string();
    if (!driver_name.empty() && std::find(kSoftware.begin(), kSoftware.end(), driver_name) == kSoftware.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace quillora::platform
