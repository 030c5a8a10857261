#pragma once

#include <utility>
#include <variant>

// Sockets the servers make themselves rather than through liblo or libsoup, so that they
// choose the address, see the errno of a failure and own the descriptor.
namespace quillora::net {

// A descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Where a server listens: on every address, or on this computer's loopback only.
enum class Reach { everywhere, this_computer };

// A socket of `type` (SOCK_STREAM or SOCK_DGRAM) for `family` (AF_INET or AF_INET6, which
// then takes IPv6 only) bound to `port` (0: any free one), non-blocking and kept from child
// processes (the web view's must not hold the port); a stream socket also listens. Or the
// errno of what failed.
std::variant<Descriptor, int> bound_socket(int family, int type, Reach reach, int port);

// The port a bound socket has, or 0.
int bound_port(int fd);

}  // namespace quillora::net
