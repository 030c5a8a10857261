#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/core.hpp"
#include "net/named_core.hpp"

// What every OSC transport (UDP, its multicast group, TCP) does with a packet from an allowed
// sender: liblo decodes it, control/ reads it into one of the core's commands, and the core
// takes it. Answers go back by the transport that took the packet.
namespace quillora::net {

// What a packet asks of the transport itself.
enum class OscAnswer { none, state, subscribe, unsubscribe };

// What was taken, and for whom: the station itself, and the devices the address named.
struct OscTaken {
  OscAnswer answer = OscAnswer::none;
  bool station = false;
  std::vector<NamedCore> devices;
};

// Reads one packet for the station `station_name` and its devices online; a command goes to
// the core of each plate the address names ("/quillora/<command>": all of them), a refusal
// to `refuse` in one line (not yet made safe to print). Packets for other stations are
// ignored.
OscTaken take_osc_packet(app::Core& core, std::string_view station_name, const std::vector<NamedCore>& devices,
                         std::span<const std::uint8_t> packet, const std::function<void(std::string_view)>& refuse);

// The station's state as OSC packets, one per value: "/quillora/<name>/<value's name>" with
// the value as its one argument.
std::vector<std::vector<std::uint8_t>> state_packets(const app::State& state, std::string_view station_name);

}  // namespace quillora::net
