// SPDX-License-Identifier: MIT
// Rendering speed against a plain memcpy of the same number of output bytes.
//
// Run: build/release/bench/gradient_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
// Arguments: units, charset (0 UTF-8, 1 GBK), blend (0 rgb, 1 packed; the baselines
// copy the same number of bytes for both).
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

Blend BlendOf(const benchmark::State &state) {
  return state.range(2) == 0 ? Blend::Rgb : Blend::Packed;
}

std::string Label(const benchmark::State &state) {
  return std::string(state.range(1) == 0 ? "UTF-8" : "GBK") +
         (state.range(2) == 0 ? " rgb" : " packed");
}

void BM_BuildGradient(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const TextCodec &codec = Codec(static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    GradientOutput out = BuildGradient(text, clMoneyGreen, clGreen, codec, BlendOf(state));
    bytes = out.previewMarkup.size() + out.forumCode.size();
    benchmark::DoNotOptimize(out.previewMarkup.data());
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.SetLabel(Label(state));
}

// Rendering again into the outputs of the previous call, whose pages are already touched.
void BM_BuildGradientReuse(benchmark::State &state) {
  const std::u16string text = MixedText(static_cast<std::size_t>(state.range(0)));
  const TextCodec &codec = Codec(static_cast<int>(state.range(1)));
  const Blend blend = BlendOf(state);
  GradientOutput out;
  BuildGradient(text, clMoneyGreen, clGreen, codec, out, blend);
  for (auto _ : state) {
    BuildGradient(text, clMoneyGreen, clGreen, codec, out, blend);
    benchmark::DoNotOptimize(out.previewMarkup.data());
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      (out.previewMarkup.size() + out.forumCode.size()) * state.iterations()));
  state.SetLabel(Label(state));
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
  state.SetLabel(Label(state));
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
  state.SetLabel(Label(state));
}

void Sizes(benchmark::internal::Benchmark *b, bool blends) {
  for (int codec : {0, 1})
    for (int units : {500, 1'000'000})
      for (int blend = 0; blend < (blends ? 2 : 1); ++blend)
        b->Args({units, codec, blend});
}
void RenderSizes(benchmark::internal::Benchmark *b) { Sizes(b, true); }
void CopySizes(benchmark::internal::Benchmark *b) { Sizes(b, false); }

BENCHMARK(BM_BuildGradient)->Apply(RenderSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGradientReuse)->Apply(RenderSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBaseline)->Apply(CopySizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFreshBaseline)->Apply(CopySizes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
