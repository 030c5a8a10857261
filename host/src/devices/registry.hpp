#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devices/screen.hpp"
#include "plate_values.hpp"

// The devices a hub knows: each one's name, the SHA-256 of its token (the token itself is
// only ever in the device's browser), its screen and what it last showed. Kept in the data
// folder's kRegistryFile (mode 0600, replaced whole), so that tokens outlive a restart.
namespace quillora::devices {

inline constexpr std::string_view kRegistryFile = "devices.json";
inline constexpr std::size_t kDevicesMax = static_cast<std::size_t>(values::kDeviceLimits.devices);

struct Device {
  std::string name;
  std::string token_digest;  // 64 lower-case hex digits
  Screen screen;
  nlohmann::json plate = nlohmann::json::object();  // the page's plate record, as last known
  bool locked = false;
  friend bool operator==(const Device&, const Device&) = default;
};

// A first join: the name given and the token to hand the device (once, never kept).
struct Joined {
  std::string name;
  std::string token;
};

// Why a join is refused, as the device is told.
struct JoinRefused {
  std::string message;
};

class Registry {
 public:
  // Reads `file` (none: nothing kept); a missing file is no devices, a damaged one too, said
  // in one line to `print`.
  Registry(std::optional<std::filesystem::path> file, std::function<void(std::string_view)> print);

  // A new device named `wanted` (empty or no valid station name: "phone-1"), or the next free
  // name when that one is taken by another device or `station_name`.
  std::variant<Joined, JoinRefused> join(std::string_view wanted, std::string_view station_name, const Screen& screen);
  // The device holding this token, if any.
  Device* by_token(std::string_view token);
  const Device* by_token(std::string_view token) const;
  Device* by_name(std::string_view name);
  const Device* by_name(std::string_view name) const;
  // Forgets the device: its token stops working. False when there is none of that name.
  bool remove(std::string_view name);
  const std::vector<Device>& devices() const { return devices_; }

  // Writes the file whole (no file: nothing); the reason when it cannot.
  std::optional<std::string> save() const;

 private:
  std::optional<std::filesystem::path> file_;
  std::vector<Device> devices_;
};

// `wanted` when `taken` says it is free, else the next number: "phone-1" → "phone-2",
// "camera-a" → "camera-a-2"; always a valid station name.
std::string free_name(std::string_view wanted, const std::function<bool(std::string_view)>& taken);

// Hex SHA-256 of a token.
std::string token_digest(std::string_view token);

}  // namespace quillora::devices
