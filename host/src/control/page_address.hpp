#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where a phone on the set opens this station's control page, and the QR code that takes it
// there: the sheet shows both (never the key, since the plate is filmed).
namespace quillora::control {

// "http://<address>:<port>/" on the first of `addresses` another machine can reach (IPv4,
// not loopback nor link-local: a phone cannot open an IPv6 link-local address by URL), else
// on 127.0.0.1, which opens it on this computer only. Never a name: a station answers to its
// address literals only, since anyone on the network may answer for a ".local" name.
std::string page_address(const std::vector<std::string>& addresses, unsigned port);

// The QR code of `text` (error correction M, so a screen filmed at an angle still reads), as
// rows of '1' (dark) and '0' (light) without the quiet zone; none when it cannot be made.
std::vector<std::string> qr_rows(std::string_view text);

}  // namespace quillora::control
