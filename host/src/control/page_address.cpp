#include "control/page_address.hpp"

#include <arpa/inet.h>
#include <qrencode.h>

#include <memory>

namespace quillora::control {
namespace {

bool reachable_from_elsewhere(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  const std::uint32_t host_order = ntohl(parsed.s_addr);
  const bool loopback = (host_order >> 24) == 127;
  const bool link_local = (host_order >> 16) == 0xA9FE;  // 169.254/16
  return !loopback && !link_local && host_order != 0;
}

}  // namespace

std::string page_address(const std::vector<std::string>& addresses, unsigned port) {
  std::string where = "127.0.0.1";
  for (const std::string& address : addresses) {
    if (reachable_from_elsewhere(address)) {
      where = address;
      break;
    }
  }
  return "http://" + where + ":" + std::to_string(port) + "/";
}

std::vector<std::string> qr_rows(std::string_view text) {
  const std::string owned(text);
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(owned.c_str(), 0, QR_ECLEVEL_M),
                                                              &QRcode_free);
  std::vector<std::string> rows;
  if (!code) return rows;
  const auto width = static_cast<std::size_t>(code->width);
  for (std::size_t y = 0; y < width; ++y) {
    std::string row(width, '0');
    // The lowest bit of each module is dark or light; the others say what the module is for.
    for (std::size_t x = 0; x < width; ++x) {
      if ((code->data[y * width + x] & 1) != 0) row[x] = '1';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quillora::control
