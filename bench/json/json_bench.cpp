// Writing a large result and reading typical params.
#include <benchmark/benchmark.h>

#include <string>

#include "zud/client/filter.hpp"
#include "zud/json/writer.hpp"

namespace {

// A result of many small records with texts and doubles, like a borehole list.
void BM_WriteRecords(benchmark::State& state) {
  // The record count comes from the argument, here 1000 or 100000.
  const auto n = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new buffer every iteration, so buffer growth is part of the measured cost.
    zud::json::Buffer b;
    zud::json::Writer w(b);
    w.begin_object();
    for (int i = 0; i < n; ++i) {
      w.key("borehole-" + std::to_string(i)).begin_object();
      // The tab inside the id has to be escaped by the writer, so the escaping path is exercised
      // for every record.
      w.key("id").string("BH\t0001").key("northing").number(5712345.125 + i).key("easting").number(0.1 * i);
      w.key("elevation").number(1e-7 * i).key("srs").string("EPSG:25832").key("total_length").number(100.0);
      w.end_object();
    }
    w.end_object();
    // Every iteration writes the same output, so the last size times the iteration count gives the
    // total bytes.
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_WriteRecords)->Arg(1000)->Arg(100000);

void BM_ReadFilter(benchmark::State& state) {
  const std::string text =
      R"({"type":"Or","filters":[{"type":"Length","value":100,"operator":">="},)"
      R"(["Layer","sand","lithography","contains","de"],{"type":3,"filters":[["Borehole","B1","equals","en"]]}]})";
  for (auto _ : state) {
    auto f = zud::client::read_filter_text(text);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadFilter);

}  // namespace
