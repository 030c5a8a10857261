// Lookup plus decompression of every entry of the embedded table, and the request handler
// for the start page and for a miss that falls back to it.
#include <benchmark/benchmark.h>

#include <string>

#include "content/embedded_table.hpp"
#include "content/origin.hpp"
#include "content/request_handler.hpp"

using namespace quillora::content;

namespace {

void lookup_entry(benchmark::State& state, const TableEntry* entry) {
  for (auto _ : state) {
    auto bytes = lookup(embedded_table(), entry->key);
    if (!bytes) {
      // SkipWithError does not leave the loop by itself, so the break below is needed to end this
      // entry's run.
      state.SkipWithError("entry does not decompress");
      break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  // Throughput counts the bytes after decompression: 10 iterations over an entry of size 2000
  // report 20000 bytes, however few are stored.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry->size));
  state.counters["stored"] = static_cast<double>(entry->compressed.size());
  state.counters["served"] = static_cast<double>(entry->size);
}

void handle(benchmark::State& state, const std::string& address) {
  for (auto _ : state) {
    auto response = handle_request(address);
    benchmark::DoNotOptimize(response);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration only stores the pointer and the runs come later, so each entry is taken by
  // reference: the address of a loop copy would dangle by then.
  for (const TableEntry& entry : embedded_table().slots) {
    benchmark::RegisterBenchmark(("lookup " + std::string(entry.key)).c_str(), lookup_entry, &entry)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("handler /", handle, std::string(kOrigin) + "/")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("handler /settings (fallback)", handle, std::string(kOrigin) + "/settings")
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so whatever is left is a mistake and ends the
  // program before measuring.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
