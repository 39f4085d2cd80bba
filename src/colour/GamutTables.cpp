/*
 * Builds, caches and serves tables that tell how far from the grey axis each colour model can go
 * before R, G or B leaves 0..1. The first request ends up in AllTables, which either reads the
 * tables from the cache file or searches rays through the models' unlimited inverses and saves the
 * result. It then derives a second set of per-cell limits and publishes the whole block through
 * one atomic pointer. Later readers use that pointer without locking, so the block must not change
 * once it is stored.
 */
#include "colour/GamutTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "platform/PlatformPaths.h"
#include "base/ImageRowWorkers.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"

namespace vantorel::detail {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Rounding in the float converters puts the grey axis' white a hair past 1;
// that must not count as leaving the cube.
constexpr float kGamutSlack = 1e-5f;
constexpr uint32_t kFileVersion = 1;
constexpr char kMagic[4] = {'V', 'G', 'M', 'T'};
// Hashed into the cache key. The slack and the coarse step appear in the key only through this
// text, so changing either constant needs a matching edit here, or old cache files still match.
constexpr char kKeyText[] = "gamut tables: half-step cells, coarse 20, slack 1e-5, hsp 100";

using TUnlimitedInverse = void (*)(float a, float b, float c, float& r, float& g, float& bl);

TUnlimitedInverse InverseOf(TGamutTableId id) {
  switch (id) {
    case TGamutTableId::LXY:
      return LXYToLinearRGBUnlimited;
    case TGamutTableId::MXY:
      return MXYToRGBUnlimited;
    case TGamutTableId::MXYe:
      return MXYeToRGBUnlimited;
    case TGamutTableId::MABe:
      return MABeToRGBUnlimited;
    case TGamutTableId::Lab:
      return LabToLinearRGBUnlimited;
    case TGamutTableId::HSP:
      return HSPnToLinearRGBUnlimited;
    case TGamutTableId::HSP3:
      return HSP3ToLinearRGBUnlimited;
    case TGamutTableId::HSPItten:
      return HSPIttenToLinearRGBUnlimited;
  }
  return LXYToLinearRGBUnlimited;
}

// NaN fails both comparisons and so counts as outside.
inline bool Inside(float v) { return v >= -kGamutSlack && v <= 1.0f + kGamutSlack; }

// One ray: lightness, sine and cosine of its angle and its converter.
struct TRay {
  TUnlimitedInverse Inverse;
  float A;
  double Sin, Cos;
  // From this step on the model gives one colour whatever the radius (the HSP
  // models past full saturation), so a ray inside there is inside to the end.
  int ConstantFrom;
  // Sine goes to B and cosine to C, matching atan2(B, C) in GamutTurn. With the two swapped, the
  // table columns would no longer line up with the angles looked up later.
  bool At(int k) const {
    const double rho = k * GamutRadiusStep;
    float r, g, b;
    Inverse(A, static_cast<float>(rho * Sin), static_cast<float>(rho * Cos), r, g, b);
    return Inside(r) && Inside(g) && Inside(b);
  }
};

TRay MakeRay(TGamutTableId id, double a, double theta) {
  const bool saturates = id == TGamutTableId::HSP || id == TGamutTableId::HSP3 || id == TGamutTableId::HSPItten;
  // Step 2000 is radius 100 (2000 * 0.05). For the other models the value is 6001, past the last
  // step, so the shortcut in SearchSteps never ends their rays early.
  return {InverseOf(id), static_cast<float>(a), std::sin(theta), std::cos(theta),
          saturates ? 2000 : GamutRadiusSteps + 1};
}

// Returns the last step inside the gamut, or -1 when even the grey axis is outside. If a ray
// leaves at step 47, steps 20 and 40 pass and 60 fails; bisecting 40..60 then tries 50, 45, 47 and
// 46 and returns 46, radius 2.3.
int SearchSteps(const TRay& ray) {
  if (!ray.At(0)) return -1;
  int lo = 0;
  for (;;) {
    const int hi = std::min(lo + GamutCoarseSteps, GamutRadiusSteps);
    if (!ray.At(hi)) {
      int in = lo, out = hi;
      // Here `in` is known to be inside and `out` outside, and both stay so until they are
      // neighbours.
      while (out - in > 1) {
        const int mid = (in + out) / 2;
        (ray.At(mid) ? in : out) = mid;
      }
      return in;
    }
    // Reaching the constant part inside the gamut gives the full 6000 steps, radius 300, which
    // means no limit.
    if (hi == GamutRadiusSteps || hi >= ray.ConstantFrom) return GamutRadiusSteps;
    lo = hi;
  }
}

inline float StepsToRadius(int k) { return k < 0 ? 0.0f : static_cast<float>(k * GamutRadiusStep); }

// Passing an earlier result as h continues that hash, so several pieces hash as if they were one
// run of bytes. The order of the calls therefore matters.
uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

float PlainGamutRadius(TGamutTableId id, double a, double theta) {
  const TRay ray = MakeRay(id, a, theta);
  if (!ray.At(0)) return 0.0f;
  for (int k = 1; k <= GamutRadiusSteps; ++k)
    if (!ray.At(k)) return StepsToRadius(k - 1);
  return StepsToRadius(GamutRadiusSteps);
}

float SearchGamutRadius(TGamutTableId id, double a, double theta) {
  return StepsToRadius(SearchSteps(MakeRay(id, a, theta)));
}

void ComputeGamutTable(TGamutTableId id, TGamutChromaTable& table, unsigned threads) {
  // Samples on half steps: lightness rows u = 0..1022 (A = 100*u/1022),
  // angle columns v = 0..1023 (theta = 2*pi*v/1024).
  constexpr int kRows = 2 * (GamutTableRows - 1) + 1;
  constexpr int kCols = 2 * (GamutTableColumns - 1);
  std::vector<float> samples(static_cast<size_t>(kRows) * kCols);
  // Rows are handed out one at a time: the radius search costs more where the
  // gamut is wide, so equal shares of rows would not be equal shares of work.
  std::atomic<int> nextRow{0};
  // Each fetch of nextRow hands a row to one worker only, so the workers write separate parts of
  // samples and need no lock.
  auto worker = [&] {
    for (int u = nextRow++; u < kRows; u = nextRow++) {
      const double a = 100.0 * u / (kRows - 1);
      for (int v = 0; v < kCols; ++v)
        samples[static_cast<size_t>(u) * kCols + v] = SearchGamutRadius(id, a, kTwoPi * v / kCols);
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // The worker refers to local variables, and the loops below read samples, so all parts must have
  // finished when this call returns.
  vantorel::detail::RunParts(threads, [&](int64_t) { worker(); });

  for (int i = 0; i < GamutTableRows; ++i) {
    for (int j = 0; j < GamutTableColumns - 1; ++j) {
      float m = 0;
      for (int du = 0; du <= 2; ++du) {
        // Cell row i covers sample rows 2i to 2i + 2. For the last row, i = 511, that would pass
        // 1022, so it is held there. Columns wrap instead: j = 511 reads 1022, 1023 and then 0.
        const int u = std::min(2 * i + du, kRows - 1);
        for (int dv = 0; dv <= 2; ++dv) m = std::max(m, samples[static_cast<size_t>(u) * kCols + (2 * j + dv) % kCols]);
      }
      table.Values[i][j] = m;
    }
    // The extra column repeats angle 0, closing the circle for readers that look at column j + 1.
    table.Values[i][GamutTableColumns - 1] = table.Values[i][0];
  }
}

// Hashes the raw bits of each probe result, so even a last-bit difference in a converter gives a
// new key and the old cache file is no longer used. The probes run from lightness 3 to 97.5.
uint64_t GamutTablesKey() {
  uint64_t h = Fnv1a(kKeyText, sizeof kKeyText - 1);
  const uint32_t layout[4] = {kFileVersion, GamutTableRows, GamutTableColumns, GamutRadiusSteps};
  h = Fnv1a(layout, sizeof layout, h);
  for (int t = 0; t < GamutTableCount; ++t) {
    for (int p = 0; p < 64; ++p) {
      float r, g, b;
      InverseOf(static_cast<TGamutTableId>(t))(1.5f * p + 3.0f, 37.0f * std::sin(p * 0.7f) + 3.0f,
                                               41.0f * std::cos(p * 1.3f) - 2.0f, r, g, b);
      const float v[3] = {r, g, b};
      h = Fnv1a(v, sizeof v, h);
    }
  }
  return h;
}

std::filesystem::path GamutCacheFile() {
  const std::filesystem::path base = XdgFolder("XDG_CACHE_HOME", ".cache");
  // An empty path makes AllTables skip both reading and saving.
  if (base.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, "gamut-tables-%016llx.bin", static_cast<unsigned long long>(GamutTablesKey()));
  return base / "Vantorel" / name;
}

bool LoadGamutTables(const std::filesystem::path& file, uint64_t key, TGamutChromaTable* tables) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char magic[4];
  uint32_t version = 0;
  uint64_t fileKey = 0, sum = 0;
  in.read(magic, 4);
  in.read(reinterpret_cast<char*>(&version), sizeof version);
  in.read(reinterpret_cast<char*>(&fileKey), sizeof fileKey);
  if (!in || std::memcmp(magic, kMagic, 4) != 0 || version != kFileVersion || fileKey != key) return false;
  const size_t bytes = sizeof(TGamutChromaTable) * GamutTableCount;
  // Everything is read into a private buffer and copied out only after the checksum matches, which
  // is what leaves the caller's tables untouched on failure.
  auto data = std::make_unique<TGamutChromaTable[]>(GamutTableCount);
  in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(bytes));
  in.read(reinterpret_cast<char*>(&sum), sizeof sum);
  // The file must end right after the checksum; extra bytes reject it as a short read does.
  if (!in || in.peek() != std::char_traits<char>::eof()) return false;
  if (Fnv1a(data.get(), bytes) != sum) return false;
  std::memcpy(static_cast<void*>(tables), data.get(), bytes);
  return true;
}

bool SaveGamutTables(const std::filesystem::path& file, uint64_t key, const TGamutChromaTable* tables) {
  std::error_code ec;
  // An error here is ignored because the write below then fails by itself and reports false.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Silent on failure: the tables are simply computed again next run.
  return WriteFileAtomically(file, [&](std::FILE* out) {
    const size_t bytes = sizeof(TGamutChromaTable) * GamutTableCount;
    const uint64_t sum = Fnv1a(tables, bytes);
    return std::fwrite(kMagic, 4, 1, out) == 1 && std::fwrite(&kFileVersion, sizeof kFileVersion, 1, out) == 1 &&
           std::fwrite(&key, sizeof key, 1, out) == 1 && std::fwrite(tables, bytes, 1, out) == 1 &&
           std::fwrite(&sum, sizeof sum, 1, out) == 1;
  });
}

}  // namespace vantorel::detail

namespace {

void FillCellLimits(const TGamutChromaTable& t, TGamutChromaTable& out) {
  for (int i = 0; i < GamutTableRows - 1; ++i) {
    for (int j = 0; j < GamutTableColumns - 1; ++j) {
      // Column 511 has column 0 as its right neighbour, since angles wrap.
      const int j1 = (j + 1) & 511;
      float lim = std::max({t.Values[i][j], t.Values[i][j1], t.Values[i + 1][j], t.Values[i + 1][j1]});
      if (i > 0) lim = std::max({lim, t.Values[i - 1][j], t.Values[i - 1][j1]});
      if (j > 0) lim = std::max(lim, t.Values[i][j - 1]);
      out.Values[i][j] = lim;
    }
  }
}

const TGamutChromaTable* AllTables() {
  static std::once_flag once;
  static std::unique_ptr<TGamutChromaTable[]> tables;
  std::call_once(once, [] {
    using namespace vantorel::detail;
    // The first half holds the radius tables, which are cached on disk. The second half holds the
    // cell limits, which are worked out again on each run.
    tables = std::make_unique<TGamutChromaTable[]>(2 * GamutTableCount);
    const uint64_t key = GamutTablesKey();
    const std::filesystem::path file = GamutCacheFile();
    if (file.empty() || !LoadGamutTables(file, key, tables.get())) {
      for (int t = 0; t < GamutTableCount; ++t) ComputeGamutTable(static_cast<TGamutTableId>(t), tables[t]);
      // Without a writable cache the tables are simply computed again next run.
      if (!file.empty()) SaveGamutTables(file, key, tables.get());
    }
    for (int t = 0; t < GamutTableCount; ++t) FillCellLimits(tables[t], tables[GamutTableCount + t]);
    // Must come last: the release store makes both finished halves visible to any thread that
    // loads the pointer with acquire.
    vantorel::detail::GamutTablesBlock.store(tables.get(), std::memory_order_release);
  });
  return tables.get();
}

}  // namespace

std::atomic<const TGamutChromaTable*> vantorel::detail::GamutTablesBlock{nullptr};

const TGamutChromaTable* vantorel::detail::LoadGamutTablesBlock() { return AllTables(); }

const TGamutChromaTable* vantorel::detail::GamutCellLimits(const TGamutChromaTable& table) {
  // Only looks at the pointer and never starts loading, so before the first load the answer is
  // nullptr.
  const TGamutChromaTable* base = GamutTablesBlock.load(std::memory_order_acquire);
  if (base == nullptr) return nullptr;
  // Compared as addresses: any table outside the block is simply not ours.
  const auto at = reinterpret_cast<std::uintptr_t>(&table), first = reinterpret_cast<std::uintptr_t>(base);
  // Only the first half of the block matches. Table 3 maps to entry 8 + 3 = 11, while a limits
  // table itself gives nullptr.
  if (at < first || at >= first + GamutTableCount * sizeof(TGamutChromaTable)) return nullptr;
  return base + GamutTableCount + (at - first) / sizeof(TGamutChromaTable);
}

// The first call may take long, as it loads or computes all the tables. The reference stays valid
// until the program's static objects are destroyed.
const TGamutChromaTable& GamutTable(TGamutTableId id) {
  return vantorel::detail::GamutTablesData()[static_cast<int>(id)];
}
