#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillora::content {

// One stored file: its key ("/dir/name"), its brotli stream and the size it decompresses to.
struct TableEntry {
  std::string_view key;
  std::string_view compressed;
  std::size_t size = 0;
};

// A read-only minimal perfect-hash table (hash and displace). A key hashes once; the high
// bits pick a bucket, whose displacement moves the key to its own slot, so a lookup costs
// one hash and one key comparison. `slots` holds every entry exactly once.
struct Table {
  std::uint64_t seed = 0;
  std::span<const std::uint32_t> displacements;
  std::span<const TableEntry> slots;
};

// FNV-1a over the key, started from the seed, then a final mix so every bit counts.
constexpr std::uint64_t table_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

constexpr std::size_t table_bucket(std::uint64_t hash, std::size_t buckets) {
  return static_cast<std::size_t>((hash >> 32) % buckets);
}

constexpr std::size_t table_slot(std::uint64_t hash, std::uint32_t displacement, std::size_t slots) {
  std::uint64_t x = (hash & 0xffffffffULL) ^ (static_cast<std::uint64_t>(displacement) * 0x9e3779b97f4a7c15ULL);
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 29;
  return static_cast<std::size_t>(x % slots);
}

// The entry stored under exactly this key, if any (no decompression).
const TableEntry* find_entry(const Table& table, std::string_view key);

// The decompressed bytes of the entry under this key, in a buffer of the caller's own.
// Absent when there is no such key or the stored stream does not decompress to its size.
std::optional<std::string> lookup(const Table& table, std::string_view key);

}  // namespace quillora::content
