#include "net/osc_packets.hpp"

#include <lo/lo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "control/osc_address.hpp"
#include "control/osc_request.hpp"
#include "control/state_update.hpp"

namespace quillora::net {
namespace {

using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)>;

}  // namespace

OscTaken take_osc_packet(app::Core& core, std::string_view station_name, const std::vector<NamedCore>& devices,
                         std::span<const std::uint8_t> packet, const std::function<void(std::string_view)>& refuse) {
  // Bundles carry time tags that liblo would hold back for later; controllers send messages.
  if (packet.size() >= 8 && std::memcmp(packet.data(), "#bundle", 8) == 0) {
    refuse("bundles are not taken");
    return {};
  }
  // liblo decodes in place.
  std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
  int result = 0;
  const Message message(lo_message_deserialise(bytes.data(), bytes.size(), &result), &lo_message_free);
  const char* path = message ? lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size())) : nullptr;
  if (!message || path == nullptr) {
    refuse("malformed OSC message");
    return {};
  }
  OscTaken taken;
  auto command = control::addressed_command(path, station_name);
  taken.station = command.has_value();
  for (const NamedCore& device : devices) {
    if (const auto named = control::addressed_command(path, device.name)) {
      command = named;
      taken.devices.push_back(device);
    }
  }
  if (!command) return {};  // for other stations
  const auto request = control::read_osc(*command, lo_message_get_types(message.get()), lo_message_get_argv(message.get()));
  if (const auto* refusal = std::get_if<control::OscRefusal>(&request)) {
    refuse(refusal->message);
    return {};
  }
  taken.answer = std::visit(
      [&](const auto& asked) {
        using Asked = std::decay_t<decltype(asked)>;
        if constexpr (std::is_same_v<Asked, app::Command>) {
          if (taken.station) {
            if (const auto refusal = core.submit(asked, app::Source::network)) refuse(refusal->message);
          }
          for (const NamedCore& device : taken.devices) {
            if (const auto refusal = device.core->submit(asked, app::Source::network)) refuse(device.name + ": " + refusal->message);
          }
          return OscAnswer::none;
        } else if constexpr (std::is_same_v<Asked, control::StateQuery>) {
          return OscAnswer::state;
        } else if constexpr (std::is_same_v<Asked, control::Subscribe>) {
          return OscAnswer::subscribe;
        } else {
          return OscAnswer::unsubscribe;
        }
      },
      std::get<control::OscRequest>(request));
  return taken;
}

std::vector<std::vector<std::uint8_t>> state_packets(const app::State& state, std::string_view station_name) {
  const std::string prefix = "/quillora/" + std::string(station_name) + "/";
  std::vector<std::vector<std::uint8_t>> packets;
  const nlohmann::json values = control::state_json(state);
  for (const auto& [name, value] : values.items()) {
    const Message message(lo_message_new(), &lo_message_free);
    if (value.is_string()) {
      lo_message_add_string(message.get(), value.get_ref<const std::string&>().c_str());
    } else if (value.is_boolean()) {
      lo_message_add_int32(message.get(), value.get<bool>() ? 1 : 0);
    } else if (value.is_number()) {
      lo_message_add_float(message.get(), value.get<float>());
    } else {
      lo_message_add_string(message.get(), "none");
    }
    const std::string path = prefix + name;
    std::size_t size = 0;
    void* bytes = lo_message_serialise(message.get(), path.c_str(), nullptr, &size);
    if (bytes == nullptr) continue;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    packets.emplace_back(begin, begin + size);
    std::free(bytes);
  }
  return packets;
}

}  // namespace quillora::net
