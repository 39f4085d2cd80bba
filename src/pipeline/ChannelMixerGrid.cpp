#include "pipeline/ChannelMixerGrid.h"

#include <cmath>
#include <string>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/RandomGenerator.h"
#include "platform/PlatformMessages.h"

void ChannelMixerToGridBox(const TMixerMatrix& M, T2DEnvelopeDots* Grid, bool Triangular, bool ColumnMode) {
  if (!Grid) {
    PlainMessageBox("ChannelMixerToGridBox error: gridbox=nil");
    return;
  }
  if (Grid->Cols < 3 || Grid->Rows < 1 || !Grid->HasDots()) {
    PlainMessageBox(Grid->Name + "ChannelMixerToGridBox error: colcount=" + std::to_string(Grid->Cols));
    return;
  }
  if (!ColumnMode) {
    for (int r = 0; r < 3; ++r) {
      float X, Y, Bright;
      RGBToCircle(X, Y, Bright, static_cast<float>(M.At(r, 0)), static_cast<float>(M.At(r, 1)),
                  static_cast<float>(M.At(r, 2)), Triangular);
      TDotPoint& d = Grid->Dots[r][0];
      d.X = RoundHalfEven<int32_t>(1000.0 * X);
      d.Y = RoundHalfEven<int32_t>(1000.0 * Y);
      d.Z = RoundHalfEven<int32_t>(25.0 * Bright);
    }
  } else {
    float Br[3];
    for (int r = 0; r < 3; ++r) {
      const float S = static_cast<float>(M.At(r, 0) + M.At(r, 1) + M.At(r, 2));
      Br[r] = S <= 0.01f ? 1.0f : static_cast<float>(std::log(double(S)) / std::log(1.1));
    }
    TMixerMatrix N = M;
    NormalizeMatrixColumnSums(N);
    for (int c = 0; c < 3; ++c) {
      float X, Y, Bright;
      RGBToCircle(X, Y, Bright, static_cast<float>(N.At(0, c)), static_cast<float>(N.At(1, c)),
                  static_cast<float>(N.At(2, c)), Triangular);
      TDotPoint& d = Grid->Dots[c][0];
      d.X = RoundHalfEven<int32_t>(1000.0 * X);
      d.Y = RoundHalfEven<int32_t>(1000.0 * Y);
      d.Z = RoundHalfEven<int32_t>(25.0 * Br[c]);
    }
  }
  Grid->NotifyChange();
}

void GridBoxToChannelMixer(T2DEnvelopeDots* Grid, TMixerMatrix& M, bool UseBrightness, bool Triangular,
                           bool ColumnMode) {
  if (!Grid) {
    PlainMessageBox("GridBoxToChannelMixer error: gridbox=nil");
    return;
  }
  if (Grid->Cols < 3 || Grid->Rows < 1 || !Grid->HasDots()) {
    PlainMessageBox(Grid->Name + "GridBoxToChannelMixer error: colcount=" + std::to_string(Grid->Cols));
    return;
  }
  if (!ColumnMode) {
    for (int r = 0; r < 3; ++r) {
      const TDotPoint& d = Grid->Dots[r][0];
      const float bright = UseBrightness ? static_cast<float>(d.Z / 25.0) : 0.0f;
      CircleToRGB(M.At(r, 0), M.At(r, 1), M.At(r, 2), static_cast<float>(d.X / 1000.0),
                  static_cast<float>(d.Y / 1000.0), bright, Triangular, true, false);
    }
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const TDotPoint& d = Grid->Dots[c][0];
    CircleToRGB(M.At(0, c), M.At(1, c), M.At(2, c), static_cast<float>(d.X / 1000.0), static_cast<float>(d.Y / 1000.0),
                0, Triangular, true, false);
  }
  NormalizeMatrixRows(M);
  if (UseBrightness)
    for (int r = 0; r < 3; ++r) {
      const double k = std::pow(1.1, Grid->Dots[r][0].Z / 25.0);
      for (int c = 0; c < 3; ++c) M.At(r, c) *= k;
    }
}

void RandomizeMatrixKeepColor(TMixerMatrix& M, float R, float G, float B, float Unused) {
  RandomizeMatrixKeepColor(M, R, G, B, Unused, [] { return RandomFloat(); });
}
