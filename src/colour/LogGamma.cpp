/*
 * Converts single values between linear light and the codes of display gammas and camera log
 * curves. Callers reach a curve directly, by gamma id through the two switch dispatchers, or by
 * log curve id through a table of function pointers. The curves work in double precision and round
 * to float, and many have a straight segment near black that keeps powers and logarithms away from
 * arguments they cannot take. Three of the display curves are also sampled into one shared block
 * of tables, built on first use and published through an atomic pointer.
 */
#include "colour/LogGamma.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>

#include "base/ShowMessageUniversal.h"
#include "colour/ColourMath.h"

namespace {

using std::exp;
using std::log;
using std::log10;
using std::log2;
using std::pow;

// Rounds to float. Where it stands inside a formula, the steps after it, including the choice of
// segment, work on the rounded value.
inline float Single(double v) { return static_cast<float>(v); }

// Indexed by the gamma id without its top bit, so the order must follow the cases of LinearToGamma
// and GammaToLinear.
const char* const kGammaNames[16] = {"sRGB (2.4)",      "Linear (1.0)",      "Rec. 709 (2.2)",   "Rec. 2020 (2.2)",
                                     "AdobeRGB (2.2)",  "ProphotoRGB (1.8)", "MelissaRGB (2.4)", "eciRGB (L*)",
                                     "ProStarRGB (L*)", "Custom RGB (L*)",   "Gamma 1.8 (1.8)",  "Unknown",
                                     "ACEScc (log)",    "ACEScct (log)",     "Unknown",          "DCI-P3 (2.6)"};

// Indexed by log curve id and kept in step with kLogCurves: entry 19 here names the pair at
// position 19 there.
const char* const kLogCurveNames[LogCurveCount] = {"Off",
                                                   "LogC",
                                                   "ACEScc",
                                                   "ACEScct",
                                                   "BMD Film",
                                                   "BMDFilm 4K",
                                                   "BMDFilm 4.6K",
                                                   "VisionLOG",
                                                   "Cinestyle",
                                                   "SLog",
                                                   "SLog2",
                                                   "SLog3",
                                                   "RedLog",
                                                   "RedLogFilm",
                                                   "Red LOG3G10",
                                                   "DJI Inspire Log",
                                                   "DJI D-Log Ph3",
                                                   "DJI D-Log Ph4Pro",
                                                   "Cineon",
                                                   "Panasonic V-Log",
                                                   "Panasonic HLG",
                                                   "Canon Log",
                                                   "Canon Log 2",
                                                   "Canon Log 3",
                                                   "Nikon N-Log",
                                                   "Fuji F-Log",
                                                   "Z CAM Zlog",
                                                   "Z CAM Zlog 2",
                                                   "Insta360 I-Log",
                                                   "Linear",
                                                   "Rec709",
                                                   "PQ",
                                                   "Custom"};

// The 2.6 exponent of DCI-P3 is carried as a float.
const float kDciExponent = 2.6f;

// The classic locale keeps the decimal sign a point whatever locale the program runs under.
std::string GeneralFloatText(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(15);
  s << v;
  return s.str();
}

// The three tables lie back to back, so from the address of the first the second starts
// TransferTableSize floats on and the third twice that.
struct TTransferTables {
  std::array<float, TransferTableSize> SRGBToLinear;
  std::array<float, TransferTableSize> LinearToSRGB;
  std::array<float, TransferTableSize> LinearToLStar;
};

static_assert(sizeof(TTransferTables) == 3 * TransferTableSize * sizeof(float),
              "the converters reach the tables as one block");

// Entry i holds the curve at i / 16384, so index 8192 stands for 0.5. The function-local static is
// filled once, even when several threads arrive together, and later calls return the same object.
const TTransferTables& Tables() {
  static const TTransferTables tables = [] {
    TTransferTables t;
    for (int i = 0; i < TransferTableSize; ++i) {
      const float x = Single(i / 16384.0);
      t.SRGBToLinear[i] = GammaSRGBToLinear(x);
      t.LinearToSRGB[i] = LinearToGammaSRGB(x);
      t.LinearToLStar[i] = LinearToGammaLStar(x);
    }
    return t;
  }();
  return tables;
}

}  // namespace

// Null until BuildTransferTables has run.
std::atomic<const float*> vantorel::detail::TransferTablesBlock{nullptr};

const float* vantorel::detail::BuildTransferTables() {
  const float* block = Tables().SRGBToLinear.data();
  // The release store comes after the tables are filled, so a thread that loads the pointer with
  // acquire order also sees their contents. Repeated calls store the same address.
  TransferTablesBlock.store(block, std::memory_order_release);
  return block;
}

// ---------------------------------------------------------------- dispatch

float LinearToGamma(TGammaProfileId id, float x) {
  // The top bit of the id is ignored, so 133 acts as 5. Ids 11, 14 and 16 to 127 have no case and
  // use a plain 2.4 power.
  switch (id & 127) {
    case 0:
    case 6:
      return LinearToGammaSRGB(x);
    case 1:
      return x;
    case 2:
    case 3:
      return LinearToRec709(x);
    case 4:
      return LinearToAdobeRGB(x);
    case 5:
      return LinearToProPhoto(x);
    case 7:
    case 8:
    case 9:
      return LinearToGammaLStar(x);
    case 10:
      return LinearToGamma18(x);
    case 12:
      return LinearToACEScc(x);
    case 13:
      return LinearToACEScct(x);
    case 15:
      return LinearToPowerGamma(x, kDciExponent);
    default:
      return LinearToPowerGamma(x, 2.4f);
  }
}

float GammaToLinear(TGammaProfileId id, float x) {
  // The ids must be grouped exactly as in LinearToGamma, or decoding and encoding with one id
  // would use different curves.
  switch (id & 127) {
    case 0:
    case 6:
      return GammaSRGBToLinear(x);
    case 1:
      return x;
    case 2:
    case 3:
      return Rec709ToLinear(x);
    case 4:
      return AdobeRGBToLinear(x);
    case 5:
      return ProPhotoToLinear(x);
    case 7:
    case 8:
    case 9:
      return GammaLStarToLinear(x);
    case 10:
      return Gamma18ToLinear(x);
    case 12:
      return ACESccToLinear(x);
    case 13:
      return ACEScctToLinear(x);
    case 15:
      return PowerGammaToLinear(x, kDciExponent);
    default:
      return PowerGammaToLinear(x, 2.4f);
  }
}

float GammaToLinearCustom(TGammaProfileId id, float x, float exponent) {
  // Only id 14 uses the caller's exponent; for other ids it is ignored.
  if ((id & 127) == 14) return PowerGammaToLinear(x, exponent);
  return GammaToLinear(id, x);
}

void GammaToLinear3Custom(float& r, float& g, float& b, TGammaProfileId id, float exponent) {
  r = GammaToLinearCustom(id, r, exponent);
  g = GammaToLinearCustom(id, g, exponent);
  b = GammaToLinearCustom(id, b, exponent);
}

// Scales light rather than code: decode, multiply, encode. With id 10, a code of 0.5 and factor 2
// give 0.5 * 2^(1/1.8), about 0.735.
float GammaScaleLinear(TGammaProfileId id, float x, float factor) {
  return LinearToGamma(id, Single(static_cast<double>(GammaToLinear(id, x)) * factor));
}

std::string GammaName(TGammaProfileId id) {
  const int i = id & 127;
  return i < 16 ? kGammaNames[i] : "Unknown";
}

std::string LogCurveNamesList(bool includeCustom) {
  std::string out;
  // Index 32 is the custom entry. As the list starts at id 0 without gaps, a position in it equals
  // the curve id.
  const int last = includeCustom ? 32 : 31;
  for (int i = 0; i <= last; ++i) {
    if (i > 0) out += ';';
    out += kLogCurveNames[i];
  }
  return out;
}

std::string LogCurveName(TLogCurveId id) { return id < LogCurveCount ? kLogCurveNames[id] : ""; }

// ---------------------------------------------------------------- display curves

float LinearToGammaSRGB(float x) {
  const double d = x;
  // The break is 0.04045 / 12.92, the point where GammaSRGBToLinear changes segment, so both
  // directions agree on it. Negative values stay on the straight line and never reach pow.
  if (d < 0.0031308049535603713) return Single(12.92 * d);
  return Single(1.055 * pow(d, 1.0 / 2.4) - 0.055);
}

float GammaSRGBToLinear(float v) {
  const double d = v;
  if (d < 0.04045) return Single(d / 12.92);
  return Single(pow((d + 0.055) / 1.055, 2.4));
}

float LinearToGammaLStar(float x) {
  const double d = x;
  // Codes here are L* / 100. The break matches the decode: 903.3 * 0.008856 = 7.9996248. Linear
  // 0.18 takes the other branch and gives (116 * 0.5646 - 16) / 100, about 0.495.
  if (d <= 0.008856) return Single(903.3 * d / 100.0);
  return Single((116.0 * std::cbrt(d) - 16.0) / 100.0);
}

float GammaLStarToLinear(float v) {
  const double a = 100.0 * v;
  if (a <= 7.9996248) return Single(a / 903.3);
  const double t = (a + 16.0) / 116.0;
  return Single(t * t * t);
}

float LinearToRec709(float x) {
  const double d = x;
  // 4.5 times this break is 0.0812408, the break of Rec709ToLinear, so a value returns through the
  // segment it came by.
  if (d < 0.01805350719105114) return Single(4.5 * d);
  return Single(1.099296826792 * pow(d, 0.45) - 0.099296826792);
}

float Rec709ToLinear(float v) {
  const double d = v;
  if (d < 0.08124078235973013) return Single(d / 4.5);
  return Single(pow((d + 0.099296826792) / 1.099296826792, 1.0 / 0.45));
}

float LinearToAdobeRGB(float x) {
  const double d = x;
  // The exponent is the reciprocal of 2.19921875 = 563/256. Negative values come back unchanged,
  // as pow would make them NaN.
  return d >= 0 ? Single(pow(d, 256.0 / 563.0)) : x;
}

float AdobeRGBToLinear(float v) {
  const double d = v;
  return d > 0 ? Single(pow(d, 2.19921875)) : v;
}

float LinearToProPhoto(float x) {
  const double d = x;
  // 16 * 0.001953 = 0.031248, the break used by ProPhotoToLinear.
  if (d < 0.001953) return Single(16.0 * d);
  return Single(pow(d, 1.0 / 1.8));
}

float ProPhotoToLinear(float v) {
  const double d = v;
  if (d < 0.031248) return Single(d / 16.0);
  return Single(pow(d, 1.8));
}

// Unlike the Adobe and power curves, this pair turns negative input into 0.
float LinearToGamma18(float x) { return x >= 0 ? Single(pow(double(x), 1.0 / 1.8)) : 0.0f; }
float Gamma18ToLinear(float v) { return v >= 0 ? Single(pow(double(v), 1.8)) : 0.0f; }

// Zero, negative values and an exponent of 1 pass through unchanged, so out-of-range negatives
// survive a round trip.
float LinearToPowerGamma(float x, float gamma) {
  if (x > 0 && gamma != 1.0f) return Single(pow(double(x), 1.0 / double(gamma)));
  return x;
}

float PowerGammaToLinear(float x, float gamma) {
  if (gamma == 1.0f) return x;
  if (x > 0) return Single(pow(double(x), double(gamma)));
  return x;
}

// A non-finite result from a finite input is a fault worth a report; the
// report goes out and 0 comes back instead of a NaN that would poison a LUT.
float LinearToGammaPQ(float x) {
  const double d = x;
  // Written as a negated test so that NaN gives 0 as well as zero and negative input.
  if (!(d > 0)) return 0.0f;
  const double y = Single(pow(d, 0.1593));
  // At 1.0 both sums are 19.6875, so linear 1 encodes to exactly the code 1.
  const double r = pow((18.8516 * y + 0.8359) / (18.6875 * y + 1.0), 78.8438);
  if (!std::isfinite(r)) {
    ShowMessageProc("Exception in LinearToGammaPQ, L=" + GeneralFloatText(d));
    return 0.0f;
  }
  return Single(r);
}

float GammaPQToLinear(float v) {
  const double d = v;
  if (!(d > 0)) return 0.0f;
  const double b = Single(pow(d, 1.0 / 78.8438));
  // Below this the numerator would be negative and the fractional power NaN; such low codes are
  // black.
  if (b <= 0.8359) return 0.0f;
  const double r = pow((b - 0.8359) / (18.8516 - 18.6875 * b), 1.0 / 0.1593);
  // From a code of about 1.99 up the divisor is no longer positive and the power fails. Only
  // finite codes are reported; an infinite or NaN input passes its non-finite result on.
  if (!std::isfinite(r) && std::isfinite(d)) {
    ShowMessageProc("Exception in GammaPQToLinear, V=" + GeneralFloatText(d) + " VPower=" + GeneralFloatText(b));
    return 0.0f;
  }
  return Single(r);
}

float LinearToACEScc(float x) {
  const double d = x;
  // Negative input and NaN share the code of linear 0, (-16 + 9.72) / 17.52, about -0.358.
  if (!(d >= 0)) return Single((-16.0 + 9.72) / 17.52);
  // Near zero the logarithm is taken of 2^-16 + x/2, which stays finite at 0. At 2^-15 the sum
  // equals x itself, so the segments join.
  if (d < std::ldexp(1.0, -15)) return Single((log2(std::ldexp(1.0, -16) + d / 2.0) + 9.72) / 17.52);
  return Single((log2(d) + 9.72) / 17.52);
}

float ACESccToLinear(float v) {
  const double d = v;
  // The break is the code of 2^-15, (-15 + 9.72) / 17.52. At the top, decoding stops at 65504, the
  // largest half-float value.
  if (d < -0.3013698630136986) return Single((pow(2.0, 17.52 * d - 9.72) - std::ldexp(1.0, -16)) * 2.0);
  if (d < (log2(65504.0) + 9.72) / 17.52) return Single(pow(2.0, 17.52 * d - 9.72));
  return 65504.0f;
}

float LinearToACEScct(float x) {
  const double d = x;
  // Below 2^-7 the curve is a straight line, so negatives keep distinct codes, unlike in ACEScc.
  // Zero gives about 0.0729, and the break encodes to (-7 + 9.72) / 17.52 = 0.15525, where the
  // decode switches.
  if (d < 0.0078125) return Single(10.5402377416545 * d + 0.0729055341958355);
  return Single((log2(d) + 9.72) / 17.52);
}

float ACEScctToLinear(float v) {
  const double d = v;
  if (d < 0.155251141552511) return Single((d - 0.0729055341958355) / 10.5402377416545);
  if (d < (log2(65504.0) + 9.72) / 17.52) return Single(pow(2.0, 17.52 * d - 9.72));
  return 65504.0f;
}

// The exponential term holds the curve down near black and fades as x grows: the slope is about
// 0.018 at 0, while x = 1 gives about 1.0134. The added constant makes the result at 0 slightly
// positive.
float SaturatingExposureCurve(float x) {
  const double d = x;
  const double product = (1.0 - 0.98239808227816328 * exp(-9.2533953955719781 * d)) * (1.0134926319497795 * d);
  return Single(product + 9.8251388578493945e-6);
}

// ---------------------------------------------------------------- log curves

float LogCToLinear(float v) {
  const double d = v;
  if (d <= 0.1496582) return Single((d - 0.092809) / 5.367655);
  return Single((pow(10.0, (d - 0.385537) / 0.2471896) - 0.052272) / 5.555556);
}

float LinearToLogC(float x) {
  const double d = x;
  // Tries the straight segment first and compares its code with the decode's break, so both
  // directions switch at the same code. Linear 0.18 exceeds it and encodes to about 0.391.
  const double a = 5.367655 * d + 0.092809;
  if (a <= 0.1496582) return Single(a);
  return Single(0.2471896 * log10(5.555556 * d + 0.052272) + 0.385537);
}

float BMDFilmToLinear(float v) {
  // The code on a 0..1023 scale, rounded to float before the segment is chosen. Code 95 decodes to
  // 64 / 8176, about 0.0078.
  const double a = Single(1023.0 * v);
  const double b = a / 1023.0;
  if (a < 116.765694683333333334) return Single((64.0 + 1022.0 * (b - 95.0 / 1023.0) / 0.7659482) / 8176.0);
  return Single((64.0 + 1022.0 * (pow(10.0, (b - 0.3644932) / 0.3676106) - 0.1806583)) / 8176.0);
}

float LinearToBMDFilm(float x) {
  const double b = Single(8176.0 * x);
  double r;
  if (b < 92.38888888888888889)
    r = 95.0 / 1023.0 + (b - 64.0) * 0.7659482 / 1022.0;
  else
    r = 0.3644932 + 0.3676106 * log10((b - 64.0) / 1022.0 + 0.1806583);
  // Rounds on the same 0..1023 scale as the decode before going back to 0..1.
  return Single(Single(1023.0 * r) / 1023.0);
}

namespace {
// Shared by the decode and its inverse, so a change to a constant reaches both directions.
constexpr double kBmd4kA = 0.066727731037841215;
constexpr double kBmd4kP = 0.1111225895624625;  // coefficient of the square root
constexpr double kBmd4kQ = 3.3339987522246424;  // coefficient of the value
constexpr double kBmd4kOff = 0.076794156608110675;
}  // namespace

float BMDFilm4KToLinear(float v) {
  const double a = std::max(double(v), 0.0);
  return Single(kBmd4kA * exp(kBmd4kP * std::sqrt(a) + kBmd4kQ * a) - kBmd4kOff);
}

// The exact inverse of the fitted decode: with s = sqrt(v) the exponent
// P*s + Q*s^2 is a quadratic in s, solved for its non-negative root.
float LinearToBMDFilm4K(float x) {
  const double q = log((double(x) + kBmd4kOff) / kBmd4kA);
  // The negated test also catches the NaN that the logarithm gives for inputs below -kBmd4kOff.
  if (!(q > 0)) return 0.0f;  // at or below the decode of 0
  const double s = (-kBmd4kP + std::sqrt(kBmd4kP * kBmd4kP + 4.0 * kBmd4kQ * q)) / (2.0 * kBmd4kQ);
  return Single(s * s);
}

float BMDFilm46KToLinear(float v) {
  const double d = v;
  // At 0.097 the straight segment gives 0.0042093, the value at which the encode changes branch.
  if (d <= 0.097) return Single(0.17583032929030229 * d - 0.01284620922659431);
  return Single(0.063326386718978639 * exp(6.3476075188314969 * d - 1.4388595119521992) - 0.023594026541081919);
}

float LinearToBMDFilm46K(float x) {
  const double d = x;
  if (d <= 0.00420933271456501213) return Single((d + 0.01284620922659431) / 0.17583032929030229);
  return Single((log((d + 0.023594026541081919) / 0.063326386718978639) + 1.4388595119521992) / 6.3476075188314969);
}

float VisionLOGToLinear(float v) { return Single(pow(10.0, 3.1 * v - 2.13) - 0.015); }
// Holding x at -0.0149 keeps the logarithm's argument at 0.0001 or more, so the lowest code is
// about (-4 + 2.13) / 3.1 = -0.603.
float LinearToVisionLOG(float x) { return Single((log10(std::max(double(x), -0.0149) + 0.015) + 2.13) / 3.1); }

namespace {
// The code stands both in the exponent and in a linear term, so the formula cannot be turned round
// with a plain logarithm. At 0 it gives about -0.00005.
double CinestyleDecode(double v) {
  return 0.04592042452008742 * exp(4.103449186569533 * v) - 0.185601029322316 * v - 0.04596946772450125;
}
}  // namespace

float CinestyleToLinear(float v) { return Single(CinestyleDecode(v)); }

// Only the decode is published. It rises from v = 0 on, so the encode solves
// it by bisection on [0, hi]; inputs at or below its value at 0 give 0.
float LinearToCinestyle(float x) {
  const double d = x;
  if (!(d > CinestyleDecode(0.0))) return 0.0f;
  double lo = 0.0, hi = 1.0;
  while (CinestyleDecode(hi) < d && hi < 64.0) hi *= 2.0;
  if (CinestyleDecode(hi) < d) return Single(hi);  // beyond any finite float result
  // From a width of 1, about 50 halvings reach 1e-15. The limit of 80 ends the loop where hi is so
  // large that neighbouring doubles lie further apart than that.
  for (int i = 0; i < 80 && hi - lo > 1e-15; ++i) {
    const double mid = 0.5 * (lo + hi);
    (CinestyleDecode(mid) < d ? lo : hi) = mid;
  }
  return Single(0.5 * (lo + hi));
}

float SLogToLinear(float v) { return Single(pow(10.0, (double(v) - 0.646596) / 0.432699) - 0.037584); }
float LinearToSLog(float x) {
  const double d = x;
  // Here the logarithm's argument reaches 0, so this input and lower ones return 0.
  if (d <= -0.037584) return 0.0f;
  return Single(0.432699 * log10(d + 0.037584) + 0.646596);
}

float SLog2ToLinear(float v) {
  // Maps codes 64 to 940 of 1023 onto 0..1 before the curve is applied; LinearToSLog2 undoes this
  // last.
  const double a = (double(v) - 64.0 / 1023.0) / (876.0 / 1023.0);
  if (a < 0.030001222851889303) return Single((a - 0.030001222851889303) * 219.0 / 775.0);
  return Single((pow(10.0, (a - 0.646596) / 0.432699) - 0.037584) * 219.0 / 155.0);
}

float LinearToSLog2(float x) {
  const double d = x;
  // Both branches give about 0.0300 at linear 0, which becomes the code (0.0300 * 876 + 64) /
  // 1023, about 0.088.
  const double c =
      d >= 0 ? 0.432699 * log10(d * 155.0 / 219.0 + 0.037584) + 0.646596 : d * 775.0 / 219.0 + 0.030001222851889303;
  return Single(c * 876.0 / 1023.0 + 64.0 / 1023.0);
}

float SLog3ToLinear(float v) {
  const double d = v;
  if (d < 171.2102946929 / 1023.0) return Single((1023.0 * d - 95.0) * 0.01125 / (171.2102946929 - 95.0));
  // Code 420 of 1023 makes the power 1 and decodes to 0.19 - 0.01 = 0.18; on the straight segment
  // code 95 decodes to 0.
  return Single(0.19 * pow(10.0, (1023.0 * d - 420.0) / 261.5) - 0.01);
}

float LinearToSLog3(float x) {
  const double d = x;
  // The straight segment's code decides the branch, as in LinearToLogC, with the same break as the
  // decode.
  const double a = (d * (171.2102946929 - 95.0) / 0.01125 + 95.0) / 1023.0;
  if (a < 171.2102946929 / 1023.0) return Single(a);
  return Single((261.5 * log10((d + 0.01) / 0.19) + 420.0) / 1023.0);
}

float RedLogToLinear(float v) { return Single(0.01005514 * exp(4.609676 * v) - 0.01005514); }
float LinearToRedLog(float x) {
  // The floor leaves at least 0.0001 inside the logarithm, so the lowest code is about -1.
  return Single(log((std::max(double(x), -0.00995514) + 0.01005514) / 0.01005514) / 4.609676);
}

float RedLogFilmToLinear(float v) { return Single(0.0135 * (0.3929177 * exp(7.85 * v) - 0.8135464)); }
float LinearToRedLogFilm(float x) {
  // The floor of 1e-8 keeps the logarithm finite for inputs well below black.
  const double y = std::max(double(x) / 0.0135 + 0.8135464, 1e-8);
  return Single(log(y / 0.3929177) / 7.85);
}

float RedLog3G10ToLinear(float v) {
  const double d = v;
  // Both segments give -0.01 at code 0. The encode adds that 0.01 back before choosing a branch,
  // and so takes 0.18 to about 0.333.
  if (d >= 0) return Single((pow(10.0, d / 0.224282) - 1.0) / 155.975327 - 0.01);
  return Single(d / 15.1927 - 0.01);
}

float LinearToRedLog3G10(float x) {
  const double a = Single(double(x) + 0.01);
  if (a >= 0) return Single(0.224282 * log10(155.975327 * a + 1.0));
  return Single(15.1927 * a);
}

float DJIInspireLogToLinear(float v) { return Single(0.06362358 * exp(3.275957 * v) - 0.06513406); }
float LinearToDJIInspireLog(float x) {
  // The floor keeps the logarithm's argument at 0.01 or more, which bounds the code at about
  // -0.565.
  return Single(log((std::max(double(x), -0.05513406) + 0.06513406) / 0.06362358) / 3.275957);
}

float DJIDLogPh3ToLinear(float v) { return Single(0.01532337987463 * exp(4.61975796843389 * v) - 0.015976472); }
float LinearToDJIDLogPh3(float x) {
  return Single(log((std::max(double(x), -0.014976472) + 0.015976472) / 0.01532337987463) / 4.61975796843389);
}

float DJIDLogPh4ProToLinear(float v) {
  const double d = v;
  // At 0.19 the line gives 0.0437 - 0.0182 = 0.0255, the input at which the encode changes branch.
  if (d <= 0.19) return Single(0.23 * d - 0.0182);
  return Single(exp(6.56 * d - 4.9));
}

float LinearToDJIDLogPh4Pro(float x) {
  const double d = x;
  if (d <= 0.0255) return Single((d + 0.0182) / 0.23);
  return Single((log(d) + 4.9) / 6.56);
}

namespace {
// The power's value at code 95, about 0.0108. The gain is computed from it and must stay defined
// after it. Together they make code 95 decode to 0 and code 685 to 1.
const float kCineonOffset = Single(pow(10.0, (95.0 - 685.0) * 0.002 / 0.6));
const float kCineonGain = Single(255.0 / (1.0 - double(kCineonOffset)));
}  // namespace

float CineonToLinear(float v) {
  const double gain = kCineonGain;
  return Single((gain * pow(10.0, (1024.0 * v - 685.0) * 0.002 / 0.6) - (gain - 255.0)) / 255.0);
}

float LinearToCineon(float x) {
  const double gain = kCineonGain;
  // Undoes the gain and offset, then holds the logarithm's argument above 0 for inputs far below
  // black.
  const double y = std::max((255.0 * x + (gain - 255.0)) / gain, 1e-8);
  return Single((log10(y) / (0.002 / 0.6) + 685.0) / 1024.0);
}

float VLogToLinear(float v) {
  const double d = v;
  // At 0.181 the line gives 0.056 / 5.6 = 0.01, the break of LinearToVLog; linear 0 has the code
  // 0.125.
  if (d < 0.181) return Single((d - 0.125) / 5.6);
  return Single(pow(10.0, (d - 0.598206) / 0.241514) - 0.00873);
}

float LinearToVLog(float x) {
  const double d = x;
  if (d < 0.01) return Single(5.6 * d + 0.125);
  return Single(0.241514 * log10(d + 0.00873) + 0.598206);
}

// Below 0 the power's base is held at 0: the decode has no meaning there.
float HLGToLinear(float v) {
  const double d = v;
  if (d < 0.32) return Single(pow(std::max(d, 0.0), 2.15));
  return Single(exp(4.5 * d - 3.51) - 0.04);
}

// The inverse of the decode: the power segment up to its value at 0.32,
// the exponential segment above; negative inputs give 0.
float LinearToHLG(float x) {
  const double d = x;
  // Computed once with the decode's own expression, about 0.0863, so the two breaks cannot drift
  // apart.
  static const double kKnee = pow(0.32, 2.15);
  if (!(d > 0)) return 0.0f;
  if (d < kKnee) return Single(pow(d, 1.0 / 2.15));
  return Single((log(d + 0.04) + 3.51) / 4.5);
}

float CanonLogToLinear(float v) { return Single((pow(10.0, (double(v) - 0.0730597) / 0.529136) - 1.0) / 10.1596); }

// The logarithm's argument is held at 1e-8 or more, so inputs below about
// -0.0984 give a finite (very low) code instead of a NaN or -infinity.
float LinearToCanonLog(float x) {
  const double arg = std::max(10.1596 * double(x) + 1.0, 1e-8);
  return Single(0.529136 * log10(arg) + 0.0730597);
}

float CanonLog2ToLinear(float v) {
  // Linear 0 lies at a code of about 0.0929, where the exponential term equals the constant taken
  // away.
  return Single(0.0096397507042876585 * exp(9.540013943634559 * v - 0.71111478356175928) - 0.011481120762320031);
}

float LinearToCanonLog2(float x) {
  const double d = x;
  if (d < -0.011481120762320031) return 0.0f;
  return Single((log((d + 0.011481120762320031) / 0.0096397507042876585) + 0.71111478356175928) / 9.540013943634559);
}

float CanonLog3ToLinear(float v) {
  const double d = v;
  // The line meets the encode's break: (0.1515151515 - 0.12512219) * 0.506195745 = 0.01336.
  if (d < 0.1515151515) return Single((d - 0.12512219) * 0.506195745);
  return Single(52.719136703140911 * exp(6.2694878260051663 * d - 7.4393303640912301) - 0.066741208885743031);
}

float LinearToCanonLog3(float x) {
  const double d = x;
  if (d < 0.01336000405) return Single(d / 0.506195745 + 0.12512219);
  return Single((log((d + 0.066741208885743031) / 52.719136703140911) + 7.4393303640912301) / 6.2694878260051663);
}

float NLogToLinear(float v) {
  const double d = v;
  // Linear 0 sits at code 0.092864, and linear 1 at about 0.705 on the logarithmic segment.
  if (d < 0.100537775223865) return Single((d - 0.092864) / 8.735631);
  return Single((pow(10.0, (d - 0.790453) / 0.344676) - 0.009468) / 0.555556);
}

float LinearToNLog(float x) {
  const double d = x;
  if (d < 0.00089) return Single(8.735631 * d + 0.092864);
  return Single(0.344676 * log10(0.555556 * d + 0.009468) + 0.790453);
}

float FLogToLinear(float v) {
  // The code on a 0..1024 scale. Code 619 makes the exponent 0 and decodes to 1; code 0 decodes to
  // -0.0075 through the cube.
  const double a = Single(1024.0 * v);
  if (a >= 452.0) return Single(exp((a - 619.0) / 150.0));
  const double c = a / 650.0;
  return Single(c * c * c - 0.0075);
}

// The break sits where the decode switches to its exponential segment
// (code 452/1024), so that the encode is the inverse of the decode; the
// published 0.328 sends 0.328..0.32848 to codes the decode reads with the cube.
// Below -0.0075 the cube root's base is held at 0.
float LinearToFLog(float x) {
  const double d = x;
  static const double kBreak = exp((452.0 - 619.0) / 150.0);
  if (d < kBreak) return Single(650.0 * std::cbrt(std::max(d + 0.0075, 0.0)) / 1024.0);
  return Single((150.0 * log(d) + 619.0) / 1024.0);
}

float ZLogToLinear(float v) {
  const double d = v;
  const double a = (d - 0.046875) / 30.235573;
  const double l = a <= 0.00366351 ? a : (pow(10.0, (d - 0.385537) / 0.347007) - 0.0064) / 59.0;
  // The curve is defined on 0..1, scaled here so that code 1 decodes to about 4; the encode
  // divides by 4 first.
  return Single(4.0 * l);
}

float LinearToZLog(float x) {
  const double a = Single(double(x) / 4.0);
  // Codes are held at 0.046875, the code of linear 0, so negative inputs all encode as black.
  if (a <= 0.00366351) return Single(std::max(30.235573 * a + 0.046875, 0.046875));
  return Single(0.347007 * log10(59.0 * a + 0.0064) + 0.385537);
}

namespace {
// The level on the curve's inner scale that counts as linear 0. The decode subtracts it and
// stretches the rest to 0..1; the encode puts it back, so linear 0 encodes to about 0.162.
constexpr double kZLog2Black = 15.0 / 4096.0;
}

float ZLog2ToLinear(float v) {
  const double d = v;
  const double b = d <= 0.0771875 ? (d - 0.0771875) / 29.58 : (pow(10.0, (d - 0.385537) / 0.3455) - 0.0064) / 60.0;
  // Inner values above 1 are held at 1, so no code decodes to more than 4. The encode limits its
  // input in the same way.
  const double n = b > 1 ? 1.0 : (b - kZLog2Black) / (1.0 - kZLog2Black);
  return Single(4.0 * n);
}

float LinearToZLog2(float x) {
  const double w = Single(double(x) / 4.0);
  const double b = w > 1 ? 1.0 : w * (1.0 - kZLog2Black) + kZLog2Black;
  const double c = b >= 0 ? 0.3455 * log10(60.0 * b + 0.0064) + 0.385537 : 29.58 * b + 0.0771875;
  return Single(std::max(c, 0.0));
}

float ILogToLinear(float v) {
  const double d = v;
  if (d <= 0.14) return Single((0.45 * d - 0.0102) / 2.0);
  return Single((0.075 * exp(6.518 * d - 0.7) - 0.04) / 2.0);
}

// The inverse of the decode (the decode's linear segment ends at 0.0264).
float LinearToILog(float x) {
  const double d = x;
  // The break is the decode's line at 0.14, written out so that it follows those constants: (0.063
  // - 0.0102) / 2 = 0.0264.
  if (d <= (0.45 * 0.14 - 0.0102) / 2.0) return Single((2.0 * d + 0.0102) / 0.45);
  return Single((log((2.0 * d + 0.04) / 0.075) + 0.7) / 6.518);
}

namespace {
float Rec709Encode(float x) { return LinearToRec709(x); }
float Rec709Decode(float v) { return Rec709ToLinear(v); }

// Both members have the same type, so a pair entered in the wrong order would still compile; the
// encode comes first.
struct TCurvePair {
  TTransferCurve Encode;
  TTransferCurve Decode;
};

// The position is the log curve id and must match kLogCurveNames. Ids 0, 29 and 32 (off, linear
// and custom) have no functions.
const TCurvePair kLogCurves[LogCurveCount] = {{nullptr, nullptr},
                                              {LinearToLogC, LogCToLinear},
                                              {LinearToACEScc, ACESccToLinear},
                                              {LinearToACEScct, ACEScctToLinear},
                                              {LinearToBMDFilm, BMDFilmToLinear},
                                              {LinearToBMDFilm4K, BMDFilm4KToLinear},
                                              {LinearToBMDFilm46K, BMDFilm46KToLinear},
                                              {LinearToVisionLOG, VisionLOGToLinear},
                                              {LinearToCinestyle, CinestyleToLinear},
                                              {LinearToSLog, SLogToLinear},
                                              {LinearToSLog2, SLog2ToLinear},
                                              {LinearToSLog3, SLog3ToLinear},
                                              {LinearToRedLog, RedLogToLinear},
                                              {LinearToRedLogFilm, RedLogFilmToLinear},
                                              {LinearToRedLog3G10, RedLog3G10ToLinear},
                                              {LinearToDJIInspireLog, DJIInspireLogToLinear},
                                              {LinearToDJIDLogPh3, DJIDLogPh3ToLinear},
                                              {LinearToDJIDLogPh4Pro, DJIDLogPh4ProToLinear},
                                              {LinearToCineon, CineonToLinear},
                                              {LinearToVLog, VLogToLinear},
                                              {LinearToHLG, HLGToLinear},
                                              {LinearToCanonLog, CanonLogToLinear},
                                              {LinearToCanonLog2, CanonLog2ToLinear},
                                              {LinearToCanonLog3, CanonLog3ToLinear},
                                              {LinearToNLog, NLogToLinear},
                                              {LinearToFLog, FLogToLinear},
                                              {LinearToZLog, ZLogToLinear},
                                              {LinearToZLog2, ZLog2ToLinear},
                                              {LinearToILog, ILogToLinear},
                                              {nullptr, nullptr},
                                              {Rec709Encode, Rec709Decode},
                                              {LinearToGammaPQ, GammaPQToLinear},
                                              {nullptr, nullptr}};
}  // namespace

// Null for ids out of range and for the three entries without functions, so callers must test the
// result before calling it.
TTransferCurve LogCurveEncoder(TLogCurveId id) { return id < LogCurveCount ? kLogCurves[id].Encode : nullptr; }
TTransferCurve LogCurveDecoder(TLogCurveId id) { return id < LogCurveCount ? kLogCurves[id].Decode : nullptr; }

// ---------------------------------------------------------------- tables

void FillTransferTables() { (void)vantorel::detail::BuildTransferTables(); }
// These accessors build the tables on first use but do not set TransferTablesBlock. The pointers
// stay valid because the tables have static storage.
const float* SRGBToLinearTable() { return Tables().SRGBToLinear.data(); }
const float* LinearToSRGBTable() { return Tables().LinearToSRGB.data(); }
const float* LinearToLStarTable() { return Tables().LinearToLStar.data(); }
