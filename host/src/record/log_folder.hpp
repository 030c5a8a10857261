#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The folder of the shot log: one file of JSON lines per day ("2026-12-17.jsonl") and the
// stills the lines name ("<64 hex digits>.png"), kept within a number of days and of bytes.
// Nothing in the folder is opened through a symbolic link. No GTK, no threads: the writer
// calls it from its own thread.
namespace quillora::record {

// Days of log kept, and bytes of log and stills together; the oldest days go first.
struct Bounds {
  int days = 90;
  std::uintmax_t bytes = std::uintmax_t{512} * 1024 * 1024;
};

// What writes to a file: ::write, or a test's stand-in for a full disk.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// The names the log writes: "YYYY-MM-DD.jsonl" and "<64 lower-case hex digits>.png".
bool is_day_file_name(std::string_view name);
bool is_still_name(std::string_view name);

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

  // Removes the oldest days (and the stills only they name) beyond the bounds; never today's.
  void prune(std::string_view today);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::optional<std::string> write_all(int fd, std::string_view text);

  std::filesystem::path folder_;
  Bounds bounds_;
  WriteCall write_;
};

}  // namespace quillora::record
