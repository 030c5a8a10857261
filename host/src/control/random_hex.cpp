#include "control/random_hex.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "control/signing.hpp"

namespace quillora::control {

// Reads all of the bytes from getrandom, falling back to /dev/urandom on kernels without it.
bool random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (done == bytes.size()) return true;
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> urandom(std::fopen("/dev/urandom", "rb"), &std::fclose);
  return urandom != nullptr && std::fread(bytes.data(), 1, bytes.size(), urandom.get()) == bytes.size();
}

std::optional<std::string> random_hex() {
  Digest bytes{};
  if (!random_bytes(bytes)) return std::nullopt;
  return hex(bytes);
}

}  // namespace quillora::control
