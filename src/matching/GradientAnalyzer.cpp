/*
 * Turns a list of colours into a band of hue and saturation over 256 lightness levels, kept as a
 * lower and an upper table. CalculateGradientBounds fills the tables, and drawing and ValueAt read
 * them afterwards. Hue is counted in turns and may leave 0..1, so that neighbouring colours stay
 * close across red; it is wrapped back only on output. For a pair of gradients, Align must run
 * after both are calculated, since it sets the shared ranges that HueToX and SaturationToX map to
 * pixels.
 */
#include "matching/GradientAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "base/ImagesDrawing.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"

namespace {

int32_t Round(double x) { return RoundHalfEven<int32_t>(x); }

// Cuts toward zero: 1.25 gives 0.25, while -0.25 stays -0.25.
float FracKeepSign(float x) { return x - std::trunc(x); }

// A hue brought back into a turn for drawing.
float WrapForDrawing(float hue) {
  if (hue < 0) hue += 1;
  if (hue > 1) hue = FracKeepSign(hue);
  return hue;
}

}  // namespace

TGradientAnalyzer::TGradientAnalyzer() : ForwardConverter(&RGBToHSL), InverseConverter(&HSLToRGB) {}

// A lightness of 0 in Upper marks a level as empty, so nothing of the band is drawn after a reset.
void TGradientAnalyzer::Reset() {
  HueMin = HueMax = SatMin = SatMax = 0;
  LevelLow = LevelHigh = 0;
  Lower.fill(TEntry{});
  Upper.fill(TEntry{});
}

void TGradientAnalyzer::CalculateGradientBounds(const TImage128& colours) {
  if (colours.Size < 2 || !colours.Data) {
    Reset();
    return;
  }
  // Declared outside the try so that the handler can report the levels reached.
  int32_t l1 = 0, l2 = 0;
  try {
    struct THSL {
      float H, S, L;
    };
    std::vector<THSL> list(size_t(colours.Size));
    for (int64_t i = 0; i < colours.Size; ++i) {
      const TBGRAPixel128& p = colours.Data[i];
      THSL& c = list[size_t(i)];
      ForwardConverter(c.H, c.S, c.L, p.R, p.G, p.B);
      c.L = std::min(c.L, 1.0f);
    }
    // A stable sort keeps colours of equal lightness in input order, which the hue steps below
    // depend on.
    std::stable_sort(list.begin(), list.end(), [](const THSL& a, const THSL& b) { return a.L < b.L; });
    for (size_t k = 1; k < list.size(); ++k) {
      // Takes the short way round the hue circle: after 0.95, a hue of 0.05 becomes 1.05. The
      // comparison uses the predecessor as already shifted, so a shift carries on along the list.
      if (list[k].H > list[k - 1].H + 0.5f)
        list[k].H -= 1;
      else if (list[k].H < list[k - 1].H - 0.5f)
        list[k].H += 1;
    }
    Upper.fill(TEntry{});
    HueMin = HueMax = list[0].H;
    SatMin = SatMax = list[0].S;
    for (const THSL& c : list) {
      HueMin = std::min(HueMin, c.H);
      HueMax = std::max(HueMax, c.H);
      SatMin = std::min(SatMin, c.S);
      SatMax = std::max(SatMax, c.S);
    }
    for (size_t k = 0; k + 1 < list.size(); ++k) {
      l1 = std::min(Round(255.0 * list[k].L), 255);
      l2 = std::min(Round(255.0 * list[k + 1].L), 255);
      // Two colours on one level have no span to divide by. If all colours share a level, the
      // tables stay empty.
      if (l2 <= l1) continue;
      for (int32_t i = std::max(l1, 0); i <= l2; ++i) {
        const double span = l2 - l1;
        // Linear between the two colours: from level 100 with hue 0.2 to level 104 with hue 0.4,
        // level 101 gets (3 * 0.2 + 1 * 0.4) / 4 = 0.25.
        Upper[size_t(i)] = {float(((l2 - i) * double(list[k].H) + (i - l1) * double(list[k + 1].H)) / span),
                            float(((l2 - i) * double(list[k].S) + (i - l1) * double(list[k + 1].S)) / span),
                            float(i / 255.0), 0.0f};
      }
    }
    Lower = Upper;
    LevelLow = std::clamp(Round(255.0 * list.front().L), 0, 255);
    LevelHigh = std::clamp(Round(255.0 * list.back().L), 0, 255);

    // The envelopes: chords over windows of up to 25 levels on either side
    // raise the upper and lower the lower table, so a gradient with sparse
    // swatches gets a band rather than a line.
    auto chord = [&](int32_t r, int32_t q, int32_t i) {
      const double t = double(i - r) / double(q - r);
      // Only hue and saturation are widened; lightness stays the level itself in both tables.
      for (size_t c = 0; c < 2; ++c) {
        const double up = (1 - t) * Upper[size_t(r)][c] + t * Upper[size_t(q)][c];
        if (up > Upper[size_t(i)][c]) Upper[size_t(i)][c] = float(up);
        const double low = (1 - t) * Lower[size_t(r)][c] + t * Lower[size_t(q)][c];
        if (low < Lower[size_t(i)][c]) Lower[size_t(i)][c] = float(low);
      }
    };
    // The tables change in place, so later chords start from values already widened, and another
    // loop order would give another band.
    for (int32_t b = LevelLow; b <= LevelHigh - 2; ++b) {
      {
        const int32_t r = b, q = std::min(b + 25, LevelHigh);
        for (int32_t i = r; i <= q - 1; ++i) chord(r, q, i);
      }
      {
        const int32_t q = b, r = std::max(b - 25, LevelLow);
        for (int32_t j = q - 1; j >= r; --j) chord(r, q, j);
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TGradientAnalyzer.CalculateGradientBounds, L1=" + std::to_string(l1) +
                      " L2=" + std::to_string(l2));
  }
}

void TGradientAnalyzer::DrawGradientAnalyzer(TImage32& picture, float& hueMin, float& hueMax, float& satMin,
                                             float& satMax) const {
  // Widens a very narrow hue range in the caller's variables, even when there is no picture to
  // draw on.
  if (hueMax - hueMin < 0.05f) {
    hueMax = hueMax + 0.05f - (hueMax - hueMin) / 2;
    hueMin = hueMin - (0.05f - (hueMax - hueMin) / 2);
  }
  if (!picture.Data || picture.Width <= 0 || picture.Height <= 0) return;
  const double hueRange = std::max(double(hueMax) - hueMin, 0.01);
  const double satRange = std::max(double(satMax) - satMin, 0.01);
  const int32_t h = picture.Height / 2;
  // The upper half shows hue, the lower half saturation. The bands end 3 pixels past their value,
  // so the highest hue reaches row m + 3 = h - 1, just above the dividing line.
  const int32_t m = h - 4;
  int32_t e = 0;
  try {
    auto put = [&](int32_t x, int32_t y, float hue, float sat, float light) {
      if (x < 0 || x >= picture.Width || y < 0 || y >= picture.Height) return;
      TBGRAPixel128 p;
      InverseConverter(p.R, p.G, p.B, hue, sat, light);
      p.A = 0;
      picture.Data[int64_t(y) * picture.Width + x] = PixelToBGRA32FNoClamp(p);
    };
    for (e = 0; e < 256; ++e) {
      const TEntry& lo = Lower[size_t(e)];
      const TEntry& up = Upper[size_t(e)];
      if (up[2] == 0) continue;
      const int32_t t = std::max(0, Round((lo[0] - hueMin) * m / hueRange));
      const int32_t o = Round((up[0] - hueMin) * m / hueRange) + 3;
      for (int32_t i = t; i <= o; ++i) {
        const double f = o == t ? 0.0 : double(i - t) / double(o - t);
        put(e, i, WrapForDrawing(float((1 - f) * lo[0] + f * up[0])), up[1], up[2]);
      }
      const int32_t u = Round((lo[1] - satMin) * m / satRange);
      const int32_t w = Round((up[1] - satMin) * m / satRange) + 3;
      for (int32_t a = u; a <= w; ++a) {
        const double f = w == u ? 0.0 : double(a - u) / double(w - u);
        // Saturation grows upward from the bottom: a = 0 is row 2 * h - 1. The minimum catches
        // negative a, from values below satMin.
        put(e, std::min(2 * h - a - 1, picture.Height - 1), WrapForDrawing(up[0]), float((1 - f) * lo[1] + f * up[1]),
            up[2]);
      }
    }
    DrawLine(picture, 0, h, picture.Width - 1, h, 0xFF808080u);
  } catch (const std::exception&) {
    // The loop leaves e at 256 when DrawLine runs, hence the clamp.
    const TEntry& lo = Lower[size_t(std::clamp(e, 0, 255))];
    ShowMessageProc("Exception in DrawGradientAnalyzer, CMin=" + HSLPixelToText({lo[0], lo[1], lo[2], lo[3]}));
  }
}

// Reads the middle of the band. The hue can come out negative, and a level without colours gives
// zeros.
void TGradientAnalyzer::ValueAt(float level, float& hue, float& saturation, float& lightness) const {
  const size_t i = size_t(std::clamp(Round(255.0 * level), 0, 255));
  hue = FracKeepSign((Lower[i][0] + Upper[i][0]) / 2);
  saturation = (Lower[i][1] + Upper[i][1]) / 2;
  lightness = (Lower[i][2] + Upper[i][2]) / 2;
}

// Ranges and tables must move together, or the band would be drawn off its range.
void TGradientAnalyzer::Shift(float d) {
  HueMin += d;
  HueMax += d;
  for (TEntry& e : Lower) e[0] += d;
  for (TEntry& e : Upper) e[0] += d;
}

// Maps to the left half: with width 202 and range 0..1, hue 0.25 lands on 0.25 * 100 = 25.
int32_t TGradientAnalyzer::HueToPixel(int32_t width, float hue, float maximum, float minimum) {
  double r = double(maximum) - minimum;
  if (r < 0.01) r = 0.01;
  return Round((hue - minimum) * ((width / 2) - 1) / r);
}

// Maps to the right half, mirrored: with width 200 and range 0..1, 0.25 lands on 100 + 75 = 175.
int32_t TGradientAnalyzer::SatToPixel(int32_t width, float value, float maximum, float minimum) {
  double r = double(maximum) - minimum;
  if (r < 0.01) r = 0.01;
  return width / 2 + Round((1 - (value - minimum) / r) * (width / 2));
}

// Tables already filled keep the old model until CalculateGradientBounds runs again.
void TDoubleGradientAnalyzer::SetColorModel(TGradientForward forward, TGradientInverse inverse) {
  for (TGradientAnalyzer* g : {&Source, &Reference}) {
    g->ForwardConverter = forward;
    g->InverseConverter = inverse;
  }
}

void TDoubleGradientAnalyzer::Align() {
  auto copyBounds = [](TGradientAnalyzer& to, const TGradientAnalyzer& from) {
    to.HueMin = from.HueMin;
    to.HueMax = from.HueMax;
    to.SatMin = from.SatMin;
    to.SatMax = from.SatMax;
  };
  // A grey or empty side takes over the other's ranges, so that it does not stretch the shared
  // ones.
  if (Reference.SatMax < 0.001f) copyBounds(Reference, Source);
  if (Source.SatMax < 0.001f) copyBounds(Source, Reference);
  // The sums are twice the centres, so a difference above 1 means more than half a turn. Source
  // 0..0.2 and Reference 0.8..1 give 0.2 and 1.8, and Reference moves to -0.2..0.
  const float cs = Source.HueMin + Source.HueMax;
  const float cr = Reference.HueMin + Reference.HueMax;
  if (cr - 1 > cs)
    Reference.Shift(-1);
  else if (cr + 1 < cs)
    Reference.Shift(1);
  HueMin = std::min(Source.HueMin, Reference.HueMin);
  SatMin = std::min(Source.SatMin, Reference.SatMin);
  HueMax = std::max(Source.HueMax, Reference.HueMax);
  SatMax = std::max(Source.SatMax, Reference.SatMax);
}

int32_t TDoubleGradientAnalyzer::HueToX(int32_t width, float hue) const {
  // Tries the hue one turn up: in a range of 0.9..1.1, 0.05 is found as 1.05. Hues still outside
  // give -1.
  if (hue < HueMin) hue += 1;
  if (hue < HueMin || hue > HueMax || (HueMin == 0 && HueMax == 0)) return -1;
  return TGradientAnalyzer::HueToPixel(width, hue, HueMax, HueMin);
}

int32_t TDoubleGradientAnalyzer::SaturationToX(int32_t width, float s) const {
  // Written as a negation so that NaN also gives -1.
  if (!(SatMin <= s && s <= SatMax) || (SatMin == 0 && SatMax == 0)) return -1;
  return TGradientAnalyzer::SatToPixel(width, s, SatMax, SatMin);
}
