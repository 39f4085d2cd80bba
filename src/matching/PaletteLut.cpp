/*
 * Fills a 3D LUT that moves colours near each palette source towards its target. The constructor
 * turns the settings into integer weights and radii once, and Fill uses them for every node. In
 * Total mode a node belongs wholly to its nearest visible colour; otherwise the colours overlap
 * with soft weights and the identity fills what they leave. Both ways get the shifted colour from
 * BlendColor.
 */
#include "matching/PaletteLut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/Rounding.h"
#include "lut/Lib3DLUT.h"
#include "lut/LUTSmoothing.h"

double PaletteFalloff(double x) {
  // Written as a negated test so that NaN also gives 0.
  if (!(x > -1.0 && x < 1.0)) return 0.0;
  const double inner = std::cos(std::numbers::pi * x * x / 3.0);
  // The factor 1.3 with the cap makes a flat top: x = 0.5 still gives 1, 0.8 gives about 0.79, and
  // the curve reaches 0 at 1.
  return std::min(1.0, 1.3 * (0.5 + std::cos(2.0 * std::numbers::pi * inner) / 2.0));
}

int32_t PaletteSmoothPasses(int32_t item) {
  static constexpr std::array<int32_t, 5> passes{0, 1, 5, 10, 25};
  return item >= 0 && item < int32_t(passes.size()) ? passes[size_t(item)] : 0;
}

TLab8 UnpackLab8(uint32_t packed) {
  return {int32_t(packed & 255), int32_t((packed >> 8) & 255), int32_t((packed >> 16) & 255)};
}

TPaletteLut::TPaletteLut(const TPaletteLutSettings& settings) : FSettings(settings) {
  FLimit = RoundHalfEven<int64_t>(settings.VariationLimit);
  for (size_t i = 0; i < FDerived.size(); ++i) {
    const TPaletteLutColour& c = settings.Colours[i];
    TDerived& d = FDerived[i];
    d.S = UnpackLab8(ColorToLab(c.Source));
    d.T = UnpackLab8(ColorToLab(c.Target));
    // Priority 0 gives 50 and each 10 more halves it, so a higher priority makes colour distance
    // count less and the colour win more nodes. The radius below grows with priority instead:
    // -100, 0 and 100 give 2, 52 and 102.
    d.PriorityWeight = RoundHalfEven<int64_t>(std::exp2(-c.Priority / 10.0) * 50.0);
    d.ABRadius = RoundHalfEven<int64_t>(100.0 * (c.Priority + 100.0) / 200.0) + 2;
    const int64_t variation = RoundHalfEven<int64_t>(c.Variation);
    // A percentage that rises faster than it falls: variation -100 gives 0, 0 gives 100 and 50
    // gives 250.
    d.Amount = variation <= 0 ? 100 + variation : 100 + 3 * variation;
    const int64_t lumRange = RoundHalfEven<int64_t>(c.LumRange);
    // Total uses this as a weight on squared lightness distance, so a wider range makes it
    // smaller. The soft mode uses it as a half-width, so a wider range makes it larger. The + 2
    // avoids a zero divisor at range 0.
    d.LumFactor = settings.Total ? 1000 / (lumRange + 2) : 3 * lumRange + 2;
  }
}

TLabRecord TPaletteLut::BlendLab(int32_t i, const TLab8& node) const {
  const TDerived& d = FDerived[size_t(i)];
  // Adding 1 to both keeps a black source from dividing by 0. Luminosity 0 leaves the node's
  // lightness alone and 255 applies the full ratio.
  const double ratio = double(d.T.L + 1) / double(d.S.L + 1);
  const double p = std::clamp(FSettings.Luminosity, 0, 255);
  const double f = (p * ratio + 255.0 - p) / 255.0;
  const double limit = double(FLimit);
  // The node's offset from the source is scaled, limited and carried over to the target: an offset
  // of 10 at 250 percent is 25, cut to 20 by a limit of 20. The limit must not be negative, as
  // std::clamp needs ordered bounds.
  const double da = std::clamp(double(node.A - d.S.A) * double(d.Amount) / 100.0, -limit, limit);
  const double db = std::clamp(double(node.B - d.S.B) * double(d.Amount) / 100.0, -limit, limit);
  TLabRecord lab;
  lab.L = float(double(node.L) * 100.0 / 255.0 * f);
  lab.a = float((double(d.T.A) + da - 128.0) * 100.0 / 128.0);
  lab.b = float((double(d.T.B) + db - 128.0) * 100.0 / 128.0);
  return lab;
}

void TPaletteLut::BlendColor(int32_t i, const TLab8& node, float& r, float& g, float& b) const {
  const TLabRecord lab = BlendLab(i, node);
  LabToRGB(r, g, b, lab.L, lab.a, lab.b);
}

// Returns -1 when no colour is visible; on equal distances the lower index wins.
int32_t TPaletteLut::Nearest(const TLab8& node) const {
  int32_t best = -1;
  int64_t bestD = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < int32_t(FDerived.size()); ++i) {
    if (!FSettings.Colours[size_t(i)].Visible) continue;
    const TDerived& d = FDerived[size_t(i)];
    const int64_t da = node.A - d.S.A, db = node.B - d.S.B, dl = node.L - d.S.L;
    const int64_t dist = (da * da + db * db) * d.PriorityWeight + dl * dl * d.LumFactor;
    if (dist < bestD) {
      bestD = dist;
      best = i;
    }
  }
  return best;
}

void TPaletteLut::Fill(T3DLut& lut, int32_t only) const {
  const int32_t n = lut.NumLevels;
  // Two levels are the minimum because positions are divided by n - 1.
  if (n < 2 || !lut.HasPlanes()) return;
  // The Lab of every 8-bit value a node can take, keyed by the node index.
  std::vector<uint8_t> byteOf(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) byteOf[size_t(i)] = RoundHalfEven<uint8_t>(double(i) * 255.0 / double(n - 1));
  for (int32_t bi = 0; bi < n; ++bi)
    for (int32_t gi = 0; gi < n; ++gi)
      for (int32_t ri = 0; ri < n; ++ri) {
        const uint32_t colour = uint32_t(byteOf[size_t(ri)]) | uint32_t(byteOf[size_t(gi)]) << 8 |
                                uint32_t(byteOf[size_t(bi)]) << 16;
        const TLab8 node = UnpackLab8(ColorToLab(colour));
        // The identity uses the exact grid position, not the rounded byte, so nodes no colour
        // reaches stay unchanged.
        const float idR = float(ri) / float(n - 1), idG = float(gi) / float(n - 1), idB = float(bi) / float(n - 1);
        float r = idR, g = idG, b = idB;
        if (FSettings.Total) {
          const int32_t nearest = Nearest(node);
          if (nearest >= 0) {
            // With a single colour selected, nodes won by another colour turn black, which shows
            // the area it owns.
            if (only >= 0 && nearest != only)
              r = g = b = 0;
            else
              BlendColor(nearest, node, r, g, b);
          }
        } else {
          // Above a total weight of 1 the sums are averaged. Below it the identity supplies the
          // rest: w = 0.25 gives a quarter of shifted colour and three quarters of the node's own.
          double sr = 0, sg = 0, sb = 0, w = 0;
          for (int32_t i = 0; i < int32_t(FDerived.size()); ++i) {
            if (!FSettings.Colours[size_t(i)].Visible || (only >= 0 && i != only)) continue;
            const TDerived& d = FDerived[size_t(i)];
            const double da = node.A - d.S.A, db = node.B - d.S.B, dl = node.L - d.S.L;
            const double wAB = PaletteFalloff(std::sqrt(da * da + db * db) / double(d.ABRadius));
            const double wL = PaletteFalloff(dl / double(d.LumFactor));
            const double wi = wAB * wL;
            if (wi <= 0) continue;
            float cr, cg, cb;
            BlendColor(i, node, cr, cg, cb);
            sr += wi * cr;
            sg += wi * cg;
            sb += wi * cb;
            w += wi;
          }
          if (only >= 0) {
            // For a single colour the node's own colour is dimmed by its weight, so nodes out of
            // reach become black.
            r = float(idR * w);
            g = float(idG * w);
            b = float(idB * w);
          } else if (w > 1) {
            r = float(sr / w);
            g = float(sg / w);
            b = float(sb / w);
          } else if (w > 0.0001) {
            r = float(sr + (1 - w) * idR);
            g = float(sg + (1 - w) * idG);
            b = float(sb + (1 - w) * idB);
          }
        }
        lut.SetVal(lut.R.get(), bi, gi, ri, r);
        lut.SetVal(lut.G.get(), bi, gi, ri, g);
        lut.SetVal(lut.B.get(), bi, gi, ri, b);
      }
  // Only the complete LUT is smoothed; smoothing a single colour's view would blur its borders.
  if (only < 0)
    for (int32_t pass = PaletteSmoothPasses(FSettings.SmoothItem); pass > 0; --pass) Smooth(lut, 0);
}
