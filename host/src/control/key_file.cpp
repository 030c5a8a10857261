#include "control/key_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "app/in_quotes.hpp"
#include "control/random_hex.hpp"

namespace quillora::control {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kKeyDigits = 2 * kKeyBytes;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

KeyError failed(const std::filesystem::path& path, std::string_view what) {
  return KeyError{"control key file " + app::in_quotes(path.string()) + ": " + std::string(what)};
}

std::variant<std::string, KeyError> create_key(const std::filesystem::path& path) {
  const auto random = random_hex();
  if (!random) return failed(path, "no random numbers");
  const std::string& key = *random;
  std::error_code ignored;  // a missing folder shows as the open() error below
  std::filesystem::create_directories(path.parent_path(), ignored);
  const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return failed(path, std::strerror(errno));
  const std::string line = key + "\n";
  if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd.get()) != 0) {
    return failed(path, "cannot be written");
  }
  return key;
}

}  // namespace

std::variant<std::string, KeyError> load_key(const std::filesystem::path& path, bool create) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT && create) return create_key(path);
    return failed(path, std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return failed(path, "not a regular file");
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return failed(path, "others may read or write it (chmod 600)");
  std::array<char, kKeyDigits + 2> text{};
  const ssize_t got = ::read(fd.get(), text.data(), text.size());
  std::size_t length = got < 0 ? 0 : static_cast<std::size_t>(got);
  if (length == kKeyDigits + 1 && text[kKeyDigits] == '\n') length = kKeyDigits;
  const std::string key(text.data(), length);
  if (key.size() != kKeyDigits || !std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return failed(path, "does not hold a key of 64 lower-case hex digits");
  }
  return key;
}

}  // namespace quillora::control
