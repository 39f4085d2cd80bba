/*
 * Cleans, orders and checks two parallel colour lists in which entry k of the source and entry k
 * of the target form one pair. Averaging, dropping and merging exclude a pair by setting its alpha
 * to 0 and leave the list lengths alone; only the tetrahedralization order shortens the lists. The
 * simple orderings move both lists together but know nothing of the neutral flags, which are
 * matched by position, so work that needs the flags has to come before them.
 */
#include "matching/ColorPairs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/ShowErrorMessage.h"
#include "base/ShowMessageUniversal.h"

namespace {

float L1(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return std::fabs(a.R - b.R) + std::fabs(a.G - b.G) + std::fabs(a.B - b.B);
}

float Sum(const TBGRAPixel128& p) { return p.R + p.G + p.B; }

// Swaps neighbours only when the later key is strictly smaller, so pairs with equal keys keep
// their order. Each pass settles the largest remaining key at the end, which is why the inner loop
// gets shorter: keys 3, 1, 2 become 1, 2, 3 in the first pass. The key is worked out anew for each
// comparison and the time grows with the square of the length.
bool BubbleSortByTarget(TImage128& src, TImage128& dst, const std::function<float(const TBGRAPixel128&)>& key,
                        const char* message) {
  if (src.Size != dst.Size) {
    ShowMessageProc(message);
    return false;
  }
  const int64_t n = src.Size;
  for (int64_t p = 0; p + 2 <= n; ++p)
    for (int64_t i = 0; i + 2 + p <= n; ++i)
      if (key(dst.Data[i + 1]) < key(dst.Data[i])) {
        std::swap(src.Data[i], src.Data[i + 1]);
        std::swap(dst.Data[i], dst.Data[i + 1]);
      }
  return true;
}

}  // namespace

bool ColorsDifferSeriously(const TBGRAPixel128& a, const TBGRAPixel128& b, float relative, float absolute) {
  // The floor of 0.01 keeps the division finite for two black colours. With a mean distance of 0.1
  // and a brighter luma of 0.5 the ratio is 0.2, which passes a relative limit of 0.15.
  const float m = std::max(std::max(PixelLumaF(a), PixelLumaF(b)), 0.01f);
  const float d = L1(a, b) / 3;
  return d > absolute && d / m > relative;
}

void ColorPairsAverageDuplicates(TImage128& src, TImage128& dst, const std::vector<bool>& neutral) {
  const int64_t n = std::min(src.Size, dst.Size);
  auto flag = [&](int64_t k) { return size_t(k) < neutral.size() && neutral[size_t(k)]; };
  int64_t i = 0;
  try {
    for (i = 0; i < n; ++i) {
      // Later pairs are compared with this unchanged copy, not with a running mean that could
      // drift along a chain of close colours.
      const TBGRAPixel128 target = dst.Data[i];
      if ((target.R == 0 && target.G == 0 && target.B == 0) || src.Data[i].A <= 0) continue;
      TBGRAPixel128 sumSrc = src.Data[i], sumDst = target;
      int32_t count = 1;
      for (int64_t j = i + 1; j < dst.Size; ++j) {
        // The limit applies to the sum of the three channel distances: targets 0.004 apart in each
        // channel add up to 0.012 and stay separate. Indices past the end of the flags count as
        // not neutral.
        if (j >= src.Size || src.Data[j].A <= 0 || L1(dst.Data[j], target) >= 0.01f || flag(j) != flag(i)) continue;
        if (ColorsDifferSeriously(src.Data[i], src.Data[j], 0.15f, 0.07f))
          ShowErrorMessageOnce(
              "Warning",
              "Attempt of removing duplicate target patches, while source patches have serious difference: \nPatches " +
                  std::to_string(i) + " and " + std::to_string(j) + "\nSrc1: " + PixelToTextF(src.Data[i]) +
                  "\nSrc2: " + PixelToTextF(src.Data[j]) + "\nDest1: " + PixelToTextF(dst.Data[i]) +
                  "\nDest2: " + PixelToTextF(dst.Data[j]) +
                  "\nThis might be caused by shadows or uneven lighting. Patches will be averaged, but it's "
                  "recommended to shoot color charts more accurately.");
        sumSrc.R += src.Data[j].R, sumSrc.G += src.Data[j].G, sumSrc.B += src.Data[j].B;
        sumDst.R += dst.Data[j].R, sumDst.G += dst.Data[j].G, sumDst.B += dst.Data[j].B;
        // Zero weight in the source keeps pair j from joining or starting another group when the
        // outer loop reaches it.
        src.Data[j].A = 0;
        dst.Data[j].A = 0;
        ++count;
      }
      // A plain mean in which the weights play no part; pair i keeps its own alpha.
      src.Data[i].R = sumSrc.R / count, src.Data[i].G = sumSrc.G / count, src.Data[i].B = sumSrc.B / count;
      dst.Data[i].R = sumDst.R / count, dst.Data[i].G = sumDst.G / count, dst.Data[i].B = sumDst.B / count;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ColorPairsAverageDuplicates, i=" + std::to_string(i));
  }
}

bool SortImage128PairsByMinimum(TImage128& src, TImage128& dst) {
  return BubbleSortByTarget(src, dst, PixelMinF, "SortImage128PairsByMinimum error: Src.Size<>Dest.Size");
}

bool SortImage128PairsBySaturation(TImage128& src, TImage128& dst) {
  return BubbleSortByTarget(src, dst, PixelSaturationF, "SortImage128PairsBySaturation error: Src.Size<>Dest.Size");
}

bool SortImage128PairsByLuminance(TImage128& src, TImage128& dst) {
  return BubbleSortByTarget(src, dst, PixelLumaF, "SortImage128PairsByLuminance error: Src.Size<>Dest.Size");
}

// With k = 0 the key is the plain channel maximum; a larger k moves saturated targets further
// back.
bool SortImage128PairsByMaximum(TImage128& src, TImage128& dst, float k) {
  return BubbleSortByTarget(
      src, dst, [k](const TBGRAPixel128& p) { return k * PixelSaturationF(p) + PixelMaxF(p); },
      "SortImage128PairsByMaximum error: Src.Size<>Dest.Size");
}

bool SortImage128PairsByLuminanceAndSaturation(TImage128& src, TImage128& dst, float k) {
  // The message names the luminance ordering, as the users' reports know it.
  return BubbleSortByTarget(
      src, dst, [k](const TBGRAPixel128& p) { return k * PixelSaturationF(p) + PixelLumaF(p); },
      "SortImage128PairsByLuminance error: Src.Size<>Dest.Size");
}

bool SortImage128PairsForTetrahedralization(TImage128& src, TImage128& dst, std::vector<bool>& neutral) {
  // Lists that do not pair up would be cut to the shorter one silently.
  if (src.Size != dst.Size || int64_t(neutral.size()) < src.Size) {
    ShowMessageProc("SortImage128PairsForTetrahedralization error: Src.Size<>Dest.Size");
    return false;
  }
  try {
    const int64_t n = std::min(src.Size, dst.Size);
    // The order is read from copies because the results are written over the original lists from
    // the front.
    std::vector<TBGRAPixel128> s(src.Data, src.Data + n), d(dst.Data, dst.Data + n);
    std::vector<bool> flags(size_t(n), false);
    for (int64_t k = 0; k < n && size_t(k) < neutral.size(); ++k) flags[size_t(k)] = neutral[size_t(k)];
    // A target red of -1 marks a pair as taken.
    for (int64_t k = 0; k < n; ++k) {
      // Without the clamp a pair with a negative red would look taken and be lost. The clamped
      // value is also what gets written back, so such reds come out as 0.
      s[size_t(k)].R = std::max(s[size_t(k)].R, 0.0f);
      d[size_t(k)].R = std::max(d[size_t(k)].R, 0.0f);
    }
    int64_t written = 0;
    auto take = [&](int64_t k) {
      if (d[size_t(k)].A > 0.5f) {
        if (written >= n) {
          ShowMessageProc("Error in SortImage128PairsForTetrahedralization");
        } else {
          src.Data[written] = s[size_t(k)];
          dst.Data[written] = d[size_t(k)];
          if (size_t(written) < neutral.size()) neutral[size_t(written)] = flags[size_t(k)];
          ++written;
        }
      }
      d[size_t(k)].R = -1;
    };
    auto untaken = [&](int64_t k) { return d[size_t(k)].R >= 0 && d[size_t(k)].A > 0.5f; };
    // Each round takes the darkest neutral left, then the coloured pairs whose source sum is below
    // it. With neutral sums 0.3 and 1.5 and coloured sums 0.9 and 2.0 the order is 0.3, 1.5, 0.9,
    // 2.0: the last round finds no neutral and takes whatever remains, which also ends the loop.
    for (;;) {
      int64_t grey = -1;
      for (int64_t k = 0; k < n; ++k)
        if (untaken(k) && flags[size_t(k)] && (grey < 0 || Sum(s[size_t(k)]) < Sum(s[size_t(grey)]))) grey = k;
      const float limit = grey >= 0 ? Sum(s[size_t(grey)]) - 0.001f : 0;
      if (grey >= 0) take(grey);
      for (int64_t k = 0; k < n; ++k)
        if (untaken(k) && !flags[size_t(k)] && (grey < 0 || Sum(s[size_t(k)]) < limit)) take(k);
      bool left = false;
      for (int64_t k = 0; k < n && !left; ++k) left = untaken(k);
      if (!left) break;
    }
    // Pairs weighing 0.5 or less are dropped from the lists.
    TImage128::SetSizeKeep(src, int32_t(written), 1);
    // The flag vector keeps its length, so only its first written entries belong to the pairs in
    // the lists.
    TImage128::SetSizeKeep(dst, int32_t(written), 1);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in SortImage128PairsForTetrahedralization");
  }
  return true;
}

// The other list serves only for the length check. Equal neighbours pass, a list of one colour or
// none is monotonous, and weights are not looked at.
bool CheckColorPairsMonotonous(const TImage128& list, const TImage128& other) {
  if (other.Size != list.Size) {
    ShowMessageProc("CheckColorPairsMonotonous error: Src.Size<>Dest.Size");
    return false;
  }
  for (int64_t i = 1; i < list.Size; ++i) {
    const TBGRAPixel128 &p = list.Data[i - 1], &q = list.Data[i];
    if (q.R < p.R || q.G < p.G || q.B < p.B) return false;
  }
  return true;
}

// Only the target's alpha decides whether a pair takes part. Sources 0.003 apart whose targets are
// 0.03 apart conflict; without a conflict both indices come back as -1.
bool FindConflictingPairs(const TImage128& src, const TImage128& dst, int64_t& i, int64_t& j) {
  const int64_t n = std::min(src.Size, dst.Size);
  for (int64_t a = 0; a + 1 < n; ++a) {
    if (dst.Data[a].A <= 0) continue;
    for (int64_t b = a + 1; b < n; ++b)
      if (dst.Data[b].A > 0 && L1(src.Data[a], src.Data[b]) < 0.0035f && L1(dst.Data[a], dst.Data[b]) > 0.021f) {
        i = a, j = b;
        return true;
      }
  }
  i = j = -1;
  return false;
}

void DropLowSaturatedPairs(TColorPairs& pairs, float k) {
  if (k <= 0) return;
  TImage128 &src = pairs.Source.I, &dst = pairs.Target.I;
  const int64_t n = std::min(src.Size, dst.Size);
  float m = 0;
  for (int64_t i = 0; i < dst.Size; ++i)
    if (dst.Data[i].A > 0) m = std::max(m, PixelSaturationF(dst.Data[i]));
  for (int64_t i = 0; i < n; ++i) {
    const bool neutral = size_t(i) < pairs.Neutral.size() && pairs.Neutral[size_t(i)];
    if (dst.Data[i].A > 0 && PixelSaturationF(dst.Data[i]) < k * m && !neutral) src.Data[i].A = dst.Data[i].A = 0;
  }
}

void MergeCloseNeutralPairs(TColorPairs& pairs, bool neutralOnly, float threshold) {
  TImage128 &src = pairs.Source.I, &dst = pairs.Target.I;
  const int64_t n = std::min(src.Size, dst.Size);
  auto eligible = [&](int64_t k) {
    return !neutralOnly || (size_t(k) < pairs.Neutral.size() && pairs.Neutral[size_t(k)]);
  };
  for (int64_t i = 0; i < n; ++i) {
    if (dst.Data[i].A == 0 || src.Data[i].A <= 0 || !eligible(i)) continue;
    // Read before the loop adds other sources into entry i in place, so the comparison stays with
    // the first colour. At a threshold of 0.03, sums 1.50 and 1.52 merge while 1.54 starts a group
    // of its own.
    const float s = Sum(src.Data[i]);
    TBGRAPixel128 sumDst = dst.Data[i];
    int32_t count = 1;
    for (int64_t k = i + 1; k < n; ++k) {
      if (src.Data[k].A <= 0 || !eligible(k) || std::fabs(s - Sum(src.Data[k])) >= threshold) continue;
      src.Data[i].R += src.Data[k].R, src.Data[i].G += src.Data[k].G, src.Data[i].B += src.Data[k].B;
      sumDst.R += dst.Data[k].R, sumDst.G += dst.Data[k].G, sumDst.B += dst.Data[k].B;
      src.Data[k].A = dst.Data[k].A = 0;
      ++count;
    }
    src.Data[i].R /= count, src.Data[i].G /= count, src.Data[i].B /= count;
    dst.Data[i].R = sumDst.R / count, dst.Data[i].G = sumDst.G / count, dst.Data[i].B = sumDst.B / count;
  }
}
