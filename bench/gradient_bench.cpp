// Rendering speed against a plain memcpy of the same number of output bytes.
//
// Run: build/release/bench/gradient_bench --benchmark_repetitions=9
//        --benchmark_report_aggregates_only=true
// BM_BuildGradientReuse (rendering into the previous call's outputs) compares with
// BM_MemcpyBaseline (memory already touched); BM_BuildGradient (fresh outputs every call)
// with BM_MemcpyFreshBaseline (fresh memory, first-touch page faults included).
#include "Gradient.h"
#include "SampleText.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tintora;

namespace {

// A mixed text: ASCII words, Chinese, punctuation and CR LF line breaks.
std::u16string MixedText(std::size_t units) { return tintora::testing::SampleText(units, 60); }

const TextCodec &Codec(int which) {
  static const TextCodec utf8 = TextCodec::Utf8();
  static const TextCodec gbk = TextCodec::ForCharset("GBK");
  return which == 0 ? utf8 : gbk;
}

const char *CodecName(int which) { return which == 0 ? "UTF-8" : "GBK"; }

void BM_BuildGradient(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const TextCodec &codec = Codec(static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    GradientOutput out = BuildGradient(text, clMoneyGreen, clGreen, codec);
    bytes = out.previewMarkup.size() + out.forumCode.size();
    benchmark::DoNotOptimize(out.previewMarkup.data());
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.SetLabel(CodecName(static_cast<int>(state.range(1))));
}

// Rendering again into the outputs of the previous call, whose pages are already touched.
void BM_BuildGradientReuse(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const TextCodec &codec = Codec(static_cast<int>(state.range(1)));
  GradientOutput out;
  BuildGradient(text, clMoneyGreen, clGreen, codec, out);
  for (auto _ : state) {
    BuildGradient(text, clMoneyGreen, clGreen, codec, out);
    benchmark::DoNotOptimize(out.previewMarkup.data());
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      (out.previewMarkup.size() + out.forumCode.size()) * state.iterations()));
  state.SetLabel(CodecName(static_cast<int>(state.range(1))));
}

// The floor: copying as many bytes as both outputs hold into memory already touched.
void BM_MemcpyBaseline(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const GradientOutput ref =
      BuildGradient(text, clMoneyGreen, clGreen, Codec(static_cast<int>(state.range(1))));
  const std::size_t bytes = ref.previewMarkup.size() + ref.forumCode.size();
  std::vector<char> src(bytes, 'x'), dst(bytes, 'y');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.SetLabel(CodecName(static_cast<int>(state.range(1))));
}

// The same copy into freshly allocated memory, paying for first-touch page faults as
// a freshly returned output does.
void BM_MemcpyFreshBaseline(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const GradientOutput ref =
      BuildGradient(text, clMoneyGreen, clGreen, Codec(static_cast<int>(state.range(1))));
  const std::size_t bytes = ref.previewMarkup.size() + ref.forumCode.size();
  std::vector<char> src(bytes, 'x');
  for (auto _ : state) {
    auto dst = std::make_unique_for_overwrite<char[]>(bytes);
    std::memcpy(dst.get(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.SetLabel(CodecName(static_cast<int>(state.range(1))));
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int codec : {0, 1})
    for (int units : {500, 1'000'000})
      b->Args({units, codec});
}

BENCHMARK(BM_BuildGradient)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGradientReuse)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBaseline)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFreshBaseline)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
