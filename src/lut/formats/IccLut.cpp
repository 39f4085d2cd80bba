#include "lut/formats/IccLut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <lcms2_plugin.h>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images64.h"
#include "base/LargeBlocks.h"
#include "base/Rounding.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "colour/LogGammaImg.h"
#include "lut/LutTextLines.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"

namespace {

std::string Format(const char* pattern, const std::string& fileName) {
  std::string s = pattern;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, fileName);
  return s;
}

// Little CMS's default optimisation of a 16-bit transform resamples the
// chain into a grid of 16-bit nodes, clipping every colour outside the work
// space before it interpolates; camera profiles put much of their range
// there (a Sigma profile missed by tens of 8-bit code values). Without it
// each pixel runs through the whole chain in floating point and is clipped
// once, at the end.
constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE;

}  // namespace

void PrepareIccCameraData(TImage64& q, TGammaProfileId gammaId, bool gamma18) {
  Image64GammaToLinear(q, gammaId);
  if (gamma18) Image64ProfileLinearToGamma(q, 10);
  for (int64_t i = 0; i < q.Size; ++i) {
    uint16_t* c[3] = {&q.Data[i].R, &q.Data[i].G, &q.Data[i].B};
    for (uint16_t* v : c) {
      *v = RoundHalfEven<uint16_t>(65535.0 * SaturatingExposureCurve(*v / 65535.0f));
    }
  }
}

bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          TReport& report, TGammaProfileId gammaId, bool gamma18) {
  auto fail = [&](const char* pattern) {
    report.Add(fileName, 0, Format(pattern, fileName));
    return false;
  };
  TProfileHolder ownWork;
  if (!workProfile) {
    ownWork.reset(cmsCreate_sRGBProfile());
    workProfile = ownWork.get();
  }
  TProfileHolder lab(cmsCreateLab2Profile(cmsD50_xyY()));
  TProfileHolder profile(
      bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) return fail("Can't load profile from %s: File corrupt?");
  if (!lab) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  const cmsProfileClassSignature cls = cmsGetDeviceClass(profile.get());
  const bool abstract = cls == cmsSigAbstractClass;
  if (!abstract && cls != cmsSigInputClass) return fail("Can't load profile from %s: not Abstract or Input class!");

  TTransformHolder t1, t2;
  if (abstract) {
    t1.reset(
        cmsCreateTransform(workProfile, TYPE_RGBA_16, lab.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
    cmsHPROFILE chain[3] = {lab.get(), profile.get(), lab.get()};
    t2.reset(cmsCreateMultiprofileTransform(chain, 3, TYPE_Lab_16, TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t2) return fail("Can't create transform 2 from profile %s: Wrong profile type?");
  } else {
    t1.reset(cmsCreateTransform(profile.get(), TYPE_RGBA_16, workProfile, TYPE_RGBA_16, INTENT_PERCEPTUAL, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
  }

  TImage64Holder q, r;
  TImage64::MakeHaldIdentity(q.I, 9);
  if (!q.I.Data || !TImage64::Alloc(r.I, q.I.Width, q.I.Height))
    return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  if (!abstract) PrepareIccCameraData(q.I, gammaId, gamma18);
  // Lab pixels are three words; RGBA pixels four. R is sized for the larger.
  cmsDoTransform(t1.get(), q.I.Data, r.I.Data, static_cast<cmsUInt32Number>(q.I.Size));
  if (abstract) {
    cmsDoTransform(t2.get(), r.I.Data, r.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
    TTransformHolder t3(
        cmsCreateTransform(lab.get(), TYPE_Lab_16, workProfile, TYPE_RGBA_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t3) return fail("Can't create transform 3 from profile %s: Wrong profile type?");
    cmsDoTransform(t3.get(), r.I.Data, q.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
  } else {
    std::swap(q.I, r.I);
  }
  T3DLut fresh;
  if (!LoadFromHaldImage(fresh, q.I, false)) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  lut.SetSizeIfDifferent(fresh.NumLevels);
  lut.CopyRGBFrom(fresh);
  lut.Name = fileName;
  return true;
}

bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18) {
  return vantorel::detail::ReportInPlainBoxes(showMessages, [&](TReport& report) {
    return ICCTo3DLUTFromStream(bytes, fileName, lut, workProfile, report, gammaId, gamma18);
  });
}

bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, TReport& report,
                TGammaProfileId gammaId, bool gamma18) {
  if (fileName.empty()) return false;
  const std::string name = fileName.string();
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    report.Add(name, 0, "Can't load profile from " + name + ": File not found");
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    report.Add(name, 0, "Can't load profile from " + name + ": File can not be opened");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ICCTo3DLUTFromStream(bytes, name, lut, workProfile, report, gammaId, gamma18);
}


// ----- writing ---------------------------------------------------------------

namespace {

using vantorel::detail::ForEachSliceShared;
using vantorel::detail::TFilledLaterVector;
using vantorel::detail::TLargeVector;
using vantorel::detail::TScratchArray;
using vantorel::detail::TScratchPool;

// The LUT at any point: inside the cube tetrahedral, outside it the value at
// the nearest face plus the edge cell's slope along each axis that left it,
// so colours beyond the work space keep their direction instead of piling
// up on the border.
void ApplyExtrapolated(const T3DLut& lut, const double in[3], double out[3]) {
  const double h = 1.0 / (lut.NumLevels - 1);
  float inside[3];
  for (int a = 0; a < 3; ++a) inside[a] = static_cast<float>(std::clamp(in[a], 0.0, 1.0));
  float base[3] = {inside[0], inside[1], inside[2]};
  lut.ProcessColorTetrahedralSingle(base[0], base[1], base[2]);
  for (int c = 0; c < 3; ++c) out[c] = base[c];
  for (int a = 0; a < 3; ++a) {
    const double beyond = in[a] - inside[a];
    if (beyond == 0) continue;
    float step[3] = {inside[0], inside[1], inside[2]};
    step[a] = static_cast<float>(in[a] > 1 ? 1 - h : h);
    lut.ProcessColorTetrahedralSingle(step[0], step[1], step[2]);
    // (base - step) / h is the slope toward the face that was crossed.
    for (int c = 0; c < 3; ++c) out[c] += (base[c] - step[c]) / h * std::fabs(beyond);
  }
}

// Version 2 16-bit Lab, as lut16 tables hold it: L 0..100 on 0..0xFF00,
// a and b -128..127.996 on 0..0xFFFF.
void LabFromV2Words(const cmsUInt16Number w[3], double lab[3]) {
  lab[0] = w[0] * 100.0 / 65280.0;
  lab[1] = w[1] / 256.0 - 128.0;
  lab[2] = w[2] / 256.0 - 128.0;
}

// Table units (0..65535 once rounded) of version 2 Lab, not yet rounded.
void V2UnitsFromLab(const double lab[3], double w[3]) {
  w[0] = lab[0] * 652.8;
  w[1] = (lab[1] + 128.0) * 256.0;
  w[2] = (lab[2] + 128.0) * 256.0;
}

// Node values of a grid, every one written by the workers before it is read.
using TNodeValues = TFilledLaterVector<double>;

// Room for the colours of one plane of a grid on their way through the
// transforms: three doubles a node in each array, every one written before
// it is read.
struct TPlaneScratch {
  TScratchArray<cmsUInt16Number> In;
  TScratchArray<double> Rgb, Lab, Graded, Camera;
};

// The node values of a lut16 grid of N points in table units, first input
// slowest, as Little CMS lays out its tables. Fill(in, count, out, scratch)
// gets the nodes of one plane of the first input at a time, their input
// words three a node, room for their values Outputs a node, and the plane's
// scratch; the planes are spread over the image workers, so Fill runs on
// several threads at once.
template <typename Fill>
TNodeValues SampleGrid(int32_t n, int outputs, Fill fill) {
  const size_t plane = static_cast<size_t>(n) * n;
  TNodeValues values(plane * n * outputs);
  TScratchPool<TPlaneScratch> scratchPool;
  ForEachSliceShared(n, [&](int64_t first, int64_t last) {
    scratchPool.With([&](TPlaneScratch& scratch) {
      cmsUInt16Number* const in = scratch.In.Get(3 * plane);
      for (int64_t a = first; a < last; ++a) {
        for (size_t k = 0; k < plane; ++k) {
          const size_t idx[3] = {static_cast<size_t>(a), k / n, k % n};
          for (int c = 0; c < 3; ++c)
            in[3 * k + c] = static_cast<cmsUInt16Number>(std::floor(idx[c] * 65535.0 / (n - 1) + 0.5));
        }
        fill(in, plane, &values[static_cast<size_t>(a) * plane * outputs], scratch);
      }
    });
  });
  return values;
}

cmsStage* Clut16(cmsContext ctx, int32_t n, int outputs, const TNodeValues& values) {
  std::vector<cmsUInt16Number> table(values.size());
  for (size_t k = 0; k < values.size(); ++k) table[k] = RoundHalfEven<uint16_t>(std::clamp(values[k], 0.0, 65535.0));
  return cmsStageAllocCLut16bit(ctx, static_cast<cmsUInt32Number>(n), 3, static_cast<cmsUInt32Number>(outputs),
                                table.data());
}

template <typename Fill>
cmsStage* Grid(cmsContext ctx, int32_t n, int outputs, Fill fill) {
  return Clut16(ctx, n, outputs, SampleGrid(n, outputs, fill));
}

// ----- fitting a Lab grid to the work space --------------------------------
//
// Little CMS interpolates tables indexed by Lab trilinearly. Across one cell
// of a Lab grid a work-space colour with a dark channel changes that channel
// by tens of codes, and the work curve bends sharply there, so nodes that
// merely sample the LUT let the colours between them miss it by 7 to 11
// codes at 64 or 65 points, and by 30 at 17. The nodes are instead fitted, by
// least squares, to the LUT over a dense cube of work-space colours: a node
// beyond the gamut is free to take the value that serves the colours inside
// best. Each colour's error is weighed by what it costs in output codes; a
// weak pull toward the sampled values holds the nodes no colour reaches.

// Work-space colours a channel: at least one a cell. Grids of more than
// kFitLargest points keep their sampled nodes; a cube as fine as theirs
// would cost too much memory, and a coarser one leaves cells without
// colours, whose nodes the fit then moves blindly.
constexpr int kFitSteps = 64;
constexpr int32_t kFitLargest = 65;
constexpr double kFitPull = 0.1;    // toward the sampled values, against the colours' mean weight
constexpr int kFitIterations = 60;  // conjugate gradient steps
// A channel the output clips counts a little: its error shows only where it
// comes back into range.
constexpr double kClippedShare = 0.3;

// Where entry (c, e) of a symmetric 3 x 3 matrix is kept: the six entries
// of its upper triangle, row by row.
constexpr int UpperAt(int c, int e) {
  constexpr int kUpper[9] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
  return kUpper[c * 3 + e];
}

// A work-space colour: where it lies in the grid (node units), the table
// values the profile should give there, and the cost of an error (a
// symmetric 3 x 3 matrix, squared output codes per squared table unit, as
// UpperAt keeps it).
struct TFitSample {
  double Pos[3];
  double Target[3];
  double Weight[6];
};

using TFitSamples = TFilledLaterVector<TFitSample>;

// The work space's cube of colours, red fastest: at least kFitSteps a
// channel and one a cell; none for grids too large to fit.
int32_t WorkCubeSteps(int32_t n) { return n > kFitLargest ? 0 : std::max(kFitSteps, n + 1); }

size_t WorkCubeCount(int32_t n) {
  const auto steps = static_cast<size_t>(WorkCubeSteps(n));
  return steps * steps * steps;
}

// Colours of the work cube a scratch holds at a time: the scratch of a
// worker stays in its cache and is made once, however few the workers.
constexpr int64_t kWorkRun = 2048;

// Runs body(first, last, rgb, lab) over runs of the work cube on the
// workers, with the run's colours and their Lab (three doubles each, from
// the run's first colour on) in scratch the run holds alone: the cube is
// never held whole. Runs hold at most kWorkRun colours. The transform
// keeps no cache, so runs go through it at once.
template <class Body>
void ForEachWorkColours(cmsHTRANSFORM toLab, int32_t n, Body body) {
  struct TCubeScratch {
    TScratchArray<double> Rgb, Lab;
  };
  const int64_t steps = WorkCubeSteps(n);
  TScratchPool<TCubeScratch> scratchPool;
  ForEachSliceShared(static_cast<int64_t>(WorkCubeCount(n)), [&](int64_t partFirst, int64_t partLast) {
    scratchPool.With([&](TCubeScratch& scratch) {
      double* const rgb = scratch.Rgb.Get(3 * kWorkRun);
      double* const lab = scratch.Lab.Get(3 * kWorkRun);
      for (int64_t first = partFirst; first < partLast; first += kWorkRun) {
        const int64_t last = std::min(partLast, first + kWorkRun);
        for (int64_t i = first; i < last; ++i) {
          const int64_t v[3] = {i % steps, i / steps % steps, i / (steps * steps)};
          for (int c = 0; c < 3; ++c) rgb[3 * (i - first) + c] = v[c] / double(steps - 1);
        }
        cmsDoTransform(toLab, rgb, lab, static_cast<cmsUInt32Number>(last - first));
        body(first, last, static_cast<const double*>(rgb), static_cast<const double*>(lab));
      }
    });
  });
}

void GridPosition(const double lab[3], int32_t n, double pos[3]) {
  double w[3];
  V2UnitsFromLab(lab, w);
  for (int a = 0; a < 3; ++a) pos[a] = w[a] / 65535.0 * (n - 1);
}

// The trilinear weight of corner D (bit a set: the far side along axis a)
// of a cell, for the fractions F along the three axes. The product starts
// from the first factor, as a product from 1 would; the factors are picked
// by index rather than by branches, which the corners of the samples that
// reach a node would keep mispredicting.
inline double CornerWeight(const double f[3], unsigned d) {
  const double fg[6] = {f[0], f[1], f[2], 1 - f[0], 1 - f[1], 1 - f[2]};
  double w = fg[3 * (~d & 1)];
  w *= fg[1 + 3 * (~d >> 1 & 1)];
  w *= fg[2 + 3 * (~d >> 2 & 1)];
  return w;
}

// How much of a sample's weight matrix the fit keeps: the three diagonal
// entries when every sample's matrix is diagonal (the device grids), else
// the six of the upper triangle (the abstract grid's J^T J). A diagonal
// matrix adds only zeros off its diagonal, which change no sum.
enum class TWeightShape { Diagonal, Symmetric };

template <TWeightShape Shape>
struct TFitWeight {
  static constexpr int Kept = Shape == TWeightShape::Diagonal ? 3 : 6;
  // Where entry (c, e) is kept.
  static constexpr int At(int c, int e) { return Shape == TWeightShape::Diagonal ? c : UpperAt(c, e); }
  static void Keep(const double weight[6], double* kept) {
    for (int c = 0; c < 3; ++c)
      for (int e = c; e < 3; ++e)
        if (Shape != TWeightShape::Diagonal || c == e) kept[At(c, e)] = weight[UpperAt(c, e)];
  }
  // q := the matrix times Got, each entry summed over the columns in order.
  // The loops are unrolled so that the sums stay in registers and the
  // entries' places are fixed when compiled.
  static void Apply(const double* kept, const double got[3], double q[3]) {
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      if (Shape == TWeightShape::Diagonal) {
        q[c] = 0.0 + kept[c] * got[c];
      } else {
        double sum = 0;
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) sum += kept[At(c, e)] * got[e];
        q[c] = sum;
      }
    }
  }
};

TWeightShape ShapeOf(const TFitSamples& samples) {
  std::atomic<bool> diagonal{true};
  ForEachSliceShared(static_cast<int64_t>(samples.size()), [&](int64_t first, int64_t last) {
    bool d = true;
    for (int64_t i = first; i < last; ++i) {
      const double* w = samples[i].Weight;
      d = d && w[UpperAt(0, 1)] == 0 && w[UpperAt(0, 2)] == 0 && w[UpperAt(1, 2)] == 0;
    }
    if (!d) diagonal = false;
  });
  return diagonal ? TWeightShape::Diagonal : TWeightShape::Symmetric;
}

// Least squares over the samples, under trilinear interpolation, with the
// pull toward the sampled values; conjugate gradients from the sampled
// values. Values: N^3 nodes of three table units each, in place.
//
// The sums come out to the last bit as one loop over the samples in their
// order makes them, however the work is split: each sample's share is
// worked out on its own, and each node then adds the shares of the samples
// that reach it in the samples' order. A node no sample reaches keeps its
// value and a zero residual throughout, so the vector loops and the dot
// products (which run in node order on one thread) leave it out. The
// samples are kept in the order of their cells, so that the samples around
// a node lie together in memory.
template <TWeightShape Shape>
void FitTrilinearNodes(int32_t n, TNodeValues& values, TFitSamples samples) {
  constexpr int kOut = 3;
  using TWeight = TFitWeight<Shape>;
  constexpr int kKept = TWeight::Kept;
  if (samples.empty() || n < 2) return;
  const size_t count = static_cast<size_t>(n) * n * n, dim = count * kOut;
  const size_t stride[3] = {static_cast<size_t>(n) * n, static_cast<size_t>(n), 1};
  size_t corner[8];
  for (int d = 0; d < 8; ++d) corner[d] = (d & 1 ? stride[0] : 0) + (d & 2 ? stride[1] : 0) + (d & 4 ? stride[2] : 0);
  const size_t sampleCount = samples.size();
  double meanWeight = 0;
  for (size_t s = 0; s < sampleCount; ++s)
    for (int c = 0; c < kOut; ++c) meanWeight += samples[s].Weight[UpperAt(c, c)];
  meanWeight /= static_cast<double>(sampleCount * kOut);
  // The pull weighs like the colours one node serves on average.
  const double pull = kFitPull * meanWeight * static_cast<double>(sampleCount) / static_cast<double>(count);
  if (!(pull > 0)) return;

  // Each sample's cell (its first node).
  TFilledLaterVector<uint32_t> cellOf(sampleCount);
  ForEachSliceShared(static_cast<int64_t>(sampleCount), [&](int64_t first, int64_t last) {
    for (int64_t s = first; s < last; ++s) {
      size_t cell = 0;
      for (int a = 0; a < 3; ++a)
        cell += std::clamp(static_cast<int32_t>(std::floor(samples[s].Pos[a])), 0, n - 2) * stride[a];
      cellOf[s] = static_cast<uint32_t>(cell);
    }
  });
  // Each sample's place in the order of the cells.
  TFilledLaterVector<uint32_t> placeOf(sampleCount);
  {
    TLargeVector<uint32_t> cellStart(count + 1, 0);
    for (uint32_t c : cellOf) ++cellStart[c + 1];
    for (size_t k = 0; k < count; ++k) cellStart[k + 1] += cellStart[k];
    for (size_t s = 0; s < sampleCount; ++s) placeOf[s] = cellStart[cellOf[s]]++;
  }
  // By place: the cell, where in it the sample lies, the weight matrix, and
  // the matrix times what the sample asks for (its target), the first share
  // (below). Left uninitialised (as are the reaches below): every place is
  // written before it is read, and zeroing them first would only add a
  // pass over tens of megabytes.
  TFilledLaterVector<uint32_t> cellAt(sampleCount);
  TFilledLaterVector<double> fracAt(3 * sampleCount);
  TFilledLaterVector<double> weightAt(kKept * sampleCount);
  TFilledLaterVector<double> share(sampleCount * kOut);
  ForEachSliceShared(static_cast<int64_t>(sampleCount), [&](int64_t first, int64_t last) {
    for (int64_t s = first; s < last; ++s) {
      const size_t at = placeOf[s];
      cellAt[at] = cellOf[s];
      for (int a = 0; a < 3; ++a) {
        const int32_t i = std::clamp(static_cast<int32_t>(std::floor(samples[s].Pos[a])), 0, n - 2);
        fracAt[3 * at + a] = std::clamp(samples[s].Pos[a] - i, 0.0, 1.0);
      }
      TWeight::Keep(samples[s].Weight, &weightAt[kKept * at]);
      TWeight::Apply(&weightAt[kKept * at], samples[s].Target, &share[kOut * at]);
    }
  });
  // Everything the fit needs of the samples is now by place: their memory
  // serves the arrays below.
  TFitSamples().swap(samples);

  // For each node the samples that reach it, in the samples' order: their
  // places and the node's corner weights in their cells (a sample reaches
  // eight different nodes). Each worker fills the lists of its own run of
  // nodes.
  TLargeVector<uint32_t> from(count + 1, 0);
  const std::vector<int64_t> nodeParts = vantorel::detail::SplitEvenly(static_cast<int64_t>(count),
                                                                       vantorel::detail::ImageFilterThreads());
  auto eachReach = [&](int64_t lo, int64_t hi, auto body) {
    for (size_t s = 0; s < sampleCount; ++s) {
      const size_t cell = cellOf[s];
      if (static_cast<int64_t>(cell + corner[7]) < lo || static_cast<int64_t>(cell) >= hi) continue;
      for (int d = 0; d < 8; ++d) {
        const auto node = static_cast<int64_t>(cell + corner[d]);
        if (node >= lo && node < hi) body(static_cast<size_t>(node), s, d);
      }
    }
  };
  vantorel::detail::ForEachRange(nodeParts, [&](int64_t lo, int64_t hi) {
    eachReach(lo, hi, [&](size_t node, size_t, int) { ++from[node + 1]; });
  });
  for (size_t k = 0; k < count; ++k) from[k + 1] += from[k];
  // (The larger first: it then finds room in what the samples left.)
  TFilledLaterVector<double> reachWeight(from[count]);
  TFilledLaterVector<uint32_t> reachPlace(from[count]);
  vantorel::detail::ForEachRange(nodeParts, [&](int64_t lo, int64_t hi) {
    std::vector<uint32_t> fillAt(from.begin() + lo, from.begin() + hi);
    eachReach(lo, hi, [&](size_t node, size_t s, int d) {
      const uint32_t e = fillAt[node - lo]++;
      reachPlace[e] = placeOf[s];
      reachWeight[e] = CornerWeight(&fracAt[3 * placeOf[s]], static_cast<unsigned>(d));
    });
  });
  std::vector<uint32_t> reached;
  for (size_t k = 0; k < count; ++k)
    if (from[k + 1] > from[k]) reached.push_back(static_cast<uint32_t>(k));
  // The reached nodes again, in columns of kTile by kTile along the first two
  // axes: neighbours along those axes share samples, which are then still
  // at hand when the second node needs them.
  constexpr int32_t kTile = 8;
  std::vector<uint32_t> tiled;
  tiled.reserve(reached.size());
  for (int32_t t0 = 0; t0 < n; t0 += kTile)
    for (int32_t t1 = 0; t1 < n; t1 += kTile)
      for (int32_t i0 = t0; i0 < std::min(n, t0 + kTile); ++i0)
        for (int32_t i1 = t1; i1 < std::min(n, t1 + kTile); ++i1)
          for (int32_t i2 = 0; i2 < n; ++i2) {
            const size_t k = i0 * stride[0] + i1 * stride[1] + i2;
            if (from[k + 1] > from[k]) tiled.push_back(static_cast<uint32_t>(k));
          }
  const auto reachedCount = static_cast<int64_t>(tiled.size());

  // By place, each sample's weight matrix times what X gives it (B x).
  // The loops over the corners and channels are unrolled: the sums then
  // stay in registers rather than going through memory at every step.
  auto weigh = [&](const double* x) {
    ForEachSliceShared(static_cast<int64_t>(sampleCount), [&](int64_t first, int64_t last) {
      size_t offset[8];
      for (int d = 0; d < 8; ++d) offset[d] = corner[d] * kOut;
      for (int64_t at = first; at < last; ++at) {
        const double* cell = &x[static_cast<size_t>(cellAt[at]) * kOut];
        const double* f = &fracAt[3 * at];
        double got[kOut] = {};
#pragma GCC unroll 8
        for (unsigned d = 0; d < 8; ++d) {
          const double w = CornerWeight(f, d);
#pragma GCC unroll 3
          for (int c = 0; c < kOut; ++c) got[c] += w * cell[offset[d] + c];
        }
        TWeight::Apply(&weightAt[kKept * at], got, &share[kOut * at]);
      }
    });
  };
  // Each reached node's place in node order (its rank), and per value of
  // the reached nodes (in that order) one term of a dot product: the terms
  // are worked out by the workers, and only their sum, a chain of additions
  // that must keep its order, is left to one thread, on a compact array.
  TFilledLaterVector<uint32_t> rankOf(count);
  for (size_t i = 0; i < reached.size(); ++i) rankOf[reached[i]] = static_cast<uint32_t>(i);
  TFilledLaterVector<double> terms(reached.size() * kOut);
  auto sumTerms = [&] {
    double sum = 0;
    for (size_t t = 0; t < reached.size() * kOut; ++t) sum += terms[t];
    return sum;
  };
  // y := the pull times x plus B^T share, at the reached nodes, y by rank
  // (x by node); with Dot, also the terms x y.
  // Two nodes go side by side: each node's sums are a chain of additions,
  // and two chains keep the adder busy where one would wait on itself.
  auto spread = [&](const double* x, double* y, bool dot) {
    ForEachSliceShared(reachedCount, [&](int64_t first, int64_t last) {
      auto add = [&](uint32_t e, double sum[kOut]) {
        const double* q = &share[kOut * static_cast<size_t>(reachPlace[e])];
#pragma GCC unroll 3
        for (int c = 0; c < kOut; ++c) sum[c] += reachWeight[e] * q[c];
      };
      for (int64_t a = first; a < last; a += 2) {
        const size_t k[2] = {tiled[a], tiled[std::min(a + 1, last - 1)]};
        double sum[2][kOut];
        for (int j = 0; j < 2; ++j)
          for (int c = 0; c < kOut; ++c) sum[j][c] = pull * x[k[j] * kOut + c];
        uint32_t e0 = from[k[0]], e1 = from[k[1]];
        const uint32_t end0 = from[k[0] + 1], end1 = from[k[1] + 1];
        for (; e0 < end0 && e1 < end1; ++e0, ++e1) {
          add(e0, sum[0]);
          add(e1, sum[1]);
        }
        for (; e0 < end0; ++e0) add(e0, sum[0]);
        for (; e1 < end1; ++e1) add(e1, sum[1]);
        for (int j = 0; j < 2; ++j) {
          const size_t t = rankOf[k[j]] * size_t{kOut};
          for (int c = 0; c < kOut; ++c) y[t + c] = sum[j][c];
          if (dot)
            for (int c = 0; c < kOut; ++c) terms[t + c] = x[k[j] * kOut + c] * y[t + c];
        }
      }
    });
  };
  // Over the reached nodes' values, every one standing alone, spread over
  // the workers: the body gets the value's place by node and by rank.
  auto eachValueApart = [&](auto body) {
    ForEachSliceShared(static_cast<int64_t>(reached.size()), [&](int64_t first, int64_t last) {
      for (int64_t i = first; i < last; ++i)
        for (int c = 0; c < kOut; ++c)
          body(static_cast<size_t>(reached[i]) * kOut + c, static_cast<size_t>(i) * kOut + c);
    });
  };
  // The same, returning the sum of the terms the body leaves, added in
  // their order while the parts are still being worked on: the thread that
  // finishes a part adds it and every finished part after it, once all
  // before it are added (one thread adds at a time). The sum is the one a
  // loop in order makes, and it is ready when the last part is, instead of
  // every worker waiting while one thread adds it all up.
  const int workers = vantorel::detail::ImageFilterThreads();
  const std::vector<int64_t> valueParts = vantorel::detail::SplitEvenly(
      static_cast<int64_t>(reached.size()), workers > 1 ? workers * vantorel::detail::kSharedPartsPerWorker : 1);
  auto eachValueSummed = [&](auto body) {
    const size_t parts = valueParts.empty() ? 0 : valueParts.size() - 1;
    std::vector<std::atomic<bool>> finished(parts);
    std::atomic<size_t> nextToAdd{0};
    std::atomic<bool> adding{false};
    double sum = 0;
    auto addFinished = [&] {
      // A part finished while another thread was adding is seen by that
      // thread's look after it stopped, or it finds the flag free.
      while (!adding.exchange(true)) {
        size_t part = nextToAdd;
        for (; part < parts && finished[part]; ++part)
          for (auto t = static_cast<size_t>(valueParts[part]) * kOut; t < static_cast<size_t>(valueParts[part + 1]) * kOut;
               ++t)
            sum += terms[t];
        nextToAdd = part;
        adding = false;
        if (part == parts || !finished[part]) return;
      }
    };
    vantorel::detail::ForEachRangeShared(valueParts, workers, [&](int64_t first, int64_t last) {
      for (int64_t i = first; i < last; ++i)
        for (int c = 0; c < kOut; ++c)
          body(static_cast<size_t>(reached[i]) * kOut + c, static_cast<size_t>(i) * kOut + c);
      const auto part = static_cast<size_t>(std::upper_bound(valueParts.begin(), valueParts.end(), first) -
                                            valueParts.begin() - 1);
      finished[part] = true;
      addFinished();
    });
    return sum;
  };

  // P, which the samples read at their cells' corners, goes by node; R and
  // AP by rank. Only the reached nodes' values of P are ever written or
  // read (a sample's cell has reached nodes at every corner), so the others
  // are left as they come, rather than zeroed on one thread. R first takes
  // the right-hand side (the shares of the targets spread).
  TFilledLaterVector<double> p(dim), r(reached.size() * kOut), ap(reached.size() * kOut);
  spread(values.data(), r.data(), false);
  weigh(values.data());
  spread(values.data(), ap.data(), false);
  eachValueApart([&](size_t k, size_t t) {
    r[t] = r[t] - ap[t];
    p[k] = r[t];
  });
  double rr = 0;
  for (size_t t = 0; t < r.size(); ++t) rr += r[t] * r[t];
  const double rr0 = rr;
  for (int it = 0; it < kFitIterations && rr > 1e-24 * rr0; ++it) {
    weigh(p.data());
    spread(p.data(), ap.data(), true);
    const double pap = sumTerms();
    if (!(pap > 0)) break;
    const double alpha = rr / pap;
    const double next = eachValueSummed([&](size_t k, size_t t) {
      values[k] += alpha * p[k];
      r[t] -= alpha * ap[t];
      terms[t] = r[t] * r[t];
    });
    const double beta = next / rr;
    eachValueApart([&](size_t k, size_t t) { p[k] = r[t] + beta * p[k]; });
    rr = next;
  }
}

void FitTrilinearNodes(int32_t n, TNodeValues& values, TFitSamples samples) {
  switch (ShapeOf(samples)) {
    case TWeightShape::Diagonal:
      return FitTrilinearNodes<TWeightShape::Diagonal>(n, values, std::move(samples));
    case TWeightShape::Symmetric:
      return FitTrilinearNodes<TWeightShape::Symmetric>(n, values, std::move(samples));
  }
}

// Camera data y as the reader prepares it from x: y = E(G18(decode(x))).
double PreparedCameraValue(const TIccLutWriteOptions& o, double x) {
  double v = o.LogC ? LogCToLinear(static_cast<float>(x)) : GammaToLinear(o.GammaId, static_cast<float>(x));
  if (o.Gamma18) v = LinearToGamma(10, static_cast<float>(v));
  return static_cast<double>(SaturatingExposureCurve(static_cast<float>(v)));
}

// The input curve gives x back for y, by bisection on the rising chain.
cmsToneCurve* InputCurve(const TIccLutWriteOptions& o) {
  auto prepare = [&](double x) { return PreparedCameraValue(o, x); };
  constexpr int kEntries = 4096;
  std::vector<cmsUInt16Number> table(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const double y = i / double(kEntries - 1);
    double lo = 0, hi = 1;
    for (int step = 0; step < 40; ++step) {
      const double mid = 0.5 * (lo + hi);
      (prepare(mid) < y ? lo : hi) = mid;
    }
    table[i] = RoundHalfEven<uint16_t>(65535.0 * 0.5 * (lo + hi));
  }
  return cmsBuildTabulatedToneCurve16(nullptr, kEntries, table.data());
}

// Device values leave the grid in linear light, offset so that the nodes
// beyond the gamut keep their negative (or above-white) values: the work
// curve is steep near black, and interpolating coded values across the
// gamut border missed dark channels by tens of codes. The output curves
// remove the offset, clip, and code the value with the work curve.
constexpr double kDeviceOffset = 0.125;

// Table units, not yet rounded or clipped.
double OffsetDeviceUnits(double linear) { return (linear + kDeviceOffset) / (1 + 2 * kDeviceOffset) * 65535.0; }

// The work space's curve, coded to linear; null when it has none (its
// device values then stay coded).
const cmsToneCurve* WorkCurve(cmsHPROFILE work) {
  return static_cast<const cmsToneCurve*>(cmsReadTag(work, cmsSigRedTRCTag));
}

double DeviceLinear(const cmsToneCurve* curve, double coded) {
  return curve ? cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(coded)) : coded;
}

cmsStage* DeviceOutputCurves(cmsContext ctx, const cmsToneCurve* curve) {
  constexpr int kEntries = 4096;
  TToneCurveHolder encode(curve ? cmsReverseToneCurve(curve) : nullptr);
  std::vector<cmsUInt16Number> table(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const double u = i / double(kEntries - 1);
    const double linear = std::clamp(u * (1 + 2 * kDeviceOffset) - kDeviceOffset, 0.0, 1.0);
    const double coded = encode ? cmsEvalToneCurveFloat(encode.get(), static_cast<cmsFloat32Number>(linear)) : linear;
    table[i] = RoundHalfEven<uint16_t>(std::clamp(coded, 0.0, 1.0) * 65535.0);
  }
  TToneCurveHolder out(cmsBuildTabulatedToneCurve16(ctx, kEntries, table.data()));
  if (!out) return nullptr;
  cmsToneCurve* curves[3] = {out.get(), out.get(), out.get()};
  return cmsStageAllocToneCurves(ctx, 3, curves);
}

// The abstract grid's samples: the LUT's Lab for each work-space colour;
// an error in Lab costs the codes it moves the colour in the work space.
TFitSamples AbstractFitSamples(const T3DLut& lut, cmsHTRANSFORM toLab, int32_t n) {
  constexpr double kNudge = 1e-4;
  const size_t count = WorkCubeCount(n);
  if (count == 0) return {};
  TFitSamples samples(count);
  TLargeVector<uint8_t> usable(count);
  // Per colour the graded colour and three nudged copies, and their Lab.
  struct TPartScratch {
    TScratchArray<double> Graded, Lab;
  };
  TScratchPool<TPartScratch> scratchPool;
  ForEachWorkColours(toLab, n, [&](int64_t first, int64_t last, const double* rgb, const double* rgbLab) {
    scratchPool.With([&](TPartScratch& scratch) {
      const size_t part = static_cast<size_t>(last - first);
      double* const graded = scratch.Graded.Get(part * 12);
      double* const lab = scratch.Lab.Get(part * 12);
      for (size_t i = 0; i < part; ++i) {
        double g[3];
        ApplyExtrapolated(lut, &rgb[3 * i], g);
        for (int v = 0; v < 4; ++v)
          for (int c = 0; c < 3; ++c) graded[12 * i + 3 * v + c] = g[c] + (v == c + 1 ? kNudge : 0);
      }
      cmsDoTransform(toLab, graded, lab, static_cast<cmsUInt32Number>(part * 4));
      for (size_t i = 0; i < part; ++i) {
        TFitSample& s = samples[first + i];
        s = TFitSample{};
        GridPosition(&rgbLab[3 * i], n, s.Pos);
        double units[4][3];
        for (int v = 0; v < 4; ++v) V2UnitsFromLab(&lab[12 * i + 3 * v], units[v]);
        // D: table units per work-space unit; its inverse turns a table error
        // into a work-space one.
        double d[9], j[9];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) d[r * 3 + c] = (units[c + 1][r] - units[0][r]) / kNudge;
        if (!vantorel::detail::InvertMatrix3(d, j)) continue;
        usable[first + i] = 1;
        for (int r = 0; r < 3; ++r) {
          const double g = graded[12 * i + r];
          const double share = g < 0 || g > 1 ? kClippedShare : 1.0;
          for (int c = 0; c < 3; ++c) j[r * 3 + c] *= 255.0 * share;
        }
        // J^T J, symmetric.
        for (int c = 0; c < 3; ++c) {
          s.Target[c] = units[0][c];
          for (int e = c; e < 3; ++e)
            for (int r = 0; r < 3; ++r) s.Weight[UpperAt(c, e)] += j[r * 3 + c] * j[r * 3 + e];
        }
      }
    });
  });
  // The usable ones, in their order.
  // (A sample is copied only once one before it was left out.)
  size_t kept = 0;
  while (kept < count && usable[kept]) ++kept;
  for (size_t i = kept; i < count; ++i)
    if (usable[i]) samples[kept++] = samples[i];
  samples.resize(kept);
  return samples;
}

// The device grid's samples: the LUT's offset linear device values for each
// work-space colour; an error costs the codes the output curves make of it.
TFitSamples DeviceFitSamples(const T3DLut& lut, const cmsToneCurve* curve, cmsHTRANSFORM toLab, int32_t n) {
  constexpr double kStep = 1e-3;
  TFitSamples samples(WorkCubeCount(n));
  ForEachWorkColours(toLab, n, [&](int64_t first, int64_t last, const double* rgb, const double* lab) {
    for (int64_t i = first; i < last; ++i) {
      TFitSample& s = samples[i];
      s = TFitSample{};
      GridPosition(&lab[3 * (i - first)], n, s.Pos);
      double g[3];
      ApplyExtrapolated(lut, &rgb[3 * (i - first)], g);
      for (int c = 0; c < 3; ++c) {
        s.Target[c] = OffsetDeviceUnits(DeviceLinear(curve, g[c]));
        const double at = std::clamp(g[c], kStep, 1 - kStep);
        const double linearPerCode = (DeviceLinear(curve, at + kStep) - DeviceLinear(curve, at - kStep)) / (2 * kStep);
        double codesPerUnit = linearPerCode > 0 ? 255.0 * (1 + 2 * kDeviceOffset) / 65535.0 / linearPerCode : 0.0;
        if (g[c] < 0 || g[c] > 1) codesPerUnit *= kClippedShare;
        s.Weight[UpperAt(c, c)] = codesPerUnit * codesPerUnit;
      }
    }
  });
  return samples;
}

bool WritePipeline(cmsHPROFILE profile, cmsTagSignature tag, cmsPipeline* pipe) {
  const bool ok = pipe && cmsWriteTag(profile, tag, pipe);
  if (pipe) cmsPipelineFree(pipe);
  return ok;
}

cmsPipeline* PipelineOf(cmsContext ctx, cmsUInt32Number outputs, std::initializer_list<cmsStage*> stages) {
  cmsPipeline* pipe = cmsPipelineAlloc(ctx, 3, outputs);
  bool ok = pipe != nullptr;
  for (cmsStage* s : stages) {
    if (ok && s && cmsPipelineInsertStage(pipe, cmsAT_END, s)) continue;
    ok = false;
    if (s) cmsStageFree(s);
  }
  if (!ok && pipe) {
    cmsPipelineFree(pipe);
    return nullptr;
  }
  return pipe;
}

}  // namespace

// The grid points of the first CLUT of the profile's A2B0, 0 without one.
int32_t BaseGridPoints(cmsHPROFILE base) {
  const auto* pipe = static_cast<const cmsPipeline*>(cmsReadTag(base, cmsSigAToB0Tag));
  if (!pipe) return 0;
  for (cmsStage* s = cmsPipelineGetPtrToFirstStage(pipe); s; s = cmsStageNext(s)) {
    if (cmsStageType(s) != cmsSigCLutElemType) continue;
    const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(s));
    return clut && clut->Params ? static_cast<int32_t>(clut->Params->nSamples[0]) : 0;
  }
  return 0;
}

bool SaveToICCProfile(const T3DLut& lut, const TIccLutWriteOptions& o, std::string& bytes) {
  // The grids and the fit make and drop arrays of tens of megabytes in turn.
  const vantorel::detail::TLargeBlockReuse reuse;
  const bool based = o.Class == TIccLutClass::Input && o.BaseProfile;
  const int32_t baseGrid = based ? BaseGridPoints(o.BaseProfile) : 0;
  const int32_t n = baseGrid >= 2 && baseGrid <= 255 ? baseGrid : lut.NumLevels;
  if (!lut.R || n < 2 || n > 255) return false;
  TProfileHolder ownWork;
  cmsHPROFILE work = o.WorkProfile;
  if (!work) {
    ownWork.reset(cmsCreate_sRGBProfile());
    work = ownWork.get();
  }
  TProfileHolder lab(cmsCreateLab4Profile(nullptr));
  // The abstract path runs absolute colorimetric, as the reader does; the
  // device classes meet the PCS relative to their white.
  const cmsUInt32Number intent =
      o.Class == TIccLutClass::Abstract ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC;
  TTransformHolder toLab(
      cmsCreateTransform(work, TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  TTransformHolder fromLab(
      cmsCreateTransform(lab.get(), TYPE_Lab_DBL, work, TYPE_RGB_DBL, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  TProfileHolder out(cmsCreateProfilePlaceholder(nullptr));
  if (!lab || !toLab || !fromLab || !out) return false;
  cmsHPROFILE p = out.get();
  cmsSetProfileVersion(p, 2.1);
  cmsSetPCS(p, cmsSigLabData);
  cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
  static constexpr cmsProfileClassSignature kClass[] = {cmsSigAbstractClass, cmsSigOutputClass, cmsSigDisplayClass,
                                                        cmsSigInputClass};
  cmsSetDeviceClass(p, kClass[static_cast<int>(o.Class)]);
  cmsSetColorSpace(p, o.Class == TIccLutClass::Abstract ? cmsSigLabData : cmsSigRgbData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  if (!SetProfileDescription(p, o.Description.empty() ? "Vantorel LUT" : o.Description)) return false;

  cmsContext ctx = cmsGetProfileContextID(p);
  // The conversions below take a run of nodes at a time (their colours
  // three doubles each); the double transforms keep no cache, so runs go
  // through them on several threads at once.
  // Both go through the scratch's Graded and Lab.
  auto lutToLab = [&](const double* rgb, size_t count, double* w, TPlaneScratch& scratch) {
    double* const graded = scratch.Graded.Get(3 * count);
    double* const labOut = scratch.Lab.Get(3 * count);
    for (size_t i = 0; i < count; ++i) ApplyExtrapolated(lut, rgb + 3 * i, &graded[3 * i]);
    cmsDoTransform(toLab.get(), graded, labOut, static_cast<cmsUInt32Number>(count));
    for (size_t i = 0; i < count; ++i) V2UnitsFromLab(&labOut[3 * i], w + 3 * i);
  };
  auto labToWork = [&](const cmsUInt16Number* w, size_t count, double* rgb, TPlaneScratch& scratch) {
    double* const labIn = scratch.Lab.Get(3 * count);
    for (size_t i = 0; i < count; ++i) LabFromV2Words(w + 3 * i, &labIn[3 * i]);
    cmsDoTransform(fromLab.get(), labIn, rgb, static_cast<cmsUInt32Number>(count));
  };
  auto deviceRgb = [](const cmsUInt16Number* w, size_t count, double* rgb) {
    for (size_t k = 0; k < 3 * count; ++k) rgb[k] = w[k] / 65535.0;
  };

  switch (o.Class) {
    case TIccLutClass::Abstract: {
      TNodeValues nodes =
          SampleGrid(n, 3, [&](const cmsUInt16Number* in, size_t count, double* w, TPlaneScratch& scratch) {
            double* const rgb = scratch.Rgb.Get(3 * count);
            labToWork(in, count, rgb, scratch);
            lutToLab(rgb, count, w, scratch);
          });
      FitTrilinearNodes(n, nodes, AbstractFitSamples(lut, toLab.get(), n));
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {Clut16(ctx, n, 3, nodes)}))) return false;
      break;
    }
    case TIccLutClass::Input: {
      // With a base, the grid's colour x is camera data as the reader
      // prepares it from x, through the base as the reader renders it.
      TTransformHolder fromBase;
      if (based) {
        fromBase.reset(cmsCreateTransform(o.BaseProfile, TYPE_RGB_DBL, work, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                          cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
        if (!fromBase) return false;
      }
      TToneCurveHolder curve(InputCurve(o));
      if (!curve) return false;
      cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
      cmsStage* shaper = cmsStageAllocToneCurves(ctx, 3, curves);
      // The grid is indexed by device values, which Little CMS interpolates
      // tetrahedrally: the sampled nodes serve.
      cmsStage* grid = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, size_t count, double* w, TPlaneScratch& scratch) {
        double* const rgb = scratch.Rgb.Get(3 * count);
        deviceRgb(in, count, rgb);
        if (based) {
          double* const camera = scratch.Camera.Get(3 * count);
          for (size_t k = 0; k < 3 * count; ++k) camera[k] = PreparedCameraValue(o, rgb[k]);
          cmsDoTransform(fromBase.get(), camera, rgb, static_cast<cmsUInt32Number>(count));
        }
        lutToLab(rgb, count, w, scratch);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {shaper, grid}))) return false;
      break;
    }
    case TIccLutClass::Display:
    case TIccLutClass::Printer: {
      const cmsToneCurve* workCurve = WorkCurve(work);
      cmsStage* a2b = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, size_t count, double* w, TPlaneScratch& scratch) {
        double* const rgb = scratch.Rgb.Get(3 * count);
        double* const labOut = scratch.Lab.Get(3 * count);
        deviceRgb(in, count, rgb);
        cmsDoTransform(toLab.get(), rgb, labOut, static_cast<cmsUInt32Number>(count));
        for (size_t i = 0; i < count; ++i) V2UnitsFromLab(&labOut[3 * i], w + 3 * i);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {a2b}))) return false;
      TNodeValues nodes =
          SampleGrid(n, 3, [&](const cmsUInt16Number* in, size_t count, double* w, TPlaneScratch& scratch) {
            double* const rgb = scratch.Rgb.Get(3 * count);
            labToWork(in, count, rgb, scratch);
            for (size_t i = 0; i < count; ++i) {
              double graded[3];
              ApplyExtrapolated(lut, &rgb[3 * i], graded);
              for (int c = 0; c < 3; ++c) w[3 * i + c] = OffsetDeviceUnits(DeviceLinear(workCurve, graded[c]));
            }
          });
      FitTrilinearNodes(n, nodes, DeviceFitSamples(lut, workCurve, toLab.get(), n));
      if (!WritePipeline(p, cmsSigBToA0Tag,
                         PipelineOf(ctx, 3, {Clut16(ctx, n, 3, nodes), DeviceOutputCurves(ctx, workCurve)})))
        return false;
      if (o.Class == TIccLutClass::Printer) {
        // 0 at nodes inside the work space, 65535 at nodes outside it.
        cmsStage* gamut =
            Grid(ctx, n, 1, [&](const cmsUInt16Number* in, size_t count, double* w, TPlaneScratch& scratch) {
              double* const rgb = scratch.Rgb.Get(3 * count);
              labToWork(in, count, rgb, scratch);
              for (size_t i = 0; i < count; ++i) {
                double off = 0;
                for (int c = 0; c < 3; ++c) off = std::max({off, -rgb[3 * i + c], rgb[3 * i + c] - 1.0});
                w[i] = off > 1e-3 ? 65535 : 0;
              }
            });
        if (!WritePipeline(p, cmsSigGamutTag, PipelineOf(ctx, 1, {gamut}))) return false;
      }
      break;
    }
  }
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(p, nullptr, &size) || size == 0) return false;
  std::string fresh(size, '\0');
  if (!cmsSaveProfileToMem(p, fresh.data(), &size)) return false;
  bytes = std::move(fresh);
  return true;
}

TProfileHolder OpenIccBaseProfile(const std::filesystem::path& file, std::string& why) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) {
    why = "Base profile " + file.string() + " not found";
    return TProfileHolder();
  }
  std::string bytes;
  TProfileHolder base;
  if (vantorel::detail::ReadWholeFile(file, bytes) && !bytes.empty())
    base.reset(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!base || cmsGetDeviceClass(base.get()) != cmsSigInputClass) {
    why = "Can't load profile from " + file.string() + ": not an Input profile";
    return TProfileHolder();
  }
  return base;
}

namespace {

bool ReadIcc(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return ICCTo3DLUT(fileName, lut, static_cast<cmsHPROFILE>(options.WorkProfile), report, options.GammaId,
                    options.Gamma18);
}

bool WriteIcc(const T3DLut& lut, const TIccLutExportOptions& icc, const TLutWriteJob& job, TLutFileContent& content,
              TReport& report) {
  auto refuse = [&](const std::string& text) {
    report.Add(job.FileName.string(), 0, text);
    return false;
  };
  // The base is used by input profiles only, as the form offers it.
  const bool based = icc.BaseOnProfile && icc.Type == TIccLutClass::Input;
  TProfileHolder base;
  if (based) {
    std::string why;
    base = OpenIccBaseProfile(icc.BaseProfile, why);
    if (!base) return refuse(why);
  }
  TIccLutWriteOptions write;
  write.BaseProfile = base.get();
  write.Class = icc.Type;
  write.WorkProfile = static_cast<cmsHPROFILE>(job.WorkProfile);
  write.GammaId = job.GammaId;
  write.LogC = icc.LogC;
  write.Gamma18 = icc.Gamma18;
  write.Description = job.FileName.stem().string();
  T3DLut balanced;
  const T3DLut* source = &lut;
  if (icc.Type == TIccLutClass::Input && icc.ResetWhiteBalance) {
    balanced.CopyFrom(&lut);
    ResetLutWhiteBalance(balanced);
    source = &balanced;
  }
  if (!SaveToICCProfile(*source, write, content.Bytes))
    return refuse("Failed to create ICC profile " + job.FileName.string());
  return true;
}

}  // namespace

const TLutFormat& IccLutFormat() {
  // .icm is the other usual extension of ICC profiles. The tables' grids
  // hold at most 255 points.
  static const TLutFormat format{.Number = 6,
                                 .Name = "ICC",
                                 .Extensions = {".ICC", ".ICM"},
                                 .Writer = LutWriterTaking<TIccLutExportOptions>(&WriteIcc),
                                 .Read = &ReadIcc,
                                 .MaxLevels = 255};
  return format;
}
