#include "control/osc_address.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "control/osc_pattern.hpp"

namespace quillora::control {
namespace {

constexpr std::string_view kRoot = "/quillora/";

bool name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

}  // namespace

bool valid_station_name(std::string_view name) {
  return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), name_character);
}

std::string default_station_name(std::string_view host_name, int monitor) {
  const std::string number = std::to_string(monitor);
  std::string name(host_name.substr(0, host_name.find('.')).substr(0, 62 - number.size()));
  if (name.empty()) name = "quillora";
  std::replace_if(name.begin(), name.end(), [](char c) { return !name_character(c); }, '-');
  name.push_back('-');
  name.append(number);
  return name;
}

std::optional<std::string_view> addressed_command(std::string_view address, std::string_view station_name) {
  if (!address.starts_with(kRoot)) return std::nullopt;
  address.remove_prefix(kRoot.size());
  const auto slash = address.find('/');
  if (slash == std::string_view::npos) return address.empty() ? std::nullopt : std::optional(address);
  const std::string_view pattern = address.substr(0, slash);
  const std::string_view command = address.substr(slash + 1);
  if (command.empty() || command.find('/') != std::string_view::npos) return std::nullopt;
  if (!osc_pattern_matches(pattern, station_name)) return std::nullopt;
  return command;
}

}  // namespace quillora::control
