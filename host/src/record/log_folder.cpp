#include "record/log_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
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
// Litter younger than this may be another program's still whose line is on its way.
constexpr std::time_t kLitterAge = 60;
// Longer than any "still" key with its name, so a pass reading on from where the last one
// stopped finds a name that the file's end cut in two then.
constexpr std::size_t kNameReach = 256;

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

// A line names its still as "still":"<digest>.png" (the writer's JSON, or the same with spaces
// around the colon): found without parsing the lines, so that a line cut short or written by
// another program still keeps the still it names.
void find_still_names(std::string_view text, std::set<std::string>& into) {
  constexpr std::string_view kKey = "\"still\"";
  const std::size_t name_length = kDigestLength + kStillExtension.size();
  const auto skip_spaces = [&](std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
  };
  for (std::size_t key = text.find(kKey); key != std::string_view::npos; key = text.find(kKey, key + 1)) {
    std::size_t at = skip_spaces(key + kKey.size());
    if (at >= text.size() || text[at] != ':') continue;
    at = skip_spaces(at + 1);
    if (at >= text.size() || text[at] != '"' || text.size() - at - 1 <= name_length) continue;
    const std::string_view name = text.substr(at + 1, name_length);
    if (is_still_name(name) && text[at + 1 + name_length] == '"') into.emplace(name);
  }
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

bool is_part_file_name(std::string_view name) {
  // "<still>.XXXXXX.part", and "<still>.part" as earlier versions named them.
  if (!name.ends_with(kPartExtension)) return false;
  name.remove_suffix(kPartExtension.size());
  if (name.size() == kDigestLength + kStillExtension.size() + kPartUnique.size()) {
    const std::string_view unique = name.substr(name.size() - kPartUnique.size());
    if (unique[0] != '.' || !std::all_of(unique.begin() + 1, unique.end(), [](char c) { return g_ascii_isalnum(c); })) {
      return false;
    }
    name.remove_suffix(kPartUnique.size());
  }
  return is_still_name(name);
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
    if (S_ISREG(there.st_mode)) return std::nullopt;
    return refused("cannot use", path, EEXIST);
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

bool LogFolder::read_names(const std::string& day_file) {
  const fs::path path = folder_ / day_file;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat found {};
  if (file.get() < 0 || ::fstat(file.get(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  Named& named = named_[day_file];
  // Lines are only ever added to a day file: another file under its name, or a shorter one,
  // is read from its start.
  if (named.device != found.st_dev || named.inode != found.st_ino || found.st_size < named.read) {
    named = Named{.device = found.st_dev, .inode = found.st_ino, .read = 0, .stills = {}};
  }
  off_t at = std::max<off_t>(0, named.read - static_cast<off_t>(kNameReach));
  std::vector<char> chunk(std::size_t{1} << 20);
  std::string text;
  for (;;) {
    const ssize_t got = ::pread(file.get(), chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    at += got;
    text.append(chunk.data(), static_cast<std::size_t>(got));
    find_still_names(text, named.stills);
    text.erase(0, text.size() - std::min(text.size(), kNameReach));
  }
  named.read = at;
  return true;
}

void LogFolder::prune(std::string_view today) {
  struct Owned {
    std::string name;
    std::uintmax_t size = 0;
    std::time_t changed = 0;
  };
  std::vector<Owned> days;
  std::map<std::string, Owned> stills;
  std::vector<Owned> parts;
  std::uintmax_t total = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    const bool day = is_day_file_name(name);
    const bool still = is_still_name(name);
    struct stat found {};
    // The log's names only, and plain files only: anything else is the user's, left alone and
    // not counted.
    if (!(day || still || is_part_file_name(name)) || ::lstat(it->path().c_str(), &found) != 0 ||
        !S_ISREG(found.st_mode)) {
      continue;
    }
    Owned owned{std::move(name), static_cast<std::uintmax_t>(found.st_size), found.st_mtime};
    total += owned.size;
    if (day) {
      days.push_back(std::move(owned));
    } else if (still) {
      stills.emplace(owned.name, std::move(owned));
    } else {
      parts.push_back(std::move(owned));
    }
  }
  // Half a listing would make named stills look unnamed.
  if (error) return;
  std::sort(days.begin(), days.end(), [](const Owned& a, const Owned& b) { return a.name < b.name; });

  // How many kept days name each still; a day that cannot be read may name any of them.
  std::erase_if(named_, [&](const auto& known) {
    return std::none_of(days.begin(), days.end(), [&](const Owned& day) { return day.name == known.first; });
  });
  bool all_read = true;
  std::map<std::string, int> naming;
  for (const Owned& day : days) {
    all_read = read_names(day.name) && all_read;
    for (const std::string& still : named_[day.name].stills) ++naming[still];
  }
  const auto remove = [&](const Owned& file) {
    if (!fs::remove(folder_ / file.name, error)) return false;
    total -= std::min(total, file.size);
    return true;
  };

  // The log's litter first: part files of interrupted saves, and stills no kept line names.
  const std::time_t settled = std::time(nullptr) - kLitterAge;
  if (all_read) {
    for (const Owned& part : parts) {
      if (part.changed < settled) remove(part);
    }
    for (const auto& [name, still] : stills) {
      if (!naming.contains(name) && still.changed < settled) remove(still);
    }
  }
  // Then whole days, oldest first, each with the stills no kept day names any more.
  const std::string today_file = std::string(today) + std::string(kLogExtension);
  std::size_t kept = days.size();
  for (const Owned& day : days) {
    const bool too_many = kept > static_cast<std::size_t>(std::max(bounds_.days, 1));
    if ((!too_many && total <= bounds_.bytes) || day.name >= today_file) break;
    if (!remove(day)) break;
    --kept;
    const std::set<std::string> named = std::move(named_[day.name].stills);
    named_.erase(day.name);
    if (!all_read) continue;
    for (const std::string& name : named) {
      const auto still = stills.find(name);
      if (--naming[name] == 0 && still != stills.end()) remove(still->second);
    }
  }
}

}  // namespace quillora::record
