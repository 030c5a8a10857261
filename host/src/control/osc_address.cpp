#include "control/osc_address.hpp"

#include <lo/lo.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace quillora::control {
namespace {

constexpr std::string_view kRoot = "/quillora/";

// The matcher backtracks on each '*'; a name is at most 63 characters, and these bounds keep
// a hostile pattern's work small.
constexpr std::size_t kMaxPattern = 256;
constexpr std::size_t kMaxStars = 4;

bool name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

}  // namespace

bool valid_plate_name(std::string_view name) {
  return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), name_character);
}

std::string default_plate_name(std::string_view host_name, int monitor) {
  const std::string number = std::to_string(monitor);
  std::string name(host_name.substr(0, host_name.find('.')).substr(0, 62 - number.size()));
  if (name.empty()) name = "quillora";
  std::replace_if(name.begin(), name.end(), [](char c) { return !name_character(c); }, '-');
  name.push_back('-');
  name.append(number);
  return name;
}

std::optional<std::string_view> addressed_command(std::string_view address, std::string_view plate_name) {
  if (!address.starts_with(kRoot)) return std::nullopt;
  address.remove_prefix(kRoot.size());
  const auto slash = address.find('/');
  if (slash == std::string_view::npos) return address.empty() ? std::nullopt : std::optional(address);
  const std::string_view pattern = address.substr(0, slash);
  const std::string_view command = address.substr(slash + 1);
  if (command.empty() || command.find('/') != std::string_view::npos) return std::nullopt;
  if (pattern.size() > kMaxPattern || static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '*')) > kMaxStars ||
      pattern.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string name(plate_name);
  const std::string wanted(pattern);
  if (!lo_pattern_match(name.c_str(), wanted.c_str())) return std::nullopt;
  return command;
}

}  // namespace quillora::control
