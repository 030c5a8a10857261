#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

// The folder of the shot log: one file of JSON lines per day ("2026-12-17.jsonl") and the
// stills the lines name ("<64 hex digits>.png"), kept within a number of days and of bytes.
// The folder may be one the user also keeps other files in: only those names are the log's,
// and nothing in the folder is opened through a symbolic link. No GTK, no threads: the
// writer calls it from its own thread.
namespace quillora::record {

// Days of log kept, and bytes of log and stills together, today's included; the oldest days
// go first.
struct Bounds {
  int days = 90;
  std::uintmax_t bytes = std::uintmax_t{512} * 1024 * 1024;
};

// What writes to a file: ::write, or a test's stand-in for a full disk.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// The names the log writes: "YYYY-MM-DD.jsonl", "<64 lower-case hex digits>.png", and the
// part files a still is written into before it takes its name.
bool is_day_file_name(std::string_view name);
bool is_still_name(std::string_view name);
bool is_part_file_name(std::string_view name);

class LogFolder {
 public:
  explicit LogFolder(std::filesystem::path folder, Bounds bounds = {}, WriteCall write_call = nullptr);

  // Appends `line` (a whole line, newline included) to the day's file in one write on a file
  // opened for appending, so that a killed program leaves whole lines only. A short write is
  // cut back off the file. The reason on failure.
  std::optional<std::string> append(std::string_view day, std::string_view line);

  // Saves `bytes` as `name` (a still's) unless a file of that name is there already (the name
  // is the content's digest); written into a part file of its own and renamed, so no half
  // file ever has the name.
  std::optional<std::string> save_once(std::string_view name, std::span<const std::uint8_t> bytes);

  // Removes the log's leftovers and the stills no day's line names, then the oldest days
  // beyond the bounds with the stills only they named; never today's day nor a later one.
  void prune(std::string_view today);

  const std::filesystem::path& folder() const { return folder_; }
  const Bounds& bounds() const { return bounds_; }

 private:
  // The stills one day file's lines name, and how far the file has been read for them.
  struct Named {
    dev_t device = 0;
    ino_t inode = 0;
    off_t read = 0;
    std::set<std::string> stills;
  };

  std::optional<std::string> write_all(int fd, std::string_view text);
  bool read_names(const std::string& day_file);

  std::filesystem::path folder_;
  Bounds bounds_;
  WriteCall write_;
  std::map<std::string, Named> named_;  // by day file name
};

}  // namespace quillora::record
