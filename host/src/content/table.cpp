#include "content/table.hpp"

#include <brotli/decode.h>

namespace quillora::content {

const TableEntry* find_entry(const Table& table, std::string_view key) {
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  const std::uint64_t hash = table_hash(key, table.seed);
  const std::uint32_t displacement = table.displacements[table_bucket(hash, table.displacements.size())];
  const TableEntry& entry = table.slots[table_slot(hash, displacement, table.slots.size())];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> lookup(const Table& table, std::string_view key) {
  const TableEntry* entry = find_entry(table, key);
  if (entry == nullptr) return std::nullopt;
  // One spare byte: a stream that decodes to more than the recorded size overflows into it
  // (or fails), so a size mismatch is caught either way.
  std::string out(entry->size + 1, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(entry->compressed.size(),
                                              reinterpret_cast<const std::uint8_t*>(entry->compressed.data()),
                                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) return std::nullopt;
  out.resize(decoded);
  return out;
}

}  // namespace quillora::content
