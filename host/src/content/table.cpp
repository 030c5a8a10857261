#include "content/table.hpp"

#include <brotli/decode.h>

#include <memory>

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
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  // One spare byte, so a stream that decodes to more than the recorded size is caught.
  std::string out(entry->size + 1, '\0');
  std::size_t in_left = entry->compressed.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(entry->compressed.data());
  std::size_t out_left = out.size();
  auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &next_in, &out_left, &next_out, nullptr);
  // The stream must end exactly at the end of the stored bytes and give the recorded size.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0 || out.size() - out_left != entry->size) {
    return std::nullopt;
  }
  out.resize(entry->size);
  return out;
}

}  // namespace quillora::content
