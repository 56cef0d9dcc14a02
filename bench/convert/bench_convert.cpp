// Writing the result of 100k layers with metadata as JSON, next to a plain
// copy of the same number of bytes (the limit) and the conversion from the
// received messages; texts with nothing to escape written as JSON strings,
// next to the same texts appended as they are.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/responses.hpp"

namespace {

using namespace zud;
using PV = proto::MetadataValue;

constexpr int kLayers = 100'000;

proto::Layer make_layer(int i) {
  proto::Layer l;
  l.borehole_id = "BH-" + std::to_string(i / 40);
  l.layer_id = "LAYER-" + std::to_string(i);
  l.depth_from = i * 0.25;
  l.depth_to = i * 0.25 + 0.125;
  if (i % 2 == 0) l.vertical_depth_from = i * 0.2;
  if (i % 2 == 0) l.vertical_depth_to = i * 0.2 + 0.1;
  l.stratigraphy = proto::Stratigraphy{.key = "quaternary.holocene", .color = "#a0b0c0"};
  l.rendered_lithology = {"Sand, gravelly", "Silt"};
  l.main_lithology_components = {"sand", "silt"};
  l.metadata.push_back({"sample", PV{PV::Value(std::in_place_index<PV::kInteger>, std::int64_t{i})}, {0, 1}});
  l.metadata.push_back({"remark \"dry\"", PV{PV::Value(std::in_place_index<PV::kLiteralString>,
                                                       std::string("core recovered, slightly weathered"))},
                        {2}});
  l.metadata.push_back(
      {"logged", PV{PV::Value(std::in_place_index<PV::kTimestamp>, proto::Timestamp{1'600'000'000 + i, 250'000'000})},
       {0}});
  l.lithology.push_back({1, "sand", {{"fraction", PV{PV::Value(std::in_place_index<PV::kFloat>, 0.61)}, {0}}}});
  l.lithology.push_back({2, "silt", {}});
  return l;
}

std::vector<proto::Layer> make_layers() {
  std::vector<proto::Layer> layers;
  layers.reserve(kLayers);
  for (int i = 0; i < kLayers; ++i) layers.push_back(make_layer(i));
  return layers;
}

const std::vector<client::LayerRecord>& records() {
  static const std::vector<client::LayerRecord> converted = [] {
    std::vector<client::LayerRecord> out;
    out.reserve(kLayers);
    for (auto& l : make_layers()) out.push_back(std::get<client::LayerRecord>(client::convert_layer(std::move(l))));
    return out;
  }();
  return converted;
}

std::size_t result_size() {
  static const std::size_t size = [] {
    json::Buffer buffer;
    json::Writer w(buffer);
    w.begin_object();
    api::write_layers_json(w, records());
    w.end_object();
    return buffer.size();
  }();
  return size;
}

void write_result(json::Buffer& buffer, const std::vector<client::LayerRecord>& layers) {
  buffer.clear();
  json::Writer w(buffer);
  w.begin_object();
  api::write_layers_json(w, layers);
  w.end_object();
}

// Argument 0: a fresh buffer per result, as an operation writes it (page
// faults included); 1: one warm buffer, written once before timing and
// reused, the pure writing cost.
void BM_WriteLayersJson(benchmark::State& state) {
  const auto& layers = records();
  json::Buffer warm;
  if (state.range(0) == 1) write_result(warm, layers);
  for (auto _ : state) {
    json::Buffer fresh;
    json::Buffer& buffer = state.range(0) == 0 ? fresh : warm;
    write_result(buffer, layers);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * result_size()));
  state.counters["result_bytes"] = static_cast<double>(result_size());
}
BENCHMARK(BM_WriteLayersJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same number of bytes appended as one plain copy: the limit.
void BM_CopySameBytes(benchmark::State& state) {
  const std::string source(result_size(), 'x');
  json::Buffer warm;
  if (state.range(0) == 1) warm.append(source);
  for (auto _ : state) {
    json::Buffer fresh;
    json::Buffer& buffer = state.range(0) == 0 ? fresh : warm;
    buffer.clear();
    buffer.append(source);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopySameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Texts of the given length with nothing to escape, 4 MiB of them.
std::vector<std::string> clean_texts(std::size_t length) {
  std::vector<std::string> texts;
  const std::string alphabet = "Sand, gravelly; silt with clay (weathered) 0123456789 ";
  for (std::size_t total = 0; total < (std::size_t{4} << 20); total += length) {
    std::string t(length, ' ');
    for (std::size_t i = 0; i < length; ++i) t[i] = alphabet[(i + texts.size()) % alphabet.size()];
    texts.push_back(std::move(t));
  }
  return texts;
}

// Texts written into one warm buffer: as JSON strings by the writer, or
// appended as they are.
template <bool kAsJson>
void BM_CleanTexts(benchmark::State& state) {
  const auto texts = clean_texts(static_cast<std::size_t>(state.range(0)));
  json::Buffer buffer;
  auto write = [&] {
    buffer.clear();
    if constexpr (kAsJson) {
      json::Writer w(buffer);
      w.begin_array();
      for (const auto& t : texts) w.string(t);
      w.end_array();
    } else {
      for (const auto& t : texts) buffer.append(t);
    }
  };
  write();
  for (auto _ : state) {
    write();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.size() * texts[0].size()));
}
BENCHMARK(BM_CleanTexts<true>)->Name("BM_WriteCleanTexts")->Arg(16)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CleanTexts<false>)->Name("BM_AppendCleanTexts")->Arg(16)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_ConvertLayers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto layers = make_layers();
    state.ResumeTiming();
    std::vector<client::LayerRecord> out;
    out.reserve(layers.size());
    for (auto& l : layers) out.push_back(std::get<client::LayerRecord>(client::convert_layer(std::move(l))));
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    out.clear();  // freeing is not part of the conversion
    layers.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(BM_ConvertLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
