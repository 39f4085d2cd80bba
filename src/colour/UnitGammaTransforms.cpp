#include "colour/UnitGammaTransforms.h"

#include <lcms2_plugin.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

// Within this range a straight curve gives back its input; beyond it, and
// for values that are not numbers, the curve's own domain checks decide.
constexpr cmsFloat32Number kPlainLimit = 1e21f;

// The curves a straight curve set stood for, kept for values outside the
// plain range.
struct TStraightCurves {
  std::vector<cmsToneCurve*> Curves;
  ~TStraightCurves() {
    for (cmsToneCurve* c : Curves)
      if (c) cmsFreeToneCurve(c);
  }
};

// Our own stage type, so that no optimisation takes the stage for a curve
// set and reads its data as one.
constexpr auto kStraightCurvesType = static_cast<cmsStageSignature>(0x73747263);  // 'strc'

void EvalStraight(const cmsFloat32Number in[], cmsFloat32Number out[], const cmsStage* stage) {
  const auto* curves = static_cast<const TStraightCurves*>(cmsStageData(stage));
  const size_t n = curves->Curves.size();
  for (size_t i = 0; i < n; ++i) {
    const cmsFloat32Number v = in[i];
    out[i] = v >= -kPlainLimit && v <= kPlainLimit ? v : cmsEvalToneCurveFloat(curves->Curves[i], v);
  }
}

TStraightCurves* CopyCurves(cmsToneCurve* const* curves, size_t n) {
  auto* copy = new (std::nothrow) TStraightCurves;
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    copy->Curves.push_back(cmsDupToneCurve(curves[i]));
    if (!copy->Curves.back()) {
      delete copy;
      return nullptr;
    }
  }
  return copy;
}

void* DupStraight(cmsStage* stage) {
  const auto* curves = static_cast<const TStraightCurves*>(cmsStageData(stage));
  return CopyCurves(curves->Curves.data(), curves->Curves.size());
}

void FreeStraight(cmsStage* stage) { delete static_cast<TStraightCurves*>(cmsStageData(stage)); }

// A gamma of exactly one, or its inverse: x to the power one, which the
// library works out with a power function all the same.
bool IsStraight(const cmsToneCurve* curve) {
  const cmsInt32Number type = cmsGetToneCurveParametricType(curve);
  if (type != 1 && type != -1) return false;
  const cmsFloat64Number* params = cmsGetToneCurveParams(curve);
  return params && params[0] == 1.0;
}

// The curve set at Loc replaced by a straight stage when every curve of it is
// straight; the pipeline is left as it was when anything fails.
void ReplaceStraightCurves(cmsPipeline* lut, cmsStageLoc loc) {
  cmsStage* stage = loc == cmsAT_BEGIN ? cmsPipelineGetPtrToFirstStage(lut) : cmsPipelineGetPtrToLastStage(lut);
  if (!stage || cmsStageType(stage) != cmsSigCurveSetElemType) return;
  const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
  if (!data || !data->TheCurves || data->nCurves == 0 || data->nCurves != cmsStageInputChannels(stage)) return;
  for (cmsUInt32Number i = 0; i < data->nCurves; ++i)
    if (!data->TheCurves[i] || !IsStraight(data->TheCurves[i])) return;
  TStraightCurves* curves = CopyCurves(data->TheCurves, data->nCurves);
  if (!curves) return;
  cmsStage* straight = _cmsStageAllocPlaceholder(cmsGetPipelineContextID(lut), kStraightCurvesType, data->nCurves,
                                                 data->nCurves, EvalStraight, DupStraight, FreeStraight, curves);
  if (!straight) {
    delete curves;
    return;
  }
  cmsStage* old = nullptr;
  cmsPipelineUnlinkStage(lut, loc, &old);
  if (!cmsPipelineInsertStage(lut, loc, straight)) {
    cmsStageFree(straight);
    if (old) cmsPipelineInsertStage(lut, loc, old);
    return;
  }
  if (old) cmsStageFree(old);
}

// Float transforms only: the other formats are optimised by the library as
// usual. Returns false so that the library's own optimisations still run
// after it.
cmsBool PassStraightCurves(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number* inputFormat,
                           cmsUInt32Number* outputFormat, cmsUInt32Number*) {
  if (!lut || !*lut || !T_FLOAT(*inputFormat) || !T_FLOAT(*outputFormat)) return FALSE;
  ReplaceStraightCurves(*lut, cmsAT_BEGIN);
  ReplaceStraightCurves(*lut, cmsAT_END);
  return FALSE;
}

cmsPluginOptimization gStraightCurvesPlugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginOptimizationSig, nullptr}, PassStraightCurves};

// One context for these transforms, made once and kept for the program's
// life (transforms made in it may outlive any one caller).
cmsContext StraightCurvesContext() {
  static const cmsContext context = cmsCreateContext(&gStraightCurvesPlugin, nullptr);
  return context;
}

}  // namespace

cmsHTRANSFORM CreateUnitGammaFloatTransform(cmsHPROFILE input, cmsUInt32Number inputFormat, cmsHPROFILE output,
                                            cmsUInt32Number outputFormat, cmsUInt32Number intent,
                                            cmsUInt32Number flags) {
  const cmsContext context = StraightCurvesContext();
  if (!context) return cmsCreateTransform(input, inputFormat, output, outputFormat, intent, flags);
  return cmsCreateTransformTHR(context, input, inputFormat, output, outputFormat, intent, flags);
}
