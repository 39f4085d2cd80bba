#include "pipeline/units/LUTProcessing_FilmCurve.h"

#include <cmath>

#include "lut/LUTColorOperations.h"
#include "pipeline/ColorWheels.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

using vantorel::detail::TNodeFaults;

TFilmCurveAdjustments::TFilmCurveAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "FilmCurve", "Film") {
  ProcessingKind = pkProcess;
  ColorModel = lcsNone;
  FilmCurve = CreateParameter<TControlledParameterInteger>("FilmCurve", 0);
}

float TFilmCurveAdjustments::CurveValue(int32_t Curve, float v) {
  const double x = v;
  switch (Curve) {
    case 1:
      return FilmCurveLookup(v);
    case 2:
      // Twice the value in the shadows; a cubic from 0.25 on that meets 2v
      // there and reaches 1 at 1.
      if (x < 0.25) return static_cast<float>(2 * x);
      return static_cast<float>(3.732196 * x - 0.2090528 - 3.937537 * x * x + 1.414394 * x * x * x);
    case 3:
      // Four times the value in the deep shadows, then an exponential
      // shoulder.
      if (x < 0.125) return static_cast<float>(4 * x);
      return static_cast<float>(0.6351044330116864 * std::exp(-0.0797983405282721 / (x - 0.08655061936825569)) +
                                0.4193559194615805);
    default:
      return v;
  }
}

float TFilmCurveAdjustments::ExposureOffset() const {
  switch (FilmCurve->Value) {
    case 1:
    case 2:
      return -1.0f;
    case 3:
      return -2.0f;
    default:
      return 0.0f;
  }
}

void TFilmCurveAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TFilmCurveAdjustments.Process", In, Out)) return;
  const int32_t curve = FilmCurve->Value;
  if (curve == 0) {
    Out->CopyFrom(In);
    return;
  }
  const char* const text = "Exception in ProcessLUTFilmCurve";
  vantorel::detail::ConvertToRGBInSlices(In, Out, lcsLinearRGB, Prefs, text,
                                         [&](T3DLut& lut, int64_t begin, TNodeFaults& f) {
                                           float* const planes[3] = {lut.R.get(), lut.G.get(), lut.B.get()};
                                           for (int64_t i = 0; i < lut.NodeCount && !f.Stopped(begin + i); ++i) {
                                             if (!vantorel::detail::GuardedStep(f, begin + i, text, true, [&] {
                                                   for (float* p : planes) p[i] = CurveValue(curve, p[i]);
                                                 }))
                                               return;
                                           }
                                         });
}
