/*
 * Builds, combines, inverts and fits 3 x 3 channel-mixing matrices, and maps weight triples to and
 * from a plane in which grey sits at the origin. The editing operations change the caller's matrix
 * in place and work on its nine coefficients; the offsets enter the arithmetic only in
 * ApplyMatrixToImage. The two fits return 0 and leave the matrix as it was when their source
 * colours cannot determine one. CircleToRGB retraces the steps of RGBToCircle backwards, so a
 * change to one mapping needs its counterpart in the other. No state is kept between calls.
 */
#include "colour/ColorMatrices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/MiscPortable.h"
#include "base/TextParsing.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kThird = 1.0f / 3.0f;  // 0.33333334 as a 32-bit float

float F32(double v) { return static_cast<float>(v); }

double Det(const TMixerMatrix& M) {
  return M.m00 * (M.m11 * M.m22 - M.m12 * M.m21) - M.m01 * (M.m10 * M.m22 - M.m12 * M.m20) +
         M.m02 * (M.m10 * M.m21 - M.m11 * M.m20);
}

// Nine coefficients of A x B (offsets of the result are A's).
TMixerMatrix Multiply(const TMixerMatrix& A, const TMixerMatrix& B) {
  TMixerMatrix R = A;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      R.At(r, c) = A.At(r, 0) * B.At(0, c) + A.At(r, 1) * B.At(1, c) + A.At(r, 2) * B.At(2, c);
  return R;
}

// Rotation about the grey axis, the same as rotating a pixel's hue.
TMixerMatrix HueRotation(float Angle) {
  const float c = F32(std::cos(double(Angle)));
  const float s = F32(std::sin(double(Angle)));
  // Each row sums to c + 3t = 1, so greys pass unchanged. The angle is in radians and a positive
  // one turns red towards green: at 120 degrees c = -0.5, t = 0.5 and q = 0.5, so the first column
  // becomes (0, 1, 0).
  const double t = (1.0 - c) / 3.0, q = s / std::sqrt(3.0);
  TMixerMatrix R;
  R.m00 = c + t, R.m01 = t - q, R.m02 = t + q;
  R.m10 = t + q, R.m11 = c + t, R.m12 = t - q;
  R.m20 = t - q, R.m21 = t + q, R.m22 = c + t;
  return R;
}

// Distance from the origin to the edge of the colour triangle in the
// direction of (X, Y): 0.5 at the edges' middles, 1 at the corners.
float TriangleFactor(double X, double Y) {
  const float theta = F32(std::atan2(X, -Y));
  // k counts whole 60-degree sectors from the direction of -Y, and phi is the angle to the middle
  // of the edge being hit. The corner (0, 1) gives theta = pi, k = 3, phi = pi/3 and the factor
  // 0.5 / 0.5 = 1. As cos(phi) stays between 0.5 and 1, callers can divide by the result, even at
  // the origin.
  const double k = std::trunc(3.0 * theta / kPi);
  const double phi = (k / 2 - std::trunc(k / 2)) * 2 * kPi / 3 + k * kPi / 3 - theta;
  return F32(0.5 / std::cos(phi));
}

}  // namespace

// ------------------------------------------------------------ elementary

void MatrixIdentity(TMixerMatrix& M) {
  M = TMixerMatrix{};
  M.m00 = M.m11 = M.m22 = 1;
}

void MatrixZero(TMixerMatrix& M) { M = TMixerMatrix{}; }

bool IsIdentityMatrix(const TMixerMatrix& M) {
  // The comparison is exact, so a matrix rotated forth and back may fail it through rounding
  // alone. The offsets are not looked at.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (M.At(r, c) != (r == c ? 1.0 : 0.0)) return false;
  return true;
}

void PremultiplyMatrix(TMixerMatrix& M, const TMixerMatrix& N) {
  TMixerMatrix R = Multiply(N, M);
  // Multiply passes on the offsets of its first operand, here N, so M's own have to be put back
  // before R replaces it.
  R.OffsetR = M.OffsetR;
  R.OffsetG = M.OffsetG;
  R.OffsetB = M.OffsetB;
  M = R;
}

void AddMatrix(TMixerMatrix& M, const TMixerMatrix& N) {
  // Walks the coefficients as one array starting at m00, which relies on the nine doubles standing
  // together in row order in TMixerMatrix. The offsets are not touched.
  for (int k = 0; k < 9; ++k) (&M.m00)[k] += (&N.m00)[k];
}

void ScaleMatrix(TMixerMatrix& M, float K) {
  for (int k = 0; k < 9; ++k) (&M.m00)[k] *= K;
}

void ScaleMatrixDouble(TMixerMatrix& M, double K) {
  for (int k = 0; k < 9; ++k) (&M.m00)[k] *= K;
}

float MatrixMeanRowSum(const TMixerMatrix& M) {
  double s = 0;
  for (int k = 0; k < 9; ++k) s += (&M.m00)[k];
  return F32(s / 3);
}

namespace {

// The inverse's nine coefficients, or false when the matrix is (nearly) singular.
bool Inverse(const TMixerMatrix& M, TMixerMatrix& Inv) {
  const float det = F32(Det(M));
  // The negated comparison also refuses a NaN determinant. The limit is absolute, so scale
  // matters: 0.009 times the identity has the determinant 7.29e-7 and counts as singular.
  if (!(std::fabs(det) >= 1e-6f)) return false;
  // Adjugate divided by determinant. Inv must not be the same object as M, whose entries are still
  // being read while Inv fills up.
  Inv.m00 = (M.m11 * M.m22 - M.m12 * M.m21) / det;
  Inv.m01 = (M.m02 * M.m21 - M.m01 * M.m22) / det;
  Inv.m02 = (M.m01 * M.m12 - M.m02 * M.m11) / det;
  Inv.m10 = (M.m12 * M.m20 - M.m10 * M.m22) / det;
  Inv.m11 = (M.m00 * M.m22 - M.m02 * M.m20) / det;
  Inv.m12 = (M.m02 * M.m10 - M.m00 * M.m12) / det;
  Inv.m20 = (M.m10 * M.m21 - M.m11 * M.m20) / det;
  Inv.m21 = (M.m01 * M.m20 - M.m00 * M.m21) / det;
  Inv.m22 = (M.m00 * M.m11 - M.m01 * M.m10) / det;
  return true;
}

}  // namespace

// A singular M stays as it is, and the caller gets no sign of it.
void InvertMatrix(TMixerMatrix& M) {
  TMixerMatrix inv = M;
  if (Inverse(M, inv)) M = inv;
}

void InvertMatrixTo(const TMixerMatrix& Src, TMixerMatrix& Dst) {
  // Starting from Dst preserves its offsets when the inversion succeeds; the fallback copies Src
  // whole, offsets included.
  TMixerMatrix inv = Dst;
  if (Inverse(Src, inv))
    Dst = inv;
  else
    Dst = Src;
}

void ApplyMatrixToRGB(const TMixerMatrix& M, float& R, float& G, float& B) {
  // All three inputs are saved first because R, G and B are also the outputs; without the copies
  // the green row would read the new red.
  const double r = R, g = G, b = B;
  R = F32(M.m00 * r + M.m01 * g + M.m02 * b);
  G = F32(M.m10 * r + M.m11 * g + M.m12 * b);
  B = F32(M.m20 * r + M.m21 * g + M.m22 * b);
}

void ApplyMatrixToPixel(const TMixerMatrix& M, const TBGRAPixel128& P, TBGRAPixel128& Q) {
  float r = P.R, g = P.G, b = P.B;
  ApplyMatrixToRGB(M, r, g, b);
  Q.R = r;
  Q.G = g;
  Q.B = b;
  Q.A = P.A;
}

void ApplyMatrixToImage(const TMixerMatrix& M, TImage128& Image) {
  if (!Image.Data) return;
  for (int64_t k = 0; k < Image.Size; ++k) {
    TBGRAPixel128& p = Image.Data[k];
    // Offsets shift the inputs and are therefore weighted by the matrix too: OffsetR = 0.1 with
    // m00 = 2 raises output red by 0.2. Results are not clamped and alpha is left alone.
    float r = p.R + M.OffsetR, g = p.G + M.OffsetG, b = p.B + M.OffsetB;
    ApplyMatrixToRGB(M, r, g, b);
    p.R = r;
    p.G = g;
    p.B = b;
  }
}

// Moves each row towards the luma weights: K = 1 changes nothing, K = 0 makes all rows equal to w
// and the result grey, and K above 1 pushes away from it. Because w sums to 1, rows that sum to 1
// still do so afterwards.
void MatrixSaturationLuma(TMixerMatrix& M, float K) {
  const double w[3] = {0.2126, 0.7152, 0.0722};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M.At(r, c) = (M.At(r, c) - w[c]) * K + w[c];
}

// Like MatrixSaturationLuma, but with the plain mean as the grey. With K = 0.5 the identity gets
// 0.667 on the diagonal and 0.167 elsewhere.
void MatrixSaturationEqual(TMixerMatrix& M, float K) {
  for (int k = 0; k < 9; ++k) (&M.m00)[k] = ((&M.m00)[k] - 1.0 / 3) * K + 1.0 / 3;
}

void InitEqualWeights(float W[4]) {
  W[0] = W[1] = W[2] = kThird;
  W[3] = 0;
}

void SoftenMatrix(TMixerMatrix& M) {
  const float sums[] = {F32(M.m00 + M.m10 + M.m20), F32(M.m00 + M.m10),         F32(M.m00 + M.m20),
                        F32(M.m10 + M.m20),         F32(M.m01 + M.m11 + M.m21), F32(M.m02 + M.m12 + M.m22)};
  // Starting at 1 keeps the factor from exceeding 1, so this can only desaturate. A largest sum of
  // 2 gives K = 1/8, while sums of 1 or less leave the matrix alone apart from rounding.
  double d = 1;
  for (float s : sums) d = std::max(d, double(s));
  MatrixSaturationEqual(M, F32(1.0 / (d * d * d)));
}

void BalanceMatrixRows(TMixerMatrix& M, float& GainR, float& GainG, float& GainB) {
  if (MatrixMeanRowSum(M) < 0.01f) return;
  const float delta = F32(Det(M));
  // Rows of M' sum to 1 exactly when M times the reciprocal gains is (1, 1, 1). Cramer's rule
  // solves that: cR, cG and cB are the determinants of M with one column replaced by ones, and
  // each gain is delta over its own. For diag(2, 1, 1), delta = 2, cR = 1 and cG = cB = 2, giving
  // gains of 2, 1 and 1.
  const double cR = M.m01 * (M.m12 - M.m22) + M.m11 * (M.m22 - M.m02) + M.m21 * (M.m02 - M.m12);
  const double cG = -(M.m00 * (M.m12 - M.m22) + M.m10 * (M.m22 - M.m02) + M.m20 * (M.m02 - M.m12));
  const double cB = M.m00 * (M.m11 - M.m21) + M.m10 * (M.m21 - M.m01) + M.m20 * (M.m01 - M.m11);
  // A singular matrix (or one whose columns cannot be balanced) has no such split.
  if (delta == 0 || cR == 0 || cG == 0 || cB == 0) return;
  for (int r = 0; r < 3; ++r) {
    const double a = M.At(r, 0) * cR / delta;
    const double b = M.At(r, 1) * cG / delta;
    M.At(r, 0) = a;
    M.At(r, 1) = b;
    // Taking the third coefficient as the remainder makes the row sum 1 by construction.
    M.At(r, 2) = 1 - a - b;
  }
  GainR = F32(delta / cR);
  GainG = F32(delta / cG);
  GainB = F32(delta / cB);
}

void NormalizeMatrixRows(TMixerMatrix& M) {
  for (int r = 0; r < 3; ++r) {
    float S = F32(M.At(r, 0) + M.At(r, 1) + M.At(r, 2));
    // A row with a small or negative sum is first lifted to 0.05 through its diagonal, which keeps
    // the division from flipping signs or blowing up. Row 0 as (0.02, 0, 0) becomes (0.05, 0, 0)
    // and then (1, 0, 0).
    if (S < 0.05f) {
      M.At(r, r) += 0.05f - S;
      S = F32(M.At(r, 0) + M.At(r, 1) + M.At(r, 2));
    }
    if (std::fabs(S) > 0.001f)
      for (int c = 0; c < 3; ++c) M.At(r, c) /= S;
  }
}

// Scales the rows of an invertible M so that its columns sum to 1. The row factors are the column
// sums of the inverse, since that row vector times M gives (1, 1, 1). For diag(2, 1, 1) the first
// factor is 0.5.
void NormalizeMatrixColumnSums(TMixerMatrix& M) {
  TMixerMatrix T = M;
  InvertMatrix(T);
  for (int r = 0; r < 3; ++r) {
    const float c = F32(T.At(0, r) + T.At(1, r) + T.At(2, r));
    if (std::fabs(c) > 0.001f)
      for (int k = 0; k < 3; ++k) M.At(r, k) *= c;
  }
}

void RotateMatrixHueOutput(TMixerMatrix& M, float Angle) { PremultiplyMatrix(M, HueRotation(Angle)); }

// Turns the colours before the mix, whereas RotateMatrixHueOutput turns the mixed result.
void RotateMatrixHueInput(TMixerMatrix& M, float Angle) {
  TMixerMatrix R = Multiply(M, HueRotation(Angle));
  R.OffsetR = M.OffsetR;
  R.OffsetG = M.OffsetG;
  R.OffsetB = M.OffsetB;
  M = R;
}

void NudgeChannelMixer(TMixerMatrix& M, int RuleR, int RuleG, float R, float G, float B, float Step, int RuleB) {
  if (RuleR == 0 && RuleG == 0 && RuleB == 0) {
    // No rule: spread the matrix in hue around the reference colour.
    TBGRAPixel128 ref;
    ref.R = R, ref.G = G, ref.B = B, ref.A = 1;
    TBGRAPixel128 C;
    // C is what M makes of the reference colour. The fit keeps C in place and moves the colour
    // pi/8 away in hue to (10 * Step + 1) * pi/8, so Step = 0.1 doubles the hue distance and Step
    // = 0 changes nothing. When C is nearly grey the fit returns 0 and M stays.
    ApplyMatrixToPixel(M, ref, C);
    TBGRAPixel128 N, O;
    ApplyMatrixToPixel(HueRotation(0.3926991f), C, N);
    ApplyMatrixToPixel(HueRotation(F32((10.0 * Step + 1) * kPi / 8)), C, O);
    TMixerMatrix fit;
    MatrixIdentity(fit);
    if (SolveMatrixFromPlaneTriangles(fit, C, N, C, O, 0.0001f) > 0) PremultiplyMatrix(M, fit);
    return;
  }
  const int rules[3] = {RuleR, RuleG, RuleB};
  for (int r = 0; r < 3; ++r) {
    double& m0 = M.At(r, 0);
    double& m1 = M.At(r, 1);
    double& m2 = M.At(r, 2);
    // S is the row's response to grey and T its response to the reference colour. One coefficient
    // moves by Step and the other two are solved so that both survive. Row (1, 0, 0) with
    // reference (0.5, 0.3, 0.1), rule 1 and Step 0.1 becomes (1.1, -0.2, 0.1), still with S = 1
    // and T = 0.5.
    const float S = F32(m0 + m1 + m2);
    const float T = F32(m0 * R + m1 * G + m2 * B);
    switch (rules[r]) {
      case 1:
      case 2:
        m0 += rules[r] == 1 ? Step : -Step;
        // With G and B nearly equal the division would explode, so m1 stays and only the row sum
        // is preserved. The other rules guard their own pair of channels likewise.
        if (std::fabs(G - B) > 1e-4f) m1 = (T - R * m0 - double(B) * S + B * m0) / (double(G) - B);
        m2 = S - m0 - m1;
        break;
      case 3:
      case 4:
        m1 += rules[r] == 3 ? Step : -Step;
        if (std::fabs(R - B) > 1e-4f) m0 = (T - G * m1 - double(B) * S + B * m1) / (double(R) - B);
        m2 = S - m0 - m1;
        break;
      case 5:
      case 6:
        m2 += rules[r] == 5 ? Step : -Step;
        if (std::fabs(G - R) > 1e-4f) m1 = (T - B * m2 - double(R) * S + R * m2) / (double(G) - R);
        m0 = S - m2 - m1;
        break;
      default:
        break;
    }
  }
}

void RandomizeMatrixKeepColor(TMixerMatrix& M, float R, float G, float B, float /*Unused*/,
                              const std::function<double()>& Uniform) {
  if (!(R > 0) || !Uniform) return;
  for (int r = 0; r < 3; ++r) {
    double& m0 = M.At(r, 0);
    double& m1 = M.At(r, 1);
    double& m2 = M.At(r, 2);
    const float S = F32(m0 + m1 + m2);
    const float T = F32(m0 * R + m1 * G + m2 * B);
    // One draw per row, in the order R, G, B, puts the green weight in [-1, 2). The other two
    // follow from S and T as in NudgeChannelMixer, so grey and the given colour keep their results
    // unless R and B nearly coincide, when only the sum holds.
    m1 = 3 * Uniform() - 1;
    if (std::fabs(R - B) > 1e-4f) m0 = (T - G * m1 - double(B) * S + B * m1) / (double(R) - B);
    m2 = S - m0 - m1;
  }
}

float SolveMatrixFromPlaneTriangles(TMixerMatrix& M, const TBGRAPixel128& S1, const TBGRAPixel128& S2,
                                    const TBGRAPixel128& T1, const TBGRAPixel128& T2, float Threshold) {
  const double a = double(S1.R) - S1.B, b = double(S1.G) - S1.B;
  const double c = double(S2.R) - S2.B, d = double(S2.G) - S2.B;
  // Finds the matrix with rows summing to 1 that takes S1 to T1 and S2 to T2. The row sum lets
  // blue be subtracted, leaving two equations in two unknowns per row. The determinant vanishes
  // when a source is grey or both lie in the same direction from grey.
  const double det = a * d - b * c;
  if (!(std::fabs(det) > Threshold)) return 0;
  const double t1[3] = {T1.R, T1.G, T1.B}, t2[3] = {T2.R, T2.G, T2.B};
  double largest = 1;
  for (int k = 0; k < 3; ++k) {
    const double mk0 = (d * (t1[k] - S1.B) - b * (t2[k] - S2.B)) / det;
    const double mk1 = (a * (t2[k] - S2.B) - c * (t1[k] - S1.B)) / det;
    M.At(k, 0) = mk0;
    M.At(k, 1) = mk1;
    M.At(k, 2) = 1 - mk0 - mk1;
    for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(M.At(k, j)));
  }
  // On success the score is positive, and it grows with the separation of the sources and shrinks
  // with large coefficients. Callers can thus test for > 0 and compare fits.
  return F32((std::fabs(det) + 0.1) / largest);
}

float SolveMatrixFromColors(TMixerMatrix& M, const TColorBGR3& S1, const TColorBGR3& S2, const TColorBGR3& S3,
                            const TColorBGR3& T1, const TColorBGR3& T2, const TColorBGR3& T3, float Threshold) {
  // Colours as columns, rows R, G, B.
  TMixerMatrix S, T;
  const TColorBGR3* src[3] = {&S1, &S2, &S3};
  const TColorBGR3* dst[3] = {&T1, &T2, &T3};
  for (int k = 0; k < 3; ++k) {
    S.At(0, k) = src[k]->R, S.At(1, k) = src[k]->G, S.At(2, k) = src[k]->B;
    T.At(0, k) = dst[k]->R, T.At(1, k) = dst[k]->G, T.At(2, k) = dst[k]->B;
  }
  // Solves M x S = T as T x inverse(S). The inverse is written out here so that the caller's
  // Threshold decides what is singular, not the fixed limit in Inverse.
  const double det = Det(S);
  if (!(std::fabs(det) > Threshold)) return 0;
  TMixerMatrix inv;
  inv.m00 = (S.m11 * S.m22 - S.m12 * S.m21) / det;
  inv.m01 = (S.m02 * S.m21 - S.m01 * S.m22) / det;
  inv.m02 = (S.m01 * S.m12 - S.m02 * S.m11) / det;
  inv.m10 = (S.m12 * S.m20 - S.m10 * S.m22) / det;
  inv.m11 = (S.m00 * S.m22 - S.m02 * S.m20) / det;
  inv.m12 = (S.m02 * S.m10 - S.m00 * S.m12) / det;
  inv.m20 = (S.m10 * S.m21 - S.m11 * S.m20) / det;
  inv.m21 = (S.m01 * S.m20 - S.m00 * S.m21) / det;
  inv.m22 = (S.m00 * S.m11 - S.m01 * S.m10) / det;
  const TMixerMatrix R = Multiply(T, inv);
  // Only the coefficients are copied, so M keeps its offsets.
  for (int k = 0; k < 9; ++k) (&M.m00)[k] = (&R.m00)[k];
  return F32(std::fabs(det) + 0.1);
}

void CreateRGBtoXYZ(TMixerMatrix& M, float xr, float yr, float xg, float yg, float xb, float yb, float Xw, float Yw,
                    float Zw) {
  // The identity is the answer whenever the function returns early.
  MatrixIdentity(M);
  if (yr == 0 || yg == 0 || yb == 0) return;
  TMixerMatrix P;
  const float x[3] = {xr, xg, xb}, y[3] = {yr, yg, yb};
  for (int c = 0; c < 3; ++c) {
    // Each column is a primary's XYZ at Y = 1, which is why y must not be zero. For x = 0.64 and y
    // = 0.33 it is (1.939, 1, 0.091).
    P.At(0, c) = F32(double(x[c]) / y[c]);
    P.At(1, c) = 1;
    P.At(2, c) = F32((1.0 - x[c] - y[c]) / y[c]);
  }
  TMixerMatrix Pinv;
  InvertMatrixTo(P, Pinv);
  const double W[3] = {Xw, Yw, Zw};
  double S[3];
  // S holds the amount of each primary needed to reach the white point, so scaling the columns by
  // it makes RGB (1, 1, 1) map to (Xw, Yw, Zw).
  for (int r = 0; r < 3; ++r) S[r] = Pinv.At(r, 0) * W[0] + Pinv.At(r, 1) * W[1] + Pinv.At(r, 2) * W[2];
  if (!std::isfinite(S[0]) || !std::isfinite(S[1]) || !std::isfinite(S[2])) {
    PlainMessageBox("Exception in CreateRGBtoXYZ");
    return;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M.At(r, c) = P.At(r, c) * S[c];
}

// ------------------------------------------------------------ chroma plane

void RGBToCircle(float& X, float& Y, float& Bright, float C1, float C2, float C3, bool Triangular, bool, bool) {
  float s = C1 + C2 + C3;
  // The floor prevents a division by zero and the logarithm of a non-positive sum; the negated
  // test catches NaN as well.
  if (!(s >= 1e-5f)) s = 1e-5f;
  // Brightness is the base-1.1 logarithm of the sum: a sum of 1 gives 0 and a sum of 1.1 gives 1.
  Bright = F32(std::log(double(s)) / std::log(1.1));
  const double c1 = double(C1) / s, c2 = double(C2) / s, c3 = double(C3) / s;
  // Red lands at (0, 1), green at (-0.866, -0.5) and blue at (0.866, -0.5).
  double x = 0.8660254 * c3 - 0.8660254 * c2;
  double y = c1 - 0.5 * c2 - 0.5 * c3;
  if (!Triangular) {
    // Dividing by the distance to the edge stretches the triangle so that its outline becomes the
    // unit circle.
    const float f = TriangleFactor(x, y);
    x /= f;
    y /= f;
  }
  const float r = F32(std::sqrt(x * x + y * y));
  // Points beyond radius 1, which need a negative weight, are drawn in to the square root of their
  // radius: 4 becomes 2.
  if (r > 1) {
    const double q = std::sqrt(double(r));
    x /= q;
    y /= q;
  }
  X = F32(x);
  Y = F32(y);
}

namespace {

template <class T>
void CircleToRGBImpl(T& R, T& G, T& B, float X, float Y, float Bright, bool Triangular, bool Normalise, bool Adjust) {
  double x = X, y = Y;
  const float r = F32(std::sqrt(x * x + y * y));
  // Squares a radius above 1, undoing the square root in RGBToCircle. This has to precede the
  // triangle factor because the forward mapping applied the two in the opposite order.
  if (r > 1) {
    x *= r;
    y *= r;
  }
  if (!Triangular) {
    const float f = TriangleFactor(x, y);
    x *= f;
    y *= f;
  }
  // Barycentric weights of the point: the origin gives 1/3 for each and (0, 1) gives (1, 0, 0).
  // They sum to 1 by construction, up to rounding.
  double r0 = (y + 0.5) * 1.5 / 2.25;
  const double g = (y - 0.25) * -0.75;
  double g0 = ((x - 0.4330127) * -1.2990381 + g) / 2.25;
  double b0 = (g + (x + 0.4330127) * 1.2990381) / 2.25;
  float o = F32(r0 + g0 + b0);
  if (o != 0) {
    // Adjust only alters the divisor, so it has no effect without Normalise. For pure red t =
    // 1.083 and o = 1.056, which lowers red to 0.947.
    if (Adjust) {
      const float t = F32(o + (r0 / o - 1.0 / 3) / 8);
      const float u = t != 0 ? t : 1.0f;
      o = F32(u + (g0 / u - 1.0 / 3) / 12);
      if (o == 0) o = 1;
    }
    if (Normalise) {
      r0 /= o;
      g0 /= o;
      b0 /= o;
    }
  } else {
    r0 = g0 = b0 = 1.0 / 3;
  }
  const double k = std::pow(1.1, double(Bright));
  R = static_cast<T>(r0 * k);
  G = static_cast<T>(g0 * k);
  B = static_cast<T>(b0 * k);
}

}  // namespace

void CircleToRGB(double& R, double& G, double& B, float X, float Y, float Bright, bool Triangular, bool Normalise,
                 bool Adjust) {
  CircleToRGBImpl(R, G, B, X, Y, Bright, Triangular, Normalise, Adjust);
}

void CircleToRGBSingle(float& R, float& G, float& B, float X, float Y, float Bright, bool Triangular, bool Normalise,
                       bool Adjust) {
  CircleToRGBImpl(R, G, B, X, Y, Bright, Triangular, Normalise, Adjust);
}

void DrawChannelMixerCircle(TBitmap& Bitmap, bool Triangular) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  if (W <= 0 || H <= 0) return;
  TImage32Holder held;
  TImage32& img = held.I;
  if (!TImage32::Alloc(img, W, H)) return;
  const double E = Triangular ? 3.732 : 4.0;
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      double ch[3];
      // Columns run from X = -2 to 2 and rows downwards from Y = 2, so the area beyond the unit
      // figure is shown too. Bright = 0 makes the scale factor 1.
      CircleToRGB(ch[0], ch[1], ch[2], F32(4.0 * j / W - 2), F32(2 - E * i / H), 0, Triangular, true, false);
      bool grey = false;
      for (double& c : ch) {
        if (c > 1) c = 1;
        // Dark grey marks the lines where a weight crosses zero and the region where one drops
        // below -1. Milder negative weights are painted as 0.
        if (std::fabs(c) < 0.003 || c < -1) grey = true;
      }
      uint32_t px = 0xFF404040u;
      if (!grey) {
        // Full weight is painted as 200, not 255; the centre, with 1/3 each, comes out as 67.
        const auto q = [](double c) { return static_cast<uint32_t>(RoundHalfEven(200 * std::max(c, 0.0))); };
        px = 0xFF000000u | (q(ch[0]) << 16) | (q(ch[1]) << 8) | q(ch[2]);
      }
      img.Data[int64_t(i) * W + j] = px;
    }
  TImage32::CopyTo(img, Bitmap);
}

// ------------------------------------------------------------------- text

namespace {

// The colour labels as the user sees them; the interface is not translated
// in this layer yet, so they are the English texts.
const char* const kLabels[3][2] = {{"Red:", "R:"}, {"Green:", "G:"}, {"Blue:", "B:"}};

}  // namespace

// Tries labelled values first, then semicolons, commas and blanks, and ignores fields after the
// third. On false the outputs are untouched.
bool ParseRGBTriplet(const std::string& Text, float& R, float& G, float& B) {
  std::string text = Text;
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  for (const auto& label : kLabels) {
    const std::string up = UpperAscii(text);
    // The position found in the upper-cased copy is used on the original, so UpperAscii must not
    // change the length. "Red: 0.2" becomes "R: 0.2".
    const size_t at = up.find(UpperAscii(label[0]));
    if (at != std::string::npos) text.replace(at, std::string(label[0]).size(), label[1]);
  }
  const std::string up = UpperAscii(text);
  // "B:" alone selects the labelled form; the other two labels are not checked.
  if (up.find("B:") != std::string::npos) {
    R = F32(ParseFloatAfterKey(up, "R:"));
    G = F32(ParseFloatAfterKey(up, "G:"));
    B = F32(ParseFloatAfterKey(up, "B:"));
    return true;
  }
  // Semicolons go before commas so that "0,5;0,3;0,2" is split into three values and not at its
  // decimal commas.
  if (CountFieldsSemicolon(text) >= 3) {
    R = F32(StrToFloatLoose(ExtractFieldSemicolon(text, 0)));
    G = F32(StrToFloatLoose(ExtractFieldSemicolon(text, 1)));
    B = F32(StrToFloatLoose(ExtractFieldSemicolon(text, 2)));
    return true;
  }
  if (CountFieldsComma(text) >= 3) {
    R = F32(StrToFloatLoose(ExtractFieldComma(text, 0)));
    G = F32(StrToFloatLoose(ExtractFieldComma(text, 1)));
    B = F32(StrToFloatLoose(ExtractFieldComma(text, 2)));
    return true;
  }
  if (CountFieldsBlank(text) >= 3) {
    R = F32(StrToFloatLoose(ExtractFieldBlank(text, 0)));
    G = F32(StrToFloatLoose(ExtractFieldBlank(text, 1)));
    B = F32(StrToFloatLoose(ExtractFieldBlank(text, 2)));
    return true;
  }
  return false;
}
