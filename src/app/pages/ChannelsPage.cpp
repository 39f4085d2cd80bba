#include "app/pages/ChannelsPage.h"

#include <cmath>
#include <numbers>

#include "base/MiscPortable.h"
#include "base/RandomGenerator.h"
#include "base/Rounding.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/Envelope2DDots.h"

namespace {

std::string Percent1(double v) { return FloatToStrDec1(static_cast<float>(v * 100.0)); }

}  // namespace

std::string ChannelMixerRowText(const TMixerMatrix& m, int32_t row) {
  static const char* const labels[3] = {"Red:  ", "Green:", "Blue: "};
  if (row < 0 || row > 2) return {};
  return Tr(labels[row]) + "\t\t" + "  R: " + Percent1(m.At(row, 0)) + "%  \t\t" + "G: " + Percent1(m.At(row, 1)) +
         "%  \t\t" + "B: " + Percent1(m.At(row, 2)) + "%  ";
}

std::string ChannelMixerTotalText(const TMixerMatrix& m, int32_t row) {
  if (row < 0 || row > 2) return {};
  return "Total: " + Percent1(m.At(row, 0) + m.At(row, 1) + m.At(row, 2)) + "%";
}

std::string ChannelMixerEntryText(const std::string& readout) {
  const size_t at = readout.find("R:");
  std::string text = at == std::string::npos ? readout : readout.substr(at);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t' && i + 1 < text.size() && text[i + 1] == '\t') {
      out += "  ";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ParseChannelMixerRow(const std::string& text, double (&row)[3]) {
  float r = 0, g = 0, b = 0;
  if (!ParseRGBTriplet(text, r, g, b)) return false;
  double v[3] = {r, g, b};
  for (double x : v)
    if (!std::isfinite(x)) return false;
  if (std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) < 5)
    for (double& x : v) x *= 100;
  for (int k = 0; k < 3; ++k) row[k] = v[k] / 100.0;
  return true;
}

void RotateChannelMixerHue(TMixerMatrix& m, bool plus, bool input) {
  const float a = plus ? ChannelMixerHueStep : -ChannelMixerHueStep;
  if (input)
    RotateMatrixHueInput(m, a);
  else
    RotateMatrixHueOutput(m, a);
}

void ChannelMixerSaturation(TMixerMatrix& m, bool plus) {
  MatrixSaturationLuma(m, plus ? 1.1f : static_cast<float>(1.0 / 1.1));
}

bool ResetChannelMixerExposure(TMixerMatrix& m) {
  double g = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g += m.At(r, c);
  g /= 3;
  if (!(g > 0.01)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.At(r, c) /= g;
  return true;
}

bool ResetChannelMixerWhiteBalance(TMixerMatrix& m, float (&gains)[3]) {
  // The balance reports a refusal only by leaving its outputs alone: start
  // them at a value it never writes.
  TMixerMatrix trial = m;
  float g[3] = {0, 0, 0};
  BalanceMatrixRows(trial, g[0], g[1], g[2]);
  for (float x : g)
    if (!(x > 0) || !std::isfinite(x)) return false;
  m = trial;
  for (int k = 0; k < 3; ++k) gains[k] = g[k];
  return true;
}

bool InvertChannelMixer(TMixerMatrix& m) {
  TMixerMatrix inverse;
  InvertMatrixTo(m, inverse);
  bool changed = false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) changed = changed || inverse.At(r, c) != m.At(r, c);
  // A singular matrix comes back as its copy; the identity is its own inverse.
  if (!changed) return IsIdentityMatrix(m);
  m = inverse;
  return true;
}

namespace {

void SetIdentityStarts(T2DEnvelopeDots& l) {
  if (l.Cols != 3 || l.Rows != 1) l.SetSize(3, 1);
  for (int c = 0; c < 3; ++c) {
    TDotPoint& s = l.StartDots[static_cast<size_t>(c)][0];
    s.X = ChannelMixerStartX[c];
    s.Y = ChannelMixerStartY[c];
    s.Z = 0;
    s.Enabled = 1;
    s.Pinned = 1;
  }
}

}  // namespace

void ResetChannelMixerLattice(T2DEnvelopeDots& l, bool partial) {
  SetIdentityStarts(l);
  if (partial) {
    l.BlendTowardStart(true, false, 0.1f);
  } else {
    for (int c = 0; c < 3; ++c) {
      TDotPoint& d = l.Dots[static_cast<size_t>(c)][0];
      const TDotPoint& s = l.StartDots[static_cast<size_t>(c)][0];
      d.X = s.X;
      d.Y = s.Y;
      d.Z = 0;
      d.Enabled = 1;
      d.Pinned = 1;
    }
  }
}

int32_t RandomizeChannelMixerLattice(T2DEnvelopeDots& l, bool biased, const TUniformSource& uniform) {
  if (l.Cols < 3 || l.Rows < 1) SetIdentityStarts(l);
  auto draw = [&] { return uniform ? uniform() : RandomFloat(); };
  for (int c = 0; c < 3; ++c) {
    const double a = draw() * 2 * std::numbers::pi;
    const int32_t r = RandomBelow(uniform, 1300);
    TDotPoint& d = l.Dots[static_cast<size_t>(c)][0];
    d.X = RoundHalfEven<int32_t>(r * std::sin(a));
    d.Y = RoundHalfEven<int32_t>(r * std::cos(a));
    if (biased) {
      if (c == 0) d.Y += 500;
      if (c == 1) d.X -= 300, d.Y += 200;
      if (c == 2) d.X -= 300, d.Y -= 200;
    }
  }
  return RandomBelow(uniform, 3);
}

void SwitchChannelMixerForm(T2DEnvelopeDots& l, bool lumaFlag, bool fromCamera, bool toCamera) {
  if (fromCamera == toCamera || l.Cols < 3) return;
  TMixerMatrix m;
  MatrixIdentity(m);
  GridBoxToChannelMixer(&l, m, lumaFlag, true, fromCamera);
  ChannelMixerToGridBox(m, &l, true, toCamera);
}

void SetChannelMixerRow(T2DEnvelopeDots& l, bool lumaFlag, bool camera, int32_t row, const double (&values)[3]) {
  if (row < 0 || row > 2 || l.Cols < 3) return;
  TMixerMatrix m;
  MatrixIdentity(m);
  GridBoxToChannelMixer(&l, m, lumaFlag, true, camera);
  for (int c = 0; c < 3; ++c) m.At(row, c) = values[c];
  ChannelMixerToGridBox(m, &l, true, camera);
}
