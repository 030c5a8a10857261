#pragma once

#include <compare>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plates found on the network (DNS-SD): what each publishes, how a found one is read,
// and how the control page (GET /plates), the HTTP server and --list-plates use the list.
namespace quillora::control {

// One service record as DNS-SD names it: a plate seen on two networks has two, and each
// comes and goes on its own.
struct ServiceRecord {
  int interface = -1;
  int protocol = -1;
  std::string name;
  friend auto operator<=>(const ServiceRecord&, const ServiceRecord&) = default;
};

struct FoundPlate {
  std::string name;
  std::string address;  // a literal, IPv6 without brackets
  unsigned osc_port = 0;
  unsigned http_port = 0;
  bool own = false;  // this plate itself, seen on the network
  // The network interface and protocol of the record it was read from, which has its name.
  int interface = -1;
  int protocol = -1;
  ServiceRecord record() const { return {interface, protocol, name}; }
  friend bool operator==(const FoundPlate&, const FoundPlate&) = default;
};

// The service types a plate publishes under its name: OSC controllers look for the first
// two (the second when OSC over TCP is on), browsers and the other plates for the last. Each
// carries the TXT records of service_txt, so any one tells the UDP and HTTP ports.
inline constexpr std::string_view kOscServiceType = "_osc._udp";
inline constexpr std::string_view kOscTcpServiceType = "_osc._tcp";
inline constexpr std::string_view kHttpServiceType = "_http._tcp";

// {"app=quillora", "osc=<port>", "http=<port>", "path=/"}
std::vector<std::string> service_txt(unsigned osc_port, unsigned http_port);

// A plate from a resolved HTTP service: nothing unless its TXT says it is one of ours and
// its name is a valid plate name and its address a literal (both come from the network); a missing or bad OSC port
// reads as 0.
std::optional<FoundPlate> read_found(std::string_view name, std::string_view address, unsigned http_port,
                                     const std::vector<std::string>& txt, bool own);

// At most this many service records are followed at once (plates found, and records being
// resolved or waiting to be), at most kMaxResolving of them resolved at once; records heard
// of past that are left out until one of them goes.
inline constexpr std::size_t kMaxFoundPlates = 64;
inline constexpr std::size_t kMaxResolving = 8;

// The list with this plate added or, read from the same record, replaced; sorted by name.
// Whether that changed it.
bool add_found(std::vector<FoundPlate>& found, FoundPlate plate);
// Whether the plate of that record was in the list (it is not any more); others of its name stay.
bool remove_found(std::vector<FoundPlate>& found, const ServiceRecord& record);

// One line of --list-plates: "stage-left 192.168.1.20 osc 9000 http 9080".
std::string plate_line(const FoundPlate& plate);

// {"self": name, "plates": [{"name", "address", "osc-port", "http-port", "self"}, ...]}
nlohmann::json plates_json(std::string_view self_name, const std::vector<FoundPlate>& found);

// "http://address:port" of every other plate, the form a browser gives its pages' Origin.
std::vector<std::string> peer_origins(const std::vector<FoundPlate>& found);

}  // namespace quillora::control
