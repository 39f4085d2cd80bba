// The raw road without LibRaw's decode: a 24-megapixel colour memory image
// (6000 x 4000, three 16-bit samples a pixel) written to the swap file, read
// back into the image's own block and widened to four samples a pixel,
// against a plain write and read of the same bytes in the same folder.
// bench/raw_swap.sh prints the ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/ImageHolder.h"
#include "io/Images_LibRaw.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::vector<uint16_t>& MemoryImage() {
  static const std::vector<uint16_t> samples = [] {
    std::vector<uint16_t> s(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint16_t(i * 2654435761u >> 16);
    return s;
  }();
  return samples;
}

void BM_RawSwapRoad(benchmark::State& state) {
  const auto& data = MemoryImage();
  const std::filesystem::path swap = RawSwapFilePath();
  TImage64Holder image;
  for (auto _ : state) {
    WriteRawSwapFile(swap, data.data(), data.size() * 2);
    benchmark::DoNotOptimize(ReadRawSwapFile(swap, image.I, kWidth, kHeight, 3));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size() * 2));
}

void BM_PlainWriteAndRead(benchmark::State& state) {
  const auto& data = MemoryImage();
  const std::filesystem::path file = RawSwapFilePath().parent_path() / "plain.tmp";
  std::vector<uint16_t> back(data.size());
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, data.data(), data.size() * 2));
    ::close(fd);
    fd = ::open(file.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, back.data(), back.size() * 2));
    ::close(fd);
    ::unlink(file.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size() * 2));
}

}  // namespace

BENCHMARK(BM_RawSwapRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteAndRead)->Unit(benchmark::kMillisecond);
