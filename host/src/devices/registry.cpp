#include "devices/registry.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "bridge/bridge.hpp"
#include "control/osc_address.hpp"
#include "control/random_hex.hpp"

namespace quillora::devices {
namespace {

using nlohmann::json;

constexpr std::string_view kDefaultName = "phone-1";
constexpr std::size_t kNameMax = 63;

bool hex_digest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The devices of a file's text; nothing when anything in it is not as save() writes it.
std::optional<std::vector<Device>> read_devices(const std::string& text) {
  const json file = json::parse(text, nullptr, false);
  if (!file.is_object()) return std::nullopt;
  const auto list = file.find("devices");
  if (list == file.end() || !list->is_array() || list->size() > kDevicesMax) return std::nullopt;
  std::vector<Device> devices;
  for (const json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
    const auto name = entry.find("name");
    const auto token = entry.find("token");
    const auto plate = entry.find("plate");
    const auto locked = entry.find("locked");
    const auto screen = entry.find("screen");
    if (name == entry.end() || !name->is_string() || !control::valid_station_name(name->get_ref<const std::string&>())) return std::nullopt;
    if (token == entry.end() || !token->is_string() || !hex_digest(token->get_ref<const std::string&>())) return std::nullopt;
    if (plate == entry.end() || !plate->is_object() || locked == entry.end() || !locked->is_boolean()) return std::nullopt;
    const auto read = screen == entry.end() ? std::nullopt : read_screen(*screen);
    if (!read) return std::nullopt;
    const bool repeated = std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.name == *name; });
    if (repeated) return std::nullopt;
    devices.push_back({name->get<std::string>(), token->get<std::string>(), *read, *plate, locked->get<bool>()});
  }
  return devices;
}

}  // namespace

std::string token_digest(std::string_view token) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(token.data()), static_cast<gssize>(token.size()));
  return g_checksum_get_string(sum.get());
}

std::string free_name(std::string_view wanted, const std::function<bool(std::string_view)>& taken) {
  std::string name(control::valid_station_name(wanted) ? wanted : kDefaultName);
  if (!taken(name)) return name;
  // "phone-1" counts on from 1, "camera-a" from a "-2" of its own.
  std::string base = name;
  unsigned long number = 1;
  if (const auto dash = name.rfind('-'); dash != std::string::npos && dash + 1 < name.size() && dash > 0) {
    const std::string_view digits = std::string_view(name).substr(dash + 1);
    unsigned long parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error == std::errc() && end == digits.data() + digits.size() && parsed < 1'000'000) {
      base = name.substr(0, dash);
      number = parsed;
    }
  }
  for (;;) {
    const std::string digits = std::to_string(++number);
    std::string candidate = base.substr(0, kNameMax - digits.size() - 1);
    candidate.push_back('-');
    candidate.append(digits);
    if (!taken(candidate)) return candidate;
  }
}

Registry::Registry(std::optional<std::filesystem::path> file, std::function<void(std::string_view)> print)
    : file_(std::move(file)) {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = read_devices(text);
  if (!read) {
    print("quillora: " + file_->string() + " is damaged; the hub starts with no joined devices");
    return;
  }
  devices_ = std::move(*read);
}

std::variant<Joined, JoinRefused> Registry::join(std::string_view wanted, std::string_view station_name, const Screen& screen) {
  if (devices_.size() >= kDevicesMax) {
    return JoinRefused{"This set has " + std::to_string(kDevicesMax) + " devices: remove one on the hub first"};
  }
  auto token = control::random_hex();
  if (!token) return JoinRefused{"the hub cannot read its random source"};
  const std::string name = free_name(wanted, [&](std::string_view candidate) { return candidate == station_name || by_name(candidate) != nullptr; });
  devices_.push_back({name, token_digest(*token), screen, json::object(), false});
  return Joined{name, std::move(*token)};
}

const Device* Registry::by_token(std::string_view token) const {
  const std::string digest = token_digest(token);
  const Device* found = nullptr;
  // Every digest is compared, in a time that does not depend on where they differ.
  for (const Device& device : devices_) {
    if (bridge::tokens_equal(device.token_digest, digest)) found = &device;
  }
  return found;
}

Device* Registry::by_token(std::string_view token) {
  const Device* found = std::as_const(*this).by_token(token);
  return found == nullptr ? nullptr : by_name(found->name);
}

const Device* Registry::by_name(std::string_view name) const {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.name == name; });
  return found == devices_.end() ? nullptr : &*found;
}

Device* Registry::by_name(std::string_view name) {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.name == name; });
  return found == devices_.end() ? nullptr : &*found;
}

bool Registry::remove(std::string_view name) {
  return std::erase_if(devices_, [&](const Device& d) { return d.name == name; }) > 0;
}

std::optional<std::string> Registry::save() const {
  if (!file_) return std::nullopt;
  json list = json::array();
  for (const Device& device : devices_) {
    list.push_back({{"name", device.name},
                    {"token", device.token_digest},
                    {"screen", to_json(device.screen)},
                    {"plate", device.plate},
                    {"locked", device.locked}});
  }
  const std::string text = json{{"devices", list}}.dump(1) + "\n";
  GError* error = nullptr;
  // Written beside the file and renamed over it: a crash leaves the old file or the new one.
  if (!g_file_set_contents_full(file_->c_str(), text.data(), static_cast<gssize>(text.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                &error)) {
    std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return reason;
  }
  return std::nullopt;
}

}  // namespace quillora::devices
