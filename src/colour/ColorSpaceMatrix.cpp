/*
 * Supplies the named colour spaces and turns primaries plus a white point into matrices.
 * PrimariesToXYZ is the core: it scales the three primaries so that equal RGB gives the white.
 * ColorSpaceTransformMatrix builds one such matrix for each side and multiplies the input's by the
 * inverse of the output's, while PrimariesFromMatrix goes the other way and recovers input
 * primaries from a finished matrix. Failures are reported by the return value, so results are
 * meaningful only after true.
 */
#include "colour/ColorSpaceMatrix.h"

#include <lcms2.h>

#include <cmath>

namespace {

constexpr TPrimaries Rec709{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr TPrimaries Rec2020{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
// The negative y of blue is usable because PrimariesToXYZ works with x, y and z = 1 - x - y and
// never divides by a primary's y.
constexpr TPrimaries DGamut{{0.71, 0.31}, {0.21, 0.88}, {0.09, -0.08}};

constexpr TColorSpaceEntry Named(const char* name, TPrimaries p, TMatrixWhite w) { return {name, true, false, p, w}; }
// Camera gamuts are entered with D65 throughout, so a space with another white needs Named.
constexpr TColorSpaceEntry Camera(const char* name, TPrimaries p) { return {name, true, false, p, TMatrixWhite::D65}; }
// Without primaries and with a Custom white, choosing such an entry alters neither.
constexpr TColorSpaceEntry Blank(const char* name = "") { return {name, false, false, {}, TMatrixWhite::Custom}; }

using W = TMatrixWhite;

// An entry's position is its index, and ColorSpaceCustomEntry expects "Custom" to be last. Adding
// a space means raising ColorSpaceEntryCount too; if the count is larger than the list, the array
// ends in default entries that look like separators.
const std::array<TColorSpaceEntry, ColorSpaceEntryCount> kSpaces = {{
    {"Auto by image profile", false, true, {}, W::AutoByProfile},
    Named("sRGB / Rec. 709", Rec709, W::D65),
    Named("Rec. 601 (625 Line)", {{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}}, W::D65),
    Named("Rec. 601 (525 Line)", {{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}, W::D65),
    Named("Rec. 2020", Rec2020, W::D65),
    Named("AdobeRGB (1998)", {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}, W::D50),
    Named("ProPhoto", {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}}, W::D50),
    Named("DCI-P3", {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, W::D65),
    Named("ACES AP0", {{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}}, W::D60),
    Named("ACES AP1", {{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}}, W::D60),
    Named("XYZ", {{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}}, W::Custom),
    Blank(),
    Camera("Alexa Wide Gamut RGB", {{0.6840, 0.3130}, {0.2210, 0.8480}, {0.0861, -0.1020}}),
    Camera("BMD Film", {{0.9173, 0.2502}, {0.2833, 1.7072}, {0.0856, -0.0708}}),
    Camera("BMD Film 4k", {{0.7422, 0.2859}, {0.4140, 1.3035}, {0.0342, -0.0833}}),
    Camera("BMD Film URSA4.6k", {{1.0625, 0.3948}, {0.3689, 0.7775}, {0.0956, -0.0332}}),
    Camera("Canon Cinema Gamut", {{0.74, 0.27}, {0.17, 1.14}, {0.08, -0.10}}),
    // No published primaries are at hand for this one: the entry is listed
    // and, like a separator, changes nothing.
    Blank("Cinelog-C"),
    Camera("DJI Mavic D-Log", DGamut),
    Camera("DJI Phantom4Pro D-Log", DGamut),
    Camera("Fuji F-Gamut", Rec2020),
    Camera("Nikon N-Log (BT.2020)", Rec2020),
    Camera("Red DRAGONcolor",
           {{0.753044222785, 0.327830576682}, {0.299570228481, 0.700699321956}, {0.079642066735, -0.054937951289}}),
    Camera("Red DRAGONcolor2",
           {{0.753044491143, 0.327831029513}, {0.299570490451, 0.700699415614}, {0.145011584278, 0.051097125078}}),
    Camera("Red REDcolor",
           {{0.699747001291, 0.329046930313}, {0.304264039024, 0.623641145129}, {0.134913961296, 0.03451214473}}),
    Camera("Red REDcolor2",
           {{0.878682510476, 0.32496400741}, {0.300888714367, 0.679054755791}, {0.095398694605, -0.029379326285}}),
    Camera("Red REDcolor3",
           {{0.701181035906, 0.329014155583}, {0.300600304652, 0.683788834269}, {0.108154455624, -0.00868817581}}),
    Camera("Red REDcolor4",
           {{0.701180591892, 0.329013699116}, {0.300600395529, 0.683788859241}, {0.145331946229, 0.05164500749}}),
    Camera("Red REDWideGamut", {{0.780308, 0.304253}, {0.121595, 1.493994}, {0.095612, -0.084589}}),
    Camera("S-Gamut / S-Gamut3", {{0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}}),
    Camera("S-Gamut3.Cine", {{0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}}),
    Camera("Panasonic V-Gamut", {{0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}}),
    // Z-Log2 footage is graded in its camera's BT.2020 gamut.
    Camera("Z-Cam Z-Log2", Rec2020),
    Blank(),
    Blank("Custom"),
}};

double Det3(const TMixerMatrix& m) {
  return m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
         m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
}

// Divides the adjugate by the determinant. inv must be a different object from m, since
// coefficients of m are still read after the first ones of inv are written. On false inv is
// untouched.
bool Invert3(const TMixerMatrix& m, TMixerMatrix& inv) {
  const double d = Det3(m);
  if (!std::isfinite(d) || std::fabs(d) < 1e-12) return false;
  // Starting from a copy gives whatever the type holds besides the nine coefficients a defined
  // value; the coefficients are then overwritten.
  inv = m;
  inv.m00 = (m.m11 * m.m22 - m.m12 * m.m21) / d;
  inv.m01 = (m.m02 * m.m21 - m.m01 * m.m22) / d;
  inv.m02 = (m.m01 * m.m12 - m.m02 * m.m11) / d;
  inv.m10 = (m.m12 * m.m20 - m.m10 * m.m22) / d;
  inv.m11 = (m.m00 * m.m22 - m.m02 * m.m20) / d;
  inv.m12 = (m.m02 * m.m10 - m.m00 * m.m12) / d;
  inv.m20 = (m.m10 * m.m21 - m.m11 * m.m20) / d;
  inv.m21 = (m.m01 * m.m20 - m.m00 * m.m21) / d;
  inv.m22 = (m.m00 * m.m11 - m.m01 * m.m10) / d;
  return true;
}

// For column vectors the product applies b first and then a.
TMixerMatrix Multiply(const TMixerMatrix& a, const TMixerMatrix& b) {
  TMixerMatrix r = a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.At(i, j) = a.At(i, 0) * b.At(0, j) + a.At(i, 1) * b.At(1, j) + a.At(i, 2) * b.At(2, j);
  return r;
}

}  // namespace

const std::array<TColorSpaceEntry, ColorSpaceEntryCount>& ColorMatrixSpaces() { return kSpaces; }

TChromaticity DaylightWhite(double Kelvin) {
  cmsCIExyY w{};
  // Little CMS accepts 4000 to 25000 K and refuses temperatures outside that range.
  if (!cmsWhitePointFromTemp(&w, Kelvin)) return {0.3127, 0.3290};
  return {w.x, w.y};
}

TChromaticity MatrixWhitePoint(TMatrixWhite White, TChromaticity Fallback) {
  switch (White) {
    case TMatrixWhite::D50:
      return DaylightWhite(5000);
    case TMatrixWhite::D55:
      return DaylightWhite(5500);
    case TMatrixWhite::D60:
      return DaylightWhite(6000);
    case TMatrixWhite::D65:
      return DaylightWhite(6504);
    default:
      return Fallback;
  }
}

bool PrimariesToXYZ(const TPrimaries& P, TChromaticity W, TMixerMatrix& M, std::string& Error) {
  // The negated comparison also refuses a NaN y, which W.y <= 0 would let through.
  if (!(W.y > 0) || !std::isfinite(W.x) || !std::isfinite(W.y)) {
    Error = "The white point's y must be above 0";
    return false;
  }
  // Columns are the primaries' (x, y, z): unlike x/y, 1, z/y this needs no
  // division, so primaries on the x axis (those of XYZ itself) work too.
  TMixerMatrix C;
  const TChromaticity c[3] = {P.Red, P.Green, P.Blue};
  for (int k = 0; k < 3; ++k) {
    C.At(0, k) = c[k].x;
    C.At(1, k) = c[k].y;
    C.At(2, k) = 1 - c[k].x - c[k].y;
  }
  TMixerMatrix Cinv;
  // Three points on one line make the columns linearly dependent, so the determinant vanishes.
  if (!Invert3(C, Cinv)) {
    Error = "The primaries lie on one line";
    return false;
  }
  // The white's XYZ with Y scaled to 1: for x = 0.3127 and y = 0.3290 this is about (0.9505, 1,
  // 1.0891).
  const double w[3] = {W.x / W.y, 1.0, (1 - W.x - W.y) / W.y};
  double s[3];
  // Solves C * s = w, so s[k] is how much of primary k is needed for R = G = B = 1 to add up to
  // the white.
  for (int r = 0; r < 3; ++r) s[r] = Cinv.At(r, 0) * w[0] + Cinv.At(r, 1) * w[1] + Cinv.At(r, 2) * w[2];
  MatrixZero(M);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) M.At(r, k) = C.At(r, k) * s[k];
  // Invertible primaries can still fail here: if the white lies on the line through two of them,
  // the third gets a share of 0 and its column vanishes. M has been written by now, even when this
  // returns false.
  if (!std::isfinite(Det3(M)) || std::fabs(Det3(M)) < 1e-12) {
    Error = "The primaries lie on one line";
    return false;
  }
  return true;
}

bool ColorSpaceTransformMatrix(const TPrimaries& InP, TChromaticity InW, const TPrimaries& OutP, TChromaticity OutW,
                               TMixerMatrix& Result, std::string& Error) {
  // InW is a copy, so the caller's white stays as it was.
  if (InW.y == 0) InW = DaylightWhite(5000);
  TMixerMatrix Min, Mout, MoutInv;
  std::string e;
  if (!PrimariesToXYZ(InP, InW, Min, e)) {
    // The prefix tells the user which side to correct, as both report the same reasons.
    Error = "Input: " + e;
    return false;
  }
  if (!PrimariesToXYZ(OutP, OutW, Mout, e)) {
    Error = "Output: " + e;
    return false;
  }
  if (!Invert3(Mout, MoutInv)) {
    Error = "Output: The primaries lie on one line";
    return false;
  }
  // No chromatic adaptation takes place. With equal whites each row of C sums to 1 and white stays
  // white; with different whites, input white lands on an unequal RGB.
  const TMixerMatrix C = Multiply(MoutInv, Min);
  // Copying just the nine coefficients leaves anything else in the caller's Result as it was.
  Result.m00 = C.m00;
  Result.m01 = C.m01;
  Result.m02 = C.m02;
  Result.m10 = C.m10;
  Result.m11 = C.m11;
  Result.m12 = C.m12;
  Result.m20 = C.m20;
  Result.m21 = C.m21;
  Result.m22 = C.m22;
  return true;
}

// If W is the output white Stored was built with, multiplying by Mout cancels the inverse inside
// Stored and leaves the input's RGB-to-XYZ matrix. The input white merely scales its columns, so
// it is not needed and cannot be recovered.
bool PrimariesFromMatrix(const TPrimaries& OutP, TChromaticity W, const TMixerMatrix& Stored, TPrimaries& In) {
  TMixerMatrix Mout;
  std::string e;
  if (!PrimariesToXYZ(OutP, W, Mout, e)) return false;
  const TMixerMatrix P = Multiply(Mout, Stored);
  TChromaticity c[3];
  for (int k = 0; k < 3; ++k) {
    const double s = P.At(0, k) + P.At(1, k) + P.At(2, k);
    // A column is the XYZ of one primary, and dividing by its sum gives the chromaticity: (0.4124,
    // 0.2126, 0.0193) sums to 0.6443 and yields about (0.64, 0.33). A zero sum has none.
    if (!std::isfinite(s) || s == 0) return false;
    c[k] = {P.At(0, k) / s, P.At(1, k) / s};
  }
  // Assigned after the three columns have passed, so In is unchanged on failure.
  In = {c[0], c[1], c[2]};
  return true;
}
