/*
 * Derives tone curves for red, green and blue from an image's pixels, and applies or splits such
 * curves. Extraction first finds each channel's range, then sorts the pixels into lightness
 * levels, reduces each level to one colour and turns those colours into curve points; the
 * equalizing method instead goes from the range to channel histograms and their running sums. The
 * range search filters the caller's image in place, and the later steps read those filtered
 * pixels, so the order of the steps matters. Channels are indexed 0 red, 1 green, 2 blue
 * throughout, while some parameter lists run from blue to red.
 */
#include "matching/CurveExtraction.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "base/ImageHolder.h"
#include "base/ImagesGeometry.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"

namespace {

// An extracted curve gets at most one point per level, so this limit keeps it within the curve's
// capacity.
constexpr int32_t kMaxLevels = TEnvelopeDots::MaxPoints - 1;
// Pixels whose alpha is at most this are masked out of every analysis.
constexpr uint32_t kAlphaThreshold = 128;

// Alpha 128 itself is still masked out; counting starts at 129.
inline bool Counts(uint32_t px) { return (px >> 24) > kAlphaThreshold; }
inline int32_t ChannelOf(uint32_t px, int32_t ch) {
  // R, G, B of a 0xAARRGGBB pixel.
  return static_cast<int32_t>((px >> (16 - 8 * ch)) & 0xFFu);
}

// The single-channel methods work on the full byte range. The same test later decides whether the
// curve ends are overwritten with the range, so both places have to agree.
bool UsesRangeSearch(int32_t method) {
  return method != CurveExtractorMethod::Red && method != CurveExtractorMethod::Green &&
         method != CurveExtractorMethod::Blue;
}

// Channel ranges over the counted pixels. The dark end is read after two
// maximum filters and the bright end after three minimum filters on top, so a
// few stray pixels cannot stretch the range; the levels are then read from
// the filtered pixels too.
// A channel without spread gets a range of one.
bool FindRange(TImage32& image, int32_t method, std::array<int32_t, 3>& mn, std::array<int32_t, 3>& mx) {
  if (!UsesRangeSearch(method)) {
    mn = {0, 0, 0};
    mx = {255, 255, 255};
    return true;
  }
  try {
    NeighbourFilter(image);
    NeighbourFilter(image);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractCurvesFromImage 1.01");
    return false;
  }
  try {
    // Reversed starting values let the first counted pixel replace both ends. The minimum has to
    // be read before the minimum filters below, which would pull it down to stray dark pixels.
    mn = {255, 255, 255};
    mx = {0, 0, 0};
    bool anyDark = false, anyBright = false;
    for (int64_t i = 0; i < image.Size; ++i) {
      const uint32_t px = image.Data[i];
      if (!Counts(px)) continue;
      anyDark = true;
      for (int32_t ch = 0; ch < 3; ++ch) mn[ch] = std::min(mn[ch], ChannelOf(px, ch));
    }
    FilterMin(image);
    FilterMin(image);
    FilterMin(image);
    for (int64_t i = 0; i < image.Size; ++i) {
      const uint32_t px = image.Data[i];
      if (!Counts(px)) continue;
      anyBright = true;
      for (int32_t ch = 0; ch < 3; ++ch) mx[ch] = std::max(mx[ch], ChannelOf(px, ch));
    }
    // A fully masked image has no range of its own: the whole byte range.
    if (!anyDark) mn = {0, 0, 0};
    if (!anyBright) mx = {255, 255, 255};
    // A span of zero would divide by zero when the levels are worked out. A channel flat at 255
    // gets a maximum of 256, which is why the upper curve end is capped later.
    for (int32_t ch = 0; ch < 3; ++ch)
      if (mx[ch] == mn[ch]) mx[ch] = mn[ch] + 1;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractCurvesFromImage 1");
    return false;
  }
  return true;
}

// Two levels are the least that work, since later steps divide by the number of levels minus one.
bool CheckArguments(const TImage32& image, int32_t levels, int32_t method) {
  if (image.Data == nullptr || image.Size <= 0) {
    ShowMessageProc("ExtractCurvesFromImage: image is empty");
    return false;
  }
  if (levels < 2 || levels > kMaxLevels) {
    ShowMessageProc("ExtractCurvesFromImage: " + std::to_string(levels) + " levels, 2 to " +
                    std::to_string(kMaxLevels) + " are possible");
    return false;
  }
  if (method < 0 || method >= CurveExtractorMethod::Count) {
    ShowMessageProc("ExtractCurvesFromImage: unknown method " + std::to_string(method));
    return false;
  }
  return true;
}

// The level of a pixel and the factor that moves its colour onto the level's
// own lightness.
struct TLevelOf {
  // K is the level index from 0 to the top level, S the multiplier for the pixel's channels.
  int32_t K;
  double S;
};

// Turns a pixel into a level by weighting its channels, each measured within its own range, and
// rounding to the nearest level. It needs a maximum that differs from the minimum in each channel,
// which the range search provides.
class TLevelMapper {
public:
  TLevelMapper(int32_t levels, int32_t method, const std::array<int32_t, 3>& mn, const std::array<int32_t, 3>& mx)
      : FTop(levels - 1), FMethod(method), FMin(mn) {
    for (int32_t ch = 0; ch < 3; ++ch) FSpan[ch] = static_cast<double>(mx[ch]) - mn[ch];
  }

  // With 11 levels and a lightness v of 0.47, 4.7 rounds to level 5 and S is 0.5 / 0.47, about
  // 1.064, so a channel of 100 counts as 106.4.
  TLevelOf operator()(uint32_t px) const {
    double v;
    switch (FMethod) {
      case CurveExtractorMethod::Red:
      case CurveExtractorMethod::Green:
      case CurveExtractorMethod::Blue:
        v = ChannelOf(px, FMethod - CurveExtractorMethod::Red) / 255.0;
        break;
      case CurveExtractorMethod::Average:
      case CurveExtractorMethod::MinMaxMid:
        // The weights add up to 1.05, so a pixel at the top of its three ranges gives v = 1.05;
        // the clamp below then keeps it on the top level.
        v = 0.35 * Norm(px, 0) + 0.5 * Norm(px, 1) + 0.2 * Norm(px, 2);
        break;
      default:
        v = 0.3333 * Norm(px, 0) + 0.3333 * Norm(px, 1) + 0.3333 * Norm(px, 2);
        break;
    }
    const int32_t k = std::clamp(RoundHalfEven<int32_t>(FTop * v), 0, FTop);
    // Level 0 keeps its colours unscaled: its factor would be 0 and turn them black, and v may be
    // 0 there, which cannot be a divisor.
    const double s = (k > 0 && v > 0) ? (static_cast<double>(k) / FTop) / v : 1.0;
    return {k, s};
  }

private:
  double Norm(uint32_t px, int32_t ch) const { return (ChannelOf(px, ch) - FMin[ch]) / FSpan[ch]; }

  int32_t FTop;
  int32_t FMethod;
  std::array<int32_t, 3> FMin;
  std::array<double, 3> FSpan{};
};

// Collects the scaled channel values of one level. The minimum starts far above 255 because
// scaling can lift a value past a byte: just above half a level, S comes close to 2. Mean divides
// by Count, so it may be called only for a level that has pixels.
struct TLevelSums {
  std::array<double, 3> Sum{};
  std::array<double, 3> Max{0, 0, 0};
  std::array<double, 3> Min{65535, 65535, 65535};
  int64_t Count = 0;
  double Mean(int32_t ch) const { return Sum[ch] / static_cast<double>(Count); }
};

// Methods 3 and 4 lean toward the minimum in the dark third of the levels
// and toward the maximum in the bright third.
double MinMaxWeight(int32_t k, int32_t top) { return std::clamp(3.0 * k / top, 1.0, 2.0) / 3.0; }

// Needs the range in result.Min and result.Max already filled. One pass gathers sums and extremes
// per level, a second pass runs only for the method that splits channels around grey, and the last
// loop picks one colour per level and channel.
bool LevelColoursOf(const TImage32& image, int32_t levels, int32_t method, TCurveLevelColours& result) {
  const int32_t top = levels - 1;
  const TLevelMapper levelOf(levels, method, result.Min, result.Max);
  std::vector<TLevelSums> sums(static_cast<size_t>(levels));
  try {
    for (int64_t i = 0; i < image.Size; ++i) {
      const uint32_t px = image.Data[i];
      if (!Counts(px)) continue;
      const TLevelOf at = levelOf(px);
      TLevelSums& level = sums[static_cast<size_t>(at.K)];
      ++level.Count;
      for (int32_t ch = 0; ch < 3; ++ch) {
        // Scaling puts the pixel on its level's lightness, so the extremes of a level reflect
        // differences in colour more than the spread of brightness inside the level.
        const double c = ChannelOf(px, ch) * at.S;
        level.Sum[ch] += c;
        level.Max[ch] = std::max(level.Max[ch], c);
        level.Min[ch] = std::min(level.Min[ch], c);
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractCurvesFromImage 2.1");
    return false;
  }

  // Method 4: per level and channel, the values above and below each
  // pixel's own grey. A channel equal to the grey belongs to both groups, so
  // neutral pixels speak for both.
  std::vector<std::array<double, 3>> highSum, lowSum, highCount, lowCount;
  if (method == CurveExtractorMethod::MinMaxAvg) {
    try {
      highSum.assign(static_cast<size_t>(levels), {});
      lowSum.assign(static_cast<size_t>(levels), {});
      highCount.assign(static_cast<size_t>(levels), {});
      lowCount.assign(static_cast<size_t>(levels), {});
      for (int64_t i = 0; i < image.Size; ++i) {
        const uint32_t px = image.Data[i];
        if (!Counts(px)) continue;
        const TLevelOf at = levelOf(px);
        const auto k = static_cast<size_t>(at.K);
        // Comparing three times the channel with the channel sum avoids rounding the grey. For the
        // pixel 90, 60, 30 the sum is 180: red at 270 goes to the high group, blue at 90 to the
        // low group, and green at 180 to both.
        const int32_t grey3 = ChannelOf(px, 0) + ChannelOf(px, 1) + ChannelOf(px, 2);
        for (int32_t ch = 0; ch < 3; ++ch) {
          const int32_t c3 = 3 * ChannelOf(px, ch);
          const double c = ChannelOf(px, ch) * at.S;
          if (c3 >= grey3) {
            highSum[k][ch] += c;
            highCount[k][ch] += 1;
          }
          if (c3 <= grey3) {
            lowSum[k][ch] += c;
            lowCount[k][ch] += 1;
          }
        }
      }
    } catch (const std::exception&) {
      ShowMessageProc("Exception in ExtractCurvesFromImage 2.2");
      return false;
    }
  }

  result.Levels.assign(static_cast<size_t>(levels), {});
  for (int32_t k = 0; k <= top; ++k) {
    const TLevelSums& s = sums[static_cast<size_t>(k)];
    TCurveLevelColours::TLevel& out = result.Levels[static_cast<size_t>(k)];
    out.Count = s.Count;
    for (int32_t ch = 0; ch < 3; ++ch) {
      double colour = 0;
      bool has = false;
      switch (method) {
        case CurveExtractorMethod::MinMaxMid:
        case CurveExtractorMethod::MinMaxMid2:
          has = true;
          colour = s.Count > 0 ? (s.Min[ch] + s.Max[ch] + s.Mean(ch)) / 3 : (s.Min[ch] + s.Max[ch]) / 2;
          break;
        case CurveExtractorMethod::MinMax:
          if (k < top) {
            // With a top level of 9, level 2 gives the maximum a weight of 1/3, level 5 about 0.56
            // and level 8 2/3. The top level itself uses the mean.
            const double t = MinMaxWeight(k, top);
            colour = (1 - t) * s.Min[ch] + t * s.Max[ch];
            has = true;
          } else if (s.Count > 0) {
            colour = s.Mean(ch);
            has = true;
          }
          break;
        case CurveExtractorMethod::MinMaxAvg:
          if (k < top) {
            const auto kk = static_cast<size_t>(k);
            // The small addend keeps an empty group from dividing by zero and hardly moves a
            // filled one.
            const double high = highSum[kk][ch] / (highCount[kk][ch] + 0.0001);
            const double low = lowSum[kk][ch] / (lowCount[kk][ch] + 0.0001);
            colour = 0.5 * low + 0.5 * high;
            // A middle level needs values on both sides of grey to give a point. Level 0 gives one
            // even without pixels, and its colour is then 0.
            has = k == 0 || (highCount[kk][ch] > 0 && lowCount[kk][ch] > 0);
          } else if (s.Count > 0) {
            colour = s.Mean(ch);
            has = true;
          }
          break;
        default:  // the mean, from enough pixels to trust
          // Fewer than six pixels give no point, and the curve bridges a gap between levels on its
          // own.
          if (s.Count > 5) {
            colour = s.Mean(ch);
            has = true;
          }
          break;
      }
      out.Colour[ch] = colour;
      out.HasPoint[ch] = has;
    }
  }
  return true;
}

// Writes one curve per channel, level position across and channel value up. Level 0 and the top
// level get a point in every case, measured or by default, so the first and last points are the
// two ends that the range correction below relies on.
void MakePoints(const TCurveLevelColours& colours, int32_t method, bool inverted,
                const std::array<TEnvelopeDots*, 3>& curves) {
  const auto levels = static_cast<int32_t>(colours.Levels.size());
  const int32_t top = levels - 1;
  // The mean-based methods lose the top of the range to averaging; a little
  // more height gives it back.
  const double f = (method == CurveExtractorMethod::Average || method == CurveExtractorMethod::MinMaxMid ||
                    method == CurveExtractorMethod::MinMaxMid2)
                       ? static_cast<double>(levels + 1) / levels
                       : 1.0;
  for (int32_t ch = 0; ch < 3; ++ch) {
    TEnvelopeDots& curve = *curves[ch];
    const TEnvelopeDots::TEditScope edit(curve);
    curve.Clear();
    for (int32_t k = 0; k <= top; ++k) {
      const TCurveLevelColours::TLevel& level = colours.Levels[static_cast<size_t>(k)];
      const int32_t x = static_cast<int32_t>(static_cast<int64_t>(k) * TEnvelopeDots::MaxX / top);
      if (level.HasPoint[ch]) {
        // With 10 levels f is 1.1, so a colour of 200 becomes 200 / 255 x 32767 x 1.1, about
        // 28270. The clamp catches bright levels that the extra height lifts over the top.
        const int32_t y = std::clamp(RoundHalfEven<int32_t>(level.Colour[ch] / 255.0 * 32767.0 * f), 0,
                                     static_cast<int32_t>(TEnvelopeDots::MaxY));
        curve.AddPoint(x, y, 0);
      } else if (k == 0) {
        curve.AddPoint(0, 0, 0);
      } else if (k == top) {
        curve.AddPoint(TEnvelopeDots::MaxX, TEnvelopeDots::MaxY, 0);
      }
    }
    // The ends follow the channel's range, which the filtered search read
    // more reliably than the end levels' few pixels.
    if (UsesRangeSearch(method) && curve.Count() >= 2) {
      // This has to happen before the axes are swapped, while Y still holds the channel value.
      curve.Point(0).Y = RoundHalfEven<int32_t>(colours.Min[ch] * 32767.0 / 255.0);
      curve.Point(curve.Count() - 1).Y = std::min(RoundHalfEven<int32_t>(colours.Max[ch] * 32767.0 / 255.0),
                                                  static_cast<int32_t>(TEnvelopeDots::MaxY));
      curve.Changed();
    }
    if (curve.Count() < 2) curve.Reset(2);
    if (inverted) curve.SwapXY();
    curve.Recalc();
  }
}

}  // namespace

// An index outside 0..5 gives 10 levels, the same as item 1.
int32_t DegradeLevelsOfItem(int32_t itemIndex) {
  static constexpr std::array<int32_t, 6> kLevels{5, 10, 15, 20, 40, 60};
  if (itemIndex < 0 || itemIndex >= static_cast<int32_t>(kLevels.size())) return 10;
  return kLevels[static_cast<size_t>(itemIndex)];
}

// Equalizing has no level colours, so that method returns false without a message. The image is
// filtered in place except for the single-channel methods, and the levels are read only once the
// range has been found.
bool ExtractCurveLevelColours(TImage32& Image, int32_t Levels, int32_t Method, TCurveLevelColours& Result) {
  if (!CheckArguments(Image, Levels, Method)) return false;
  if (Method == CurveExtractorMethod::Equalize) return false;
  return FindRange(Image, Method, Result.Min, Result.Max) && LevelColoursOf(Image, Levels, Method, Result);
}

bool ExtractCurvesFromImage(TImage32& Image, TEnvelopeDots& R, TEnvelopeDots& G, int32_t Levels, bool Inverted,
                            int32_t Method, TEnvelopeDots& B) {
  // Checked here as well because the equalizing branch does not pass through
  // ExtractCurveLevelColours.
  if (!CheckArguments(Image, Levels, Method)) return false;
  try {
    TCurveLevelColours colours;
    if (Method == CurveExtractorMethod::Equalize) {
      if (!FindRange(Image, Method, colours.Min, colours.Max)) return false;
      // Maxima and minima are passed blue first, hence the indices 2, 1, 0. An inverted request
      // maps levels to shares, the normal one shares to levels.
      return EqualizeHistogramByCurves(Image, R, G, !Inverted, Levels, colours.Max[2], colours.Max[1], colours.Max[0],
                                       colours.Min[2], colours.Min[1], colours.Min[0], B);
    }
    if (!ExtractCurveLevelColours(Image, Levels, Method, colours)) return false;
    try {
      MakePoints(colours, Method, Inverted, {&R, &G, &B});
    } catch (const std::exception&) {
      ShowMessageProc("Exception in ExtractCurvesFromImage 2");
      return false;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractCurvesFromImage");
    return false;
  }
  return true;
}

// Places each curve point from the share of the histogram that lies below its bin, paired with a
// level between Low and High. An empty histogram, or one whose total is practically zero, leaves
// the curve as Reset made it. Levels has to be at least 2, as point positions are divided by the
// point count minus one.
void EqualizeHistogramByCurve(const TSample32& Histogram, TEnvelopeDots& Curve, int32_t Low, bool FromDistribution,
                              int32_t Levels, int32_t High) {
  const TEnvelopeDots::TEditScope edit(Curve);
  try {
    Curve.Reset(Levels);
    const int32_t n = Histogram.Data != nullptr ? Histogram.Count : 0;
    if (n < 1) return;
    // The running sum before each bin; the caller's histogram stays as it is.
    std::vector<float> before(static_cast<size_t>(n));
    double total = 0;
    int32_t firstUsed = -1, lastUsed = -1;
    for (int32_t i = 0; i < n; ++i) {
      // Storing the sum before adding the bin makes the first share 0. Four equal bins of 1 give
      // 0, 1, 2, 3 with a total of 4, so bin 2 has a share of 0.5.
      before[static_cast<size_t>(i)] = static_cast<float>(total);
      const float h = Histogram.Data[i];
      total += h;
      if (h > 0) {
        if (firstUsed < 0) firstUsed = i;
        lastUsed = i;
      }
    }
    // When both limits are -1 the levels span the full byte range and points away from the used
    // bins are removed. With used bins 10 to 200, points at positions 8 to 201 stay.
    const bool automatic = Low == -1 && High == -1;
    double keepFrom = 0, keepTo = n;
    if (automatic) {
      keepFrom = firstUsed - 2;
      keepTo = std::min(lastUsed + 1, 255);
      Low = 0;
      High = 255;
    }
    if (total < 0.0001) return;
    TSample32 cumulative;
    cumulative.Count = n;
    // The sample points into the vector's memory, so the vector must not be resized while the
    // sample is in use.
    cumulative.Data = before.data();
    const int32_t points = Curve.Count();
    // Runs from the last point down because deleting a point shifts the indices of those after it,
    // which are already done.
    for (int32_t j = points - 1; j >= 0; --j) {
      const double x = std::clamp(static_cast<double>(j) * (n - 1) / (points - 1), 0.0, static_cast<double>(n - 1));
      if (automatic && (x < keepFrom || x > keepTo)) {
        Curve.DeletePoint(j);
        continue;
      }
      const double c = TSample32::GetInterpolated(cumulative, static_cast<float>(x)) / total;
      // With 5 points, Low 55 and High 255, point 2 gives (2 x 200 + 4 x 55) / (255 x 4) = 620 /
      // 1020, which is level 155 as a fraction of 255.
      const double y =
          (static_cast<double>(j) * (High - Low) + static_cast<double>(points - 1) * Low) / (255.0 * (points - 1));
      int32_t px, py;
      // One direction has the share across and the level up, the other is its mirror image; each
      // axis has its own scale, so the factors change places too.
      if (FromDistribution) {
        px = std::clamp(RoundHalfEven<int32_t>(c * 16384), 0, static_cast<int32_t>(TEnvelopeDots::MaxX));
        py = RoundHalfEven<int32_t>(y * 32767);
      } else {
        px = RoundHalfEven<int32_t>(y * 16384);
        py = std::min(RoundHalfEven<int32_t>(c * 32767), static_cast<int32_t>(TEnvelopeDots::MaxY));
      }
      Curve.SetPoint(j, std::clamp(px, 0, static_cast<int32_t>(TEnvelopeDots::MaxX)),
                     std::clamp(py, 0, static_cast<int32_t>(TEnvelopeDots::MaxY)));
    }
    Curve.SortAndFix();
    Curve.Recalc();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in EqualizeHistogramByCurve");
  }
}

// Builds a histogram of Levels bins for each channel over that channel's range and hands it on to
// make the curve. The image is only read here, so pixels filtered by an earlier range search are
// used as they are.
bool EqualizeHistogramByCurves(const TImage32& Image, TEnvelopeDots& R, TEnvelopeDots& G, bool FromDistribution,
                               int32_t Levels, int32_t MaxB, int32_t MaxG, int32_t MaxR, int32_t MinB, int32_t MinG,
                               int32_t MinR, TEnvelopeDots& B) {
  try {
    if (Levels < 2 || Levels > kMaxLevels) {
      ShowMessageProc("EqualizeHistogramByCurves: " + std::to_string(Levels) + " levels, 2 to " +
                      std::to_string(kMaxLevels) + " are possible");
      return false;
    }
    const std::array<int32_t, 3> mn{MinR, MinG, MinB};
    const std::array<int32_t, 3> mx{MaxR, MaxG, MaxB};
    std::array<TSample32Holder, 3> histograms{TSample32Holder(Levels), TSample32Holder(Levels),
                                              TSample32Holder(Levels)};
    for (auto& h : histograms) {
      // A failed allocation is turned into an exception so that the handler below reports it and
      // returns false.
      if (h->Data == nullptr) throw std::bad_alloc();
      TSample32::Clear(*h);
    }
    for (int64_t i = 0; i < Image.Size && Image.Data != nullptr; ++i) {
      const uint32_t px = Image.Data[i];
      if (!Counts(px)) continue;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const int64_t span = std::max<int64_t>(1, static_cast<int64_t>(mx[ch]) - mn[ch]);
        // With 11 levels and a range of 50 to 250, a channel of 150 lands in bin 10 x 100 / 200 =
        // 5. Colours outside the given range are counted in the first or last bin by the clamp.
        const int64_t bin = static_cast<int64_t>(Levels - 1) * (ChannelOf(px, ch) - mn[ch]) / span;
        histograms[ch]->Data[std::clamp<int64_t>(bin, 0, Levels - 1)] += 1;
      }
    }
    const std::array<TEnvelopeDots*, 3> curves{&R, &G, &B};
    for (int32_t ch = 0; ch < 3; ++ch)
      EqualizeHistogramByCurve(*histograms[ch], *curves[ch], mn[ch], FromDistribution, Levels, mx[ch]);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in EqualizeHistogramByCurves, MinR=" + std::to_string(MinR) +
                    " MaxR=" + std::to_string(MaxR));
    return false;
  }
  return true;
}

// Changes the image in place, pixels with low alpha included, and keeps each alpha. Amount blends
// between the old value and the curve: 0 leaves the image unchanged, 1 takes the curve in full.
void ApplyCurvesToImage32(TImage32& Image, const TEnvelopeDots& R, const TEnvelopeDots& G, float Amount,
                          const TEnvelopeDots& B) {
  if (Image.Data == nullptr) return;
  // A byte has 256 values: one table per channel instead of a curve per pixel.
  std::array<std::array<uint32_t, 256>, 3> table{};
  const std::array<const TEnvelopeDots*, 3> curves{&R, &G, &B};
  const double a = Amount;
  for (int32_t ch = 0; ch < 3; ++ch) {
    for (int32_t c = 0; c < 256; ++c) {
      // The curve's output is brought to byte scale before blending. For c = 100, a curve value of
      // 140 and Amount 0.5, the table holds 120.
      const double y = curves[ch]->GetValueS(static_cast<float>(c * 16384.0 / 255.0)) / 128.502;
      table[ch][static_cast<size_t>(c)] =
          static_cast<uint32_t>(std::clamp(RoundHalfEven<int32_t>(a * y + (1 - a) * c), 0, 255));
    }
  }
  for (int64_t i = 0; i < Image.Size; ++i) {
    const uint32_t px = Image.Data[i];
    Image.Data[i] =
        (px & 0xFF000000u) | table[0][(px >> 16) & 0xFF] << 16 | table[1][(px >> 8) & 0xFF] << 8 | table[2][px & 0xFF];
  }
}

// Splits three channel curves into a common Master and per-channel remainders, so that master and
// remainder in the chosen order reproduce the original curve closely. The remainder is the channel
// combined with the master's inverse, placed before the channel when the master comes first and
// after it otherwise.
void ExtractMasterCurveFromRGB(TEnvelopeDots& R, TEnvelopeDots& G, TEnvelopeDots& B, bool MasterFirst,
                               TEnvelopeDots& Master) {
  try {
    // The merge has to come first, because the loop overwrites R, G and B with their remainders.
    Master.MergeFrom3(R, G, B);
    for (TEnvelopeDots* channel : {&R, &G, &B}) {
      // Made afresh for each channel, since composing in the first branch changes it.
      TEnvelopeDots inverse;
      inverse.CopyFrom(&Master);
      inverse.SwapXY();
      // Dense enough that composing through it follows the curve, not its chords.
      inverse.Subdivide(1639);
      if (MasterFirst) {
        // If Master takes 0.4 to 0.5 and red takes 0.4 to 0.6, the new red takes 0.5 to 0.6.
        inverse.Compose(*channel);
        // The swapped curve has points only over the outputs Master reaches, so the composed curve
        // can stop short of the full input range.
        inverse.ExtendEnds(false, false, 1.0f);
        channel->CopyFrom(&inverse);
      } else {
        // Compose maps the curve's own points only: between a few points
        // the spline would stray from the composed curve.
        channel->Subdivide(1639);
        // Here the master acts last: if red takes 0.4 to 0.6 and Master takes 0.5 to 0.6, the new
        // red takes 0.4 to 0.5.
        channel->Compose(inverse);
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ExtractMasterCurveFromRGB");
  }
}
