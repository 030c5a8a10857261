#include "record/log_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quillora::record {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogExtension = ".jsonl";
constexpr std::string_view kStillExtension = ".png";
constexpr std::string_view kPartExtension = ".part";
constexpr std::size_t kDigestLength = 64;
// GLib's g_mkstemp_full puts six letters or digits in place of these.
constexpr std::string_view kPartUnique = ".XXXXXX";

std::string failed(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Why `path` could not be used: a link or another kind of file planted under the log's name
// is said as such, anything else by its error.
std::string refused(std::string_view what, const fs::path& path, int error) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) == 0) {
    if (S_ISLNK(found.st_mode)) return path.string() + " is a symbolic link, which the shot log does not follow";
    if (!S_ISREG(found.st_mode)) return path.string() + " is not a plain file";
  }
  return failed(what, path, error);
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool is_day_file_name(std::string_view name) {
  // "YYYY-MM-DD.jsonl": the names sort as the days do.
  return name.size() == 10 + kLogExtension.size() && name.ends_with(kLogExtension) && digits(name.substr(0, 4)) &&
         name[4] == '-' && digits(name.substr(5, 2)) && name[7] == '-' && digits(name.substr(8, 2));
}

bool is_still_name(std::string_view name) {
  return name.size() == kDigestLength + kStillExtension.size() && name.ends_with(kStillExtension) &&
         lower_hex(name.substr(0, kDigestLength));
}

LogFolder::LogFolder(fs::path folder, Bounds bounds, WriteCall write_call)
    : folder_(std::move(folder)), bounds_(bounds), write_(write_call != nullptr ? write_call : &::write) {}

std::optional<std::string> LogFolder::write_all(int fd, std::string_view text) {
  const ssize_t written = write_(fd, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return std::nullopt;
  return std::string(written < 0 ? std::strerror(errno) : std::strerror(ENOSPC));
}

std::optional<std::string> LogFolder::append(std::string_view day, std::string_view line) {
  const std::string name = std::string(day) + std::string(kLogExtension);
  if (!is_day_file_name(name)) return "no day: " + std::string(day);
  std::error_code ignored;
  fs::create_directories(folder_, ignored);
  const fs::path path = folder_ / name;
  // Never through a link planted under the day's name, and never waiting on a pipe there.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (file.get() < 0) return refused("cannot open", path, errno);
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return failed("cannot read the size of", path, errno);
  if (!S_ISREG(before.st_mode)) return path.string() + " is not a plain file";
  if (auto error = write_all(file.get(), line)) {
    // A line cut short (the disk filled up mid-write) must not stay: the file is cut back to
    // where the line began.
    if (::ftruncate(file.get(), before.st_size) != 0) return failed("cannot cut back", path, errno);
    return "cannot write to " + path.string() + ": " + *error;
  }
  return std::nullopt;
}

std::optional<std::string> LogFolder::save_once(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (!is_still_name(name)) return "no still: " + std::string(name);
  std::error_code error;
  fs::create_directories(folder_, error);
  const fs::path path = folder_ / std::string(name);
  struct stat there {};
  if (::lstat(path.c_str(), &there) == 0) {
    if (!S_ISREG(there.st_mode)) return refused("cannot use", path, EEXIST);
    // Shown again: its time says the newest day that needs it (see prune).
    fs::last_write_time(path, fs::file_time_type::clock::now(), error);
    return std::nullopt;
  }
  if (errno != ENOENT) return failed("cannot look for", path, errno);
  // A part file of its own, made exclusively: nothing planted in the folder is opened, and two
  // programs saving the same still never write into one file.
  std::string partial = path.string() + std::string(kPartUnique) + std::string(kPartExtension);
  {
    Descriptor file(g_mkstemp_full(partial.data(), O_WRONLY | O_CLOEXEC, 0644));
    if (file.get() < 0) return failed("cannot make", partial, errno);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failure = write_all(file.get(), text)) {
      ::unlink(partial.c_str());
      return "cannot write " + partial + ": " + *failure;
    }
  }
  // A rename replaces a link that appeared meanwhile rather than following it.
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(partial.c_str());
    return failed("cannot rename to", path, code);
  }
  return std::nullopt;
}

void LogFolder::prune(std::string_view today) {
  std::error_code error;
  std::vector<fs::path> days;
  std::vector<fs::path> stills;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    if (entry.is_regular_file() && is_day_file_name(entry.path().filename().string())) {
      days.push_back(entry.path());
    } else if (entry.is_regular_file() && entry.path().extension() == kStillExtension) {
      stills.push_back(entry.path());
    } else {
      continue;
    }
    total += entry.file_size(error);
  }
  std::sort(days.begin(), days.end());
  const std::string today_name = std::string(today) + std::string(kLogExtension);
  std::optional<fs::file_time_type> newest_removed;
  std::size_t kept = days.size();
  for (const fs::path& day : days) {
    const bool too_many = kept > static_cast<std::size_t>(std::max(bounds_.days, 1));
    if ((!too_many && total <= bounds_.bytes) || day.filename() == today_name) break;
    const auto size = fs::file_size(day, error);
    const auto time = fs::last_write_time(day, error);
    if (!fs::remove(day, error)) break;
    total -= std::min(total, size);
    --kept;
    newest_removed = newest_removed ? std::max(*newest_removed, time) : time;
  }
  if (!newest_removed) return;
  // A still not shown again since the newest removed day was written is named by removed
  // days only.
  for (const fs::path& still : stills) {
    if (fs::last_write_time(still, error) <= *newest_removed) fs::remove(still, error);
  }
}

}  // namespace quillora::record
