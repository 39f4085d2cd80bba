/*
 * Compares the sampled chart colours, after the optional LUT, with their references and turns the
 * result into readout texts, marker values and label colours. One pass over the pairs gathers the
 * colour differences and, for near-neutral patches, sums of linear light. The texts for Delta E,
 * contrast and exposure come from those totals. A second pass groups patches of like grey to
 * measure how evenly the chart is lit, using the mapped colours the first pass left behind, so the
 * order of the two matters.
 */
#include "matching/ChartDeltaE.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorLab.h"

namespace {

float LinearSum(const TChartColourSpace& colour, const TBGRAPixel128& p) {
  return colour.Decode(p.R) + colour.Decode(p.G) + colour.Decode(p.B);
}

// One decimal with "+" in front of a positive value.
std::string SignedStops(double x) {
  // The sign is decided on the rounded text, so 0.04 shows as "0.0" and not "+0.0".
  const std::string text = FloatToStrDec1(float(x));
  return (x > 0 && text != "0.0") ? "+" + text : text;
}

// Starts with Min above Max, a state that lasts until the first Add; the callers' range tests rely
// on it to recognise an empty set.
struct TMinMax {
  double Min = std::numeric_limits<double>::max();
  double Max = std::numeric_limits<double>::lowest();
  void Add(double v) {
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
};

}  // namespace

const char* DeltaESuffix(TDeltaEFormula formula) {
  switch (formula) {
    case TDeltaEFormula::CIE94:
      return "94";
    case TDeltaEFormula::CIEDE2000:
      return "00";
    default:
      return "76";
  }
}

// Each channel becomes half plus a quarter of itself plus 63, so 0 gives 63 and 255 gives 127 + 63
// + 63 = 253. The masks drop bits shifted in from the neighbouring channel, and as no sum passes
// 255 nothing carries over.
uint32_t LightenedLabelColour(const TBGRAPixel128& target) {
  const uint32_t c = PixelToColorF(target);
  return ((c >> 1) & 0x7F7F7Fu) + ((c >> 2) & 0x3F3F3Fu) + 0x3F3F3Fu;
}

// Takes back the number from the text built in out.Exposure below, so the prefix must stay the
// same in both places. Text without the prefix gives 0.
double ExposureFromReadout(const std::string& text) {
  const std::string prefix = "Exposure: ";
  const size_t at = text.find(prefix);
  return at == std::string::npos ? 0.0 : StrToFloatLoose(text.substr(at + prefix.size()));
}

void CalculateColorCheckerDeltaE(const TChartDeltaEInput& input, TChartDeltaEReadout& out) {
  // Clearing first means that an early return leaves Computed false and no readout from the
  // previous run.
  out = TChartDeltaEReadout{};
  if (!input.Pairs || !input.Table || !input.Colour) return;
  const TImage128& source = input.Pairs->Source.I;
  const TImage128& target = input.Pairs->Target.I;
  if (!source.Data || !target.Data || source.Size == 0) return;
  const TTessellonTable& table = *input.Table;
  void* toLab = input.Colour->RGBToLabTransform();
  const int64_t n = std::min(source.Size, target.Size);

  // The copy the LUT maps; the stored pairs stay as sampled.
  std::vector<TBGRAPixel128> cur(source.Data, source.Data + n);
  // -1 marks a patch that was not compared; the selected patch's readout is shown only for values
  // from 0 up.
  std::vector<float> dE(size_t(n), -1.0f);
  out.Markers.assign(size_t(n), 0);
  double sum = 0, greySum = 0, colourSum = 0;
  int64_t count = 0, greyCount = 0, colourCount = 0;
  float largest = -1;
  int32_t largestAt = -1;
  TMinMax curSums, refSums, ratios;
  double ratioSum = 0;
  int64_t ratioCount = 0;
  for (int64_t i = 0; i < n; ++i) {
    try {
      if (input.Lut) input.Lut->ProcessColorRecord(cur[size_t(i)], cur[size_t(i)]);
      const TBGRAPixel128 &c = cur[size_t(i)], &t = target.Data[i];
      // A reference with alpha 0 or less counts as absent: the patch stays out of every mean and
      // gets no marker.
      if (t.A <= 0) continue;
      float d = 0;
      switch (input.Formula) {
        case TDeltaEFormula::CIE94:
          d = RGBCalcDeltaE94CMS(toLab, t.R, t.G, t.B, c.R, c.G, c.B);
          break;
        case TDeltaEFormula::CIEDE2000:
          d = RGBCalcDeltaE2000CMS(toLab, t.R, t.G, t.B, c.R, c.G, c.B);
          break;
        default:
          d = RGBCalcDeltaE76CMS(toLab, t.R, t.G, t.B, c.R, c.G, c.B);
      }
      dE[size_t(i)] = d;
      // Strictly greater, so the first of equal patches is named; starting from -1 lets even a
      // difference of 0 set the index.
      if (d > largest) largest = d, largestAt = int32_t(i);
      if (input.MarkBigDeltaE && d > 1.5f) out.Markers[size_t(i)] = 255;
      if (i == input.CurrentDot) out.CurrentDeltaE = d;
      sum += d;
      ++count;
      const bool patch = table.ValidIndex(i);
      const TTessellonPatch* p = patch ? &table.Patches[size_t(i)] : nullptr;
      // Neutrality is judged by the table's Lab reference, not by the sampled colour, so a strong
      // cast in the picture does not move a grey patch to the colour group. Pairs beyond the table
      // count as colours.
      if (p && std::fabs(p->LabA) < 3 && std::fabs(p->LabB) < 3 && p->LabL > 0) {
        const double cs = LinearSum(*input.Colour, c), ts = LinearSum(*input.Colour, t);
        curSums.Add(cs);
        refSums.Add(ts);
        // A reference that is almost black would blow up the quotient, so it adds nothing to the
        // exposure figures.
        if (ts > 1e-6) {
          ratioSum += cs / ts;
          ++ratioCount;
          ratios.Add(cs / ts);
        }
        greySum += d;
        ++greyCount;
      } else {
        colourSum += d;
        ++colourCount;
      }
    } catch (const std::exception&) {
      ShowMessageProc("Exception in CalculateColorCheckerDeltaE 1.1, I=" + std::to_string(i));
    }
  }
  out.Computed = true;
  const std::string suffix = DeltaESuffix(input.Formula);
  auto mean = [](double s, int64_t k) { return k > 0 ? s / double(k) : 0.0; };
  if (input.Display == 0) {
    out.DeltaE = "AvgDE" + suffix + ": " + FloatToStrDec2(float(mean(sum, count)));
    out.MaxDeltaE = "MaxDE: " + FloatToStrDec2(std::max(largest, 0.0f)) + " (" +
                    TessellonPatchIndexToName(table, largestAt, false) + ")";
    if (largestAt >= 0) out.MaxDeltaEColour = LightenedLabelColour(target.Data[largestAt]);
  } else {
    out.DeltaE = "ColDE" + suffix + ": " + FloatToStrDec2(float(mean(colourSum, colourCount)));
    out.MaxDeltaE = "GreyDE" + suffix + ": " + FloatToStrDec2(float(mean(greySum, greyCount)));
  }
  const int32_t dot = input.CurrentDot;
  if (dot >= 0 && dot < n && table.ValidIndex(dot) && dE[size_t(dot)] >= 0) {
    out.SelectedVisible = true;
    out.Selected =
        "SelDE: " + FloatToStrDec2(dE[size_t(dot)]) + " (" + TessellonPatchIndexToName(table, dot, false) + ")";
    out.SelectedColour = LightenedLabelColour(target.Data[dot]);
    out.SelectedCur = cur[size_t(dot)];
    out.SelectedRef = target.Data[dot];
  }
  // An empty set has a huge Min but fails the test on Max. With sums from 0.1875 to 3.0 the ratio
  // is 16, which reads as 4.0 stops.
  const bool curData = curSums.Min >= 1e-4 && curSums.Max > 0, refData = refSums.Min >= 1e-4 && refSums.Max > 0;
  out.Contrast = (curData && refData && curSums.Min <= curSums.Max)
                     ? "Contrast: Cur:" + FloatToStrDec1(float(std::log2(curSums.Max / curSums.Min))) +
                           " Ref: " + FloatToStrDec1(float(std::log2(refSums.Max / refSums.Min))) + " stops"
                     : "Contrast: N/A";
  // The mean is taken over the ratios before the logarithm: ratios 1 and 2 average 1.5, giving
  // "Exposure: 0.6 (0.0..+1.0)".
  if (ratioCount == 0 || ratioSum <= 0.001 || ratios.Min <= 0 || ratios.Max <= 0)
    out.Exposure = "Exposure: -";
  else
    out.Exposure = "Exposure: " + FloatToStrDec1(float(std::log2(ratioSum / double(ratioCount)))) + " (" +
                   SignedStops(std::log2(ratios.Min)) + ".." + SignedStops(std::log2(ratios.Max)) + ")";

  // Patches of one grey level lit differently show uneven light.
  double D = 0;
  // Stops a patch already grouped from starting a group of its own; it may still join a later one,
  // as the inner loop does not look at this flag.
  std::vector<bool> visited(size_t(n), false);
  for (int64_t g = 0; g < n && g < table.Count; ++g) {
    const TTessellonPatch& pg = table.Patches[size_t(g)];
    if (visited[size_t(g)] || !(std::fabs(pg.LabA) < 1.5f && std::fabs(pg.LabB) < 1.5f && pg.LabL > 0)) continue;
    TMinMax group;
    for (int64_t j = 0; j < n && j < table.Count; ++j) {
      const TTessellonPatch& pj = table.Patches[size_t(j)];
      // Members are measured against the patch that opened the group, not against each other, so
      // two of them may differ by more than 0.8.
      if (pj.LabL <= 0 || std::fabs(pj.LabL - pg.LabL) >= 0.8f || std::fabs(pj.LabA - pg.LabA) >= 0.8f ||
          std::fabs(pj.LabB - pg.LabB) >= 0.8f)
        continue;
      visited[size_t(j)] = true;
      if (target.Data[j].A > 0) group.Add(LinearSum(*input.Colour, cur[size_t(j)]));
    }
    // A group of one gives the ratio 1, which the text below shows as "---"; sums of 1.0 and 1.1
    // give log2(1.1), or 0.14. The worst group decides.
    if (group.Min > 0 && group.Min <= group.Max) D = std::max(D, group.Max / group.Min);
  }
  const TChartDeviation& dev = input.Deviation;
  // The deviations are shown in 8-bit steps: 0.02 becomes 5.1 and prints as 5.
  std::string T = "B:" + std::to_string(RoundHalfEven(dev.LargestBlack * 255.0)) + "(" +
                  TessellonPatchIndexToName(table, dev.BlackIndex, false) + ")" +
                  " W:" + std::to_string(RoundHalfEven(dev.LargestWhite * 255.0)) + "(" +
                  TessellonPatchIndexToName(table, dev.WhiteIndex, false) + ")";
  if (!input.CompensationEnabled) T += " [disabled]";
  out.Deviation = D > 1 ? "Deviation: " + FloatToStrDec2(float(std::log2(D))) + " exp " + T : "Deviation: --- " + T;
}
