// Reads every file of a folder, compresses each with brotli at the highest quality and
// writes a C++ source holding them as a minimal perfect-hash table (see content/table.hpp).
//
//   quillora_make_content_table FOLDER OUTPUT.cpp FUNCTION
//
// FUNCTION names the accessor `const quillora::content::Table& quillora::content::FUNCTION()`.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/table.hpp"

namespace fs = std::filesystem;
using quillora::content::table_bucket;
using quillora::content::table_hash;
using quillora::content::table_slot;

namespace {

struct File {
  std::string key;
  std::string compressed;
  std::size_t size = 0;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

std::optional<std::string> compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// Hash and displace: buckets are placed largest first; each gets the smallest displacement
// that sends all its keys to free, distinct slots. Returns the displacement of each bucket
// and the file index of each slot, or nothing when this seed does not work out.
struct Layout {
  std::vector<std::uint32_t> displacements;
  std::vector<std::size_t> slot_file;
};

std::optional<Layout> place(const std::vector<File>& files, std::uint64_t seed) {
  const std::size_t n = files.size();
  const std::size_t bucket_count = n;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = table_hash(files[i].key, seed);
    buckets[table_bucket(hashes[i], bucket_count)].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Layout layout{std::vector<std::uint32_t>(bucket_count, 0), std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> slots;
  for (std::size_t b : order) {
    if (buckets[b].empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < (1U << 16) && !placed; ++d) {
      slots.clear();
      for (std::size_t i : buckets[b]) {
        const std::size_t s = table_slot(hashes[i], d, n);
        if (layout.slot_file[s] != n || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
        slots.push_back(s);
      }
      if (slots.size() != buckets[b].size()) continue;
      for (std::size_t k = 0; k < slots.size(); ++k) layout.slot_file[slots[k]] = buckets[b][k];
      layout.displacements[b] = d;
      placed = true;
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

// A C++ string literal for arbitrary bytes, split over lines. Octal escapes always take
// three digits so the next character can never extend them.
void write_literal(std::ostream& out, const std::string& bytes) {
  out << '"';
  std::size_t column = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out << c;
      column += 1;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", b);
      out << escaped;
      column += 4;
    }
  }
  out << '"';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: quillora_make_content_table FOLDER OUTPUT.cpp FUNCTION\n";
    return 2;
  }
  const fs::path folder = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];

  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    std::cerr << "quillora_make_content_table: " << folder.string()
              << " does not exist; build the interface first with `npm run build`\n";
    return 1;
  }

  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const auto data = read_file(it->path());
    if (!data) {
      std::cerr << "quillora_make_content_table: cannot read " << it->path().string() << "\n";
      return 1;
    }
    auto compressed = compress(*data);
    if (!compressed) {
      std::cerr << "quillora_make_content_table: cannot compress " << it->path().string() << "\n";
      return 1;
    }
    std::string key = "/";
    key += it->path().lexically_relative(folder).generic_string();
    files.push_back({std::move(key), std::move(*compressed), data->size()});
  }
  if (error) {
    std::cerr << "quillora_make_content_table: cannot list " << folder.string() << ": " << error.message() << "\n";
    return 1;
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::uint64_t seed = 0;
  std::optional<Layout> layout;
  while (!(layout = place(files, seed))) ++seed;

  std::ostringstream out;
  out << "// Generated by quillora_make_content_table from the files of " << folder.filename().string()
      << "; do not edit.\n"
      << "#include \"content/table.hpp\"\n\n"
      << "namespace quillora::content {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << ": " << files[i].size << " bytes, " << files[i].compressed.size()
        << " stored\nconstexpr char kData" << i << "[] =\n    ";
    write_literal(out, files[i].compressed);
    out << ";\n\n";
  }
  if (files.empty()) {
    out << "constexpr Table kTable{" << seed << "ULL, {}, {}};\n";
  } else {
    out << "constexpr TableEntry kSlots[] = {\n";
    for (std::size_t s = 0; s < files.size(); ++s) {
      const std::size_t i = layout->slot_file[s];
      out << "    {std::string_view(";
      write_literal(out, files[i].key);
      out << ", " << files[i].key.size() << "), std::string_view(kData" << i << ", sizeof kData" << i << " - 1), "
          << files[i].size << "},\n";
    }
    out << "};\n\nconstexpr std::uint32_t kDisplacements[] = {";
    for (std::size_t b = 0; b < layout->displacements.size(); ++b) out << (b ? ", " : "") << layout->displacements[b];
    out << "};\n\nconstexpr Table kTable{" << seed << "ULL, kDisplacements, kSlots};\n";
  }
  out << "\n}  // namespace\n\nconst Table& " << function << "() { return kTable; }\n\n}  // namespace quillora::content\n";

  // Written aside and renamed, so a failed run never leaves a half table that looks current.
  fs::path partial = output;
  partial += ".partial";
  std::ofstream file(partial, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file || (fs::rename(partial, output, error), error)) {
    std::cerr << "quillora_make_content_table: cannot write " << output.string() << "\n";
    return 1;
  }
  return 0;
}
