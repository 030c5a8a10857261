#pragma once

#include <compare>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stations found on the network (DNS-SD): what each publishes, how a found one is read,
// and how the control page (GET /plates), the HTTP server and --list-plates use the list.
namespace quillora::control {

// One service record as DNS-SD names it: a station seen on two networks has two, and each
// comes and goes on its own.
struct ServiceRecord {
  int interface = -1;
  int protocol = -1;
  std::string name;
  friend auto operator<=>(const ServiceRecord&, const ServiceRecord&) = default;
};

struct FoundStation {
  std::string name;
  std::string address;  // a literal, IPv6 without brackets
  unsigned osc_port = 0;
  unsigned http_port = 0;
  bool own = false;  // this station itself, seen on the network
  // The network interface and protocol of the record it was read from, which has its name.
  int interface = -1;
  int protocol = -1;
  std::string via = {};  // a joined device's hub; empty for a station
  ServiceRecord record() const { return {interface, protocol, name}; }
  friend bool operator==(const FoundStation&, const FoundStation&) = default;
};

// The service types a station publishes under its name: OSC controllers look for the first
// two (the second when OSC over TCP is on), browsers and the other stations for the last. Each
// carries the TXT records of service_txt, so any one tells the UDP and HTTP ports.
inline constexpr std::string_view kOscServiceType = "_osc._udp";
inline constexpr std::string_view kOscTcpServiceType = "_osc._tcp";
inline constexpr std::string_view kHttpServiceType = "_http._tcp";

// {"app=quillora", "osc=<port>", "http=<port>", "path=/"}
std::vector<std::string> service_txt(unsigned osc_port, unsigned http_port);

// {"app=quillora", "via=<hub>", "osc=<port>", "http=<port>", "path=/plates/<device>"}: a joined
// device, published by its hub under the device's name with the hub's ports.
std::vector<std::string> device_txt(std::string_view hub, unsigned osc_port, unsigned http_port, std::string_view device);

// A station from a resolved HTTP service (a device when its TXT names the hub it is "via"): nothing unless its TXT says it is one of ours and its
// name is a valid station name and its address a literal (both come from the network); a
// missing or bad OSC port reads as 0.
std::optional<FoundStation> read_found(std::string_view name, std::string_view address, unsigned http_port,
                                     const std::vector<std::string>& txt, bool own);

// At most this many service records are followed at once (stations found, and records being
// resolved or waiting to be), at most kMaxResolving of them resolved at once; records heard
// of past that are left out until one of them goes.
inline constexpr std::size_t kMaxFoundStations = 64;
inline constexpr std::size_t kMaxResolving = 8;

// The list with this station added or, read from the same record, replaced; sorted by name.
// Whether that changed it.
bool add_found(std::vector<FoundStation>& found, FoundStation station);
// Whether that record's station was in the list (it is not any more); others of its name stay.
bool remove_found(std::vector<FoundStation>& found, const ServiceRecord& record);

// One line of --list-plates: "stage-left 192.168.1.20 osc 9000 http 9080", or for a joined
// device "phone-1 via stage-left".
std::string station_line(const FoundStation& station);
// The order --list-plates prints in: each station followed by its devices, then the devices
// whose hub was not found.
std::vector<FoundStation> listing_order(const std::vector<FoundStation>& found);

// {"self": name, "plates": [{"name", "address", "osc-port", "http-port", "self"}, ...]}
nlohmann::json stations_json(std::string_view self_name, const std::vector<FoundStation>& found);

// "http://address:port" of every other station, the form a browser gives its pages' Origin.
std::vector<std::string> station_origins(const std::vector<FoundStation>& found);

}  // namespace quillora::control
