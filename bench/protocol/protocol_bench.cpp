// Decoding a ListBoreholesWithLayers stream: our decoder against libprotobuf's
// ParseFromString on the same bytes, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zud/proto/decode.hpp"
#include "zud_adevoded.pb.h"

namespace {

namespace pb = ::zud_adevoded;

// Total number of messages in the stream, borehole and layer messages together.
constexpr int kMessages = 100000;

// Adds n entries, each with one of 6 keys, one of 5 value kinds picked by rng() % 5, and one
// position from 0 to 2.
void add_metadata(std::mt19937& rng, google::protobuf::RepeatedPtrField<pb::Metadata>& list, int n) {
  static const char* keys[] = {"drilling_company", "drilling_method", "quality", "sample_date", "remark", "source"};
  for (int i = 0; i < n; ++i) {
    auto* m = list.Add();
    m->set_key(keys[rng() % 6]);
    auto* v = m->mutable_value();
    switch (rng() % 5) {
      case 0: v->set_integer(static_cast<std::int64_t>(rng() % 100000)); break;
      case 1: v->set_float_(static_cast<double>(rng() % 10000) / 7.0); break;
      case 2: v->set_literal_string("Core sample, partly weathered, grey to brown"); break;
      case 3: v->mutable_date()->set_seconds(1600000000 + static_cast<std::int64_t>(rng() % 100000000)); break;
      default: {
        auto* link = v->mutable_link();
        link->set_href("https://example.org/documents/" + std::to_string(rng() % 100000));
        link->mutable_label()->set_translatable_string("metadata.document");
      }
    }
    m->add_positions(static_cast<int>(rng() % 3));
  }
}

// One borehole followed by its layers, repeated.
const std::vector<std::string>& stream() {
  static const std::vector<std::string> messages = [] {
    std::vector<std::string> out;
    out.reserve(kMessages);
    // The fixed seed makes the stream identical from run to run, so timings compare the same
    // bytes.
    std::mt19937 rng(7);
    int borehole = 0;
    while (static_cast<int>(out.size()) < kMessages) {
      pb::BoreholeWithLayersChunk outer;
      auto* b = outer.mutable_borehole();
      const std::string id = "BH-" + std::to_string(100000 + borehole++);
      b->set_id(id);
      b->set_northing(5'300'000.0 + rng() % 100000);
      b->set_easting(600'000.0 + rng() % 100000);
      b->set_elevation(400.0 + rng() % 500 / 10.0);
      b->set_srs("EPSG:25832");
      b->set_total_length(static_cast<double>(rng() % 2000) / 10.0);
      out.push_back(outer.SerializeAsString());
      // Each borehole gets 4 to 11 layers. The inner loop also stops at kMessages, so the last
      // borehole may get fewer.
      const int layers = 4 + static_cast<int>(rng() % 8);
      double depth = 0;
      for (int l = 0; l < layers && static_cast<int>(out.size()) < kMessages; ++l) {
        pb::BoreholeWithLayersChunk inner;
        auto* layer = inner.mutable_layer();
        layer->set_borehole_id(id);
        layer->set_layer_id(id + "-" + std::to_string(l));
        layer->set_depth_from(depth);
        // Each layer is 0 to 4.99 deeper than the previous one, so depths only increase.
        depth += static_cast<double>(rng() % 500) / 100.0;
        layer->set_depth_to(depth);
        if (rng() % 2) layer->set_vertical_depth_from(depth * 0.98);
        layer->mutable_stratigraphy()->set_key("q.h.p");
        layer->mutable_stratigraphy()->set_color("#aabbcc");
        for (int k = 0; k < 2; ++k) {
          auto* lith = layer->add_lithology();
          lith->set_litho_rank(k + 1);
          lith->set_key(k ? "S" : "G");
          add_metadata(rng, *lith->mutable_metadata(), 1);
        }
        layer->add_rendered_lithology("G, s, u'");
        layer->add_main_lithology_components("G");
        add_metadata(rng, *layer->mutable_metadata(), 3);
        out.push_back(inner.SerializeAsString());
      }
    }
    return out;
  }();
  return messages;
}

void set_counters(benchmark::State& state) {
  std::size_t bytes = 0;
  // Total size of one pass over the stream. Every iteration decodes all kMessages messages.
  for (const auto& m : stream()) bytes += m.size();
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Ours(benchmark::State& state) {
  const auto& messages = stream();
  for (auto _ : state) {
    std::size_t layers = 0;
    for (const auto& m : messages) {
      // The decoder returns a variant whose index 0 holds the decoded result.
      auto decoded = zud::proto::decode_borehole_with_layers_chunk(zud::proto::as_bytes(m));
      if (decoded.index() != 0) state.SkipWithError("decode failed");
      // The sum depends on every decoded message and goes to DoNotOptimize, so the decoding cannot
      // be optimized away.
      layers += std::get<0>(decoded).chunk->index();
    }
    benchmark::DoNotOptimize(layers);
  }
  set_counters(state);
}

// A fresh message per item, as a decoded stream item is handed on.
void BM_LibprotobufFresh(benchmark::State& state) {
  const auto& messages = stream();
  for (auto _ : state) {
    std::size_t layers = 0;
    for (const auto& m : messages) {
      // A new message per item pays for construction, allocation and destruction every time.
      pb::BoreholeWithLayersChunk chunk;
      if (!chunk.ParseFromString(m)) state.SkipWithError("parse failed");
      // Counting has_layer plays the same role as the sum in BM_Ours.
      layers += chunk.has_layer();
    }
    benchmark::DoNotOptimize(layers);
  }
  set_counters(state);
}

// One message reused for every item (its storage is kept between parses).
void BM_LibprotobufReused(benchmark::State& state) {
  const auto& messages = stream();
  pb::BoreholeWithLayersChunk chunk;
  for (auto _ : state) {
    std::size_t layers = 0;
    for (const auto& m : messages) {
      if (!chunk.ParseFromString(m)) state.SkipWithError("parse failed");
      layers += chunk.has_layer();
    }
    benchmark::DoNotOptimize(layers);
  }
  set_counters(state);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibprotobufFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibprotobufReused)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only plain iteration runs are stored, not aggregates such as mean or median. A later run of
  // the same name overwrites an earlier one. The runs are then passed on unchanged to normal
  // console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The adjusted real time is the time per iteration in the benchmark's own unit. All three
        // benchmarks use milliseconds, so the ratios compare like with like.
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.times.find("BM_Ours");
  // Ratios are printed only if BM_Ours ran (a filter may exclude it) and has a positive time,
  // which also prevents a division by zero.
  if (ours != reporter.times.end() && ours->second > 0) {
    for (const char* other : {"BM_LibprotobufFresh", "BM_LibprotobufReused"}) {
      const auto it = reporter.times.find(other);
      if (it == reporter.times.end()) continue;
      // other + 3 drops the "BM_" prefix from the name. The ratio is the other time divided by
      // ours.
      std::printf("%d BoreholeWithLayersChunk messages: ours %.2f ms, %s %.2f ms, ratio %.2fx (>1: ours faster)\n",
                  kMessages, ours->second, other + 3, it->second, it->second / ours->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
