#pragma once
// TFilmCurveAdjustments (effect type 12): one of three fixed film-like
// highlight roll-offs per channel in linear light. The two "Exp" curves
// lift the shadows by one or two stops while the preset calculator lowers
// the exposure by as much (ExposureOffset), so that the net effect is a
// compression of the highlights. The unit converts its input itself; the
// output is in linear RGB.

#include "pipeline/units/LUTProcessingUnit.h"

class TFilmCurveAdjustments : public TLUTProcessingUnit {
public:
  // Section "FilmCurve" / "Film" with its one parameter.
  TFilmCurveAdjustments(TSectionPreset* Owner, TParameterList* List);

  // 0 "Off", 1 "ACR2012", 2 "Exp+1", 3 "Exp+2".
  TControlledParameterInteger* FilmCurve = nullptr;

  // Channel value v through curve Curve (1..3); v itself for other ids.
  static float CurveValue(int32_t Curve, float v);
  // The exposure change in stops that goes with the chosen curve.
  float ExposureOffset() const;

  // Out := In in linear RGB through the curve, or a plain copy of In when
  // the curve is "Off". In and Out may be one LUT; Out is sized like In by
  // the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return FilmCurve->Value != 0; }

  std::string ClassName() const override { return "TFilmCurveAdjustments"; }
};
