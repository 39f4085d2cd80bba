#pragma once
// Shared fixtures of the LUT tests: LUT makers and an independent float64
// tetrahedral reference written from the textbook definition.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <istream>
#include <random>
#include <streambuf>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"
#include "platform/PlatformMessages.h"

namespace luttest {

// Captures what goes to the report procedure for the guard's lifetime.
class ScopedReportCapture {
public:
  ScopedReportCapture() {
    Texts().clear();
    FPrevious = SetShowMessageProc(&Record);
  }
  ~ScopedReportCapture() { SetShowMessageProc(FPrevious); }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

private:
  static void Record(const std::string& text) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    Texts().push_back(text);
  }
  TShowMessageProc FPrevious = nullptr;
};

// Node (r, g, b) of one of the LUT's planes.
inline float Node(const float* plane, const T3DLut& lut, int r, int g, int b) {
  return plane[r + lut.NumLevels * (g + lut.NumLevels * b)];
}

// Largest distance of any node from the identity.
inline float WorstIdentityError(const T3DLut& lut) {
  const int n = lut.NumLevels;
  float worst = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        worst = std::max({worst, std::abs(Node(lut.R.get(), lut, r, g, b) - r / float(n - 1)),
                          std::abs(Node(lut.G.get(), lut, r, g, b) - g / float(n - 1)),
                          std::abs(Node(lut.B.get(), lut, r, g, b) - b / float(n - 1))});
  return worst;
}

// The fixture of the readers' tests of every format: what they would show,
// and the "#64BLOB" lines they collect.
class LutReadersTest : public ::testing::Test {
protected:
  ScopedRecordingSink FSink;
  TBlobList FBlob;
};

inline void MakeIdentity(T3DLut& lut, int32_t n) {
  ASSERT_TRUE(lut.SetSize(n));
  lut.SetDefault();
}

// A read-only stream over the first Length bytes of a string, without a
// copy (the exhaustive truncation tests read hundreds of thousands of them).
class TViewStream : public std::istream {
public:
  TViewStream(const std::string& Bytes, size_t Length) : std::istream(nullptr), FBuf(Bytes.data(), Length) {
    rdbuf(&FBuf);
  }

private:
  class TViewBuf : public std::streambuf {
  public:
    TViewBuf(const char* data, size_t length) {
      char* p = const_cast<char*>(data);
      setg(p, p, p + length);
    }

  protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
      char* target = dir == std::ios_base::beg   ? eback() + off
                     : dir == std::ios_base::cur ? gptr() + off
                                                 : egptr() + off;
      if (target < eback() || target > egptr()) return pos_type(off_type(-1));
      setg(eback(), target, egptr());
      return pos_type(target - eback());
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
      return seekoff(off_type(pos), std::ios_base::beg, which);
    }
  };
  TViewBuf FBuf;
};

// A smooth, channel-mixing, partly out-of-range transform written into the
// nodes, so that every tetrahedron carries different weights.
inline void MakeTwisted(T3DLut& lut, int32_t n) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
        const int k = r + n * (g + n * b);
        lut.R[k] = float(0.9 * std::pow(x, 0.8) + 0.15 * y - 0.05 * z + 0.05 * std::sin(7 * y));
        lut.G[k] = float(0.2 * x * z + 0.7 * y * y + 0.1 * std::cos(5 * x));
        lut.B[k] = float(-0.05 + 1.1 * z - 0.2 * x * y + 0.1 * std::sin(3 * (x + y)));
      }
}

// A smooth grade that keeps greys grey: grey g becomes Scale * g^Gamma +
// Lift, and each channel's distance from grey is scaled and twisted toward
// the other two. Saturated colours leave 0..1, as in real grades.
struct TGreyKeepingGrade {
  double Gamma, Scale, Lift;
  double Sat[3];
  double TwistR, TwistB;  // R gains TwistR (G - B), B loses TwistB (R - G)
};

inline void MakeGreyKeepingGrade(T3DLut& lut, int32_t n, const TGreyKeepingGrade& s) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
        const double grey = (x + y + z) / 3, tone = s.Scale * std::pow(grey, s.Gamma) + s.Lift;
        const int k = r + n * (g + n * b);
        lut.R[k] = float(tone + s.Sat[0] * (x - grey) + s.TwistR * (y - z));
        lut.G[k] = float(tone + s.Sat[1] * (y - grey));
        lut.B[k] = float(tone + s.Sat[2] * (z - grey) - s.TwistB * (x - y));
      }
}

// Textbook tetrahedral interpolation in double: cell by floor (the top cell
// for x = 1), fractions sorted in descending order, vertices walked from the
// cell's origin along the axes in that order.
inline std::array<double, 3> ReferenceTetra(const T3DLut& lut, double r, double g, double b) {
  const int n = lut.NumLevels;
  const double in[3] = {std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0)};
  int i[3];
  double f[3];
  for (int a = 0; a < 3; ++a) {
    const double p = in[a] * (n - 1);
    i[a] = std::min(int(std::floor(p)), n - 2);
    f[a] = p - i[a];
  }
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int x, int y) { return f[x] > f[y]; });
  const int stride[3] = {1, n, n * n};
  int node = i[0] + n * i[1] + n * n * i[2];
  const double w[4] = {1 - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
  std::array<double, 3> out{0, 0, 0};
  for (int v = 0; v < 4; ++v) {
    if (v > 0) node += stride[order[v - 1]];
    out[0] += w[v] * lut.R[node];
    out[1] += w[v] * lut.G[node];
    out[2] += w[v] * lut.B[node];
  }
  return out;
}

}  // namespace luttest
