#include "devices/device_message.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace quillora::devices {
namespace {

using nlohmann::json;

// What a device's page may ask of its window; the sheet's operations are the program's own.
constexpr std::array<std::string_view, 6> kDeviceOperations = {"reportState", "reportDrawn", "reportStill",
                                                               "isFullscreen", "setFullscreen", "reportField"};

std::optional<bool> flag(const json& object, const char* key) {
  const auto value = object.find(key);
  if (value == object.end() || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

DeviceMessage hello(const json& message) {
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string() || name->get_ref<const std::string&>().size() > kNameAskedMax) {
    return Malformed{"hello: \"name\" must be a string of at most 63 characters"};
  }
  const auto screen = message.find("screen");
  const auto read = screen == message.end() ? std::nullopt : read_screen(*screen);
  if (!read) return Malformed{"hello: \"screen\" is no screen"};
  const auto plate = message.find("plate");
  if (plate != message.end() && !plate->is_object()) return Malformed{"hello: \"plate\" must be an object"};
  const auto locked = flag(message, "locked");
  const auto fullscreen = flag(message, "fullscreen");
  const auto changed_away = flag(message, "changedAway");
  if (!locked || !fullscreen || !changed_away) return Malformed{"hello: \"locked\", \"fullscreen\" and \"changedAway\" must be booleans"};
  return Hello{name->get<std::string>(), *read,
               plate != message.end() ? std::optional(app::read_plate_change(*plate)) : std::nullopt, *locked, *fullscreen,
               *changed_away};
}

}  // namespace

DeviceMessage read_device_message(std::string_view text) {
  if (text.size() > kStillMessageMax) return Malformed{"message too large", true};
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return Malformed{"not a JSON object"};
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return Malformed{"\"type\" must be a string"};
  const std::string& kind = type->get_ref<const std::string&>();
  const auto operation = message.find("operation");
  // Only a still may be longer than an ordinary message.
  const bool still = kind == "invoke" && operation != message.end() && *operation == "reportStill";
  if (text.size() > kMessageMax && !still) return Malformed{"message too large", true};
  if (kind == "hello") return hello(message);
  if (kind == "screen") {
    const auto screen = message.find("screen");
    const auto read = screen == message.end() ? std::nullopt : read_screen(*screen);
    if (!read) return Malformed{"screen: \"screen\" is no screen"};
    return ScreenChanged{*read};
  }
  if (kind == "fullscreen") {
    const auto fullscreen = flag(message, "fullscreen");
    if (!fullscreen) return Malformed{"fullscreen: \"fullscreen\" must be a boolean"};
    return FullscreenChanged{*fullscreen};
  }
  if (kind != "invoke") return Malformed{"unknown message type"};
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) return Malformed{"invoke: \"id\" must be a whole number"};
  if (operation == message.end() || !operation->is_string()) return Malformed{"invoke: \"operation\" must be a string"};
  const auto args = message.find("args");
  if (args != message.end() && !args->is_object()) return Malformed{"invoke: \"args\" must be an object"};
  const std::string& name = operation->get_ref<const std::string&>();
  const std::uint64_t number = id->get<std::uint64_t>();
  if (std::find(kDeviceOperations.begin(), kDeviceOperations.end(), name) == kDeviceOperations.end()) {
    return Invoke{number, bridge::Reject{"window operation \"" + name + "\" not permitted"}};
  }
  auto decision = bridge::decide_operation(name, args == message.end() ? nullptr : &*args, bridge::kCurrentWindow, text.size());
  if (const auto* png = std::get_if<bridge::ReportStill>(&decision); png && png->png_base64 && png->png_base64->size() > kStillBase64Max) {
    return Invoke{number, bridge::Reject{"malformed request: \"args.png\" is too long"}};
  }
  return Invoke{number, std::move(decision)};
}

}  // namespace quillora::devices
