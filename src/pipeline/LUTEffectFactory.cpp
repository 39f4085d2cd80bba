#include "pipeline/LUTEffectFactory.h"

#include <memory>
#include <string>

#include "pipeline/LUTEffectChain.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformMessages.h"

const std::array<TLUTEffectTypeInfo, LUTEffectTypeCount> LUTEffectTypes = {{
    {"TLUTProcessingUnit", "Input", "Input", pkProcess, lcsNone},
    {"TBasicAdjustments", "Basic", "WB", pkProcess, lcsNone},
    {"TLogDecoderAdjustments", "LogDecoder", "LogDe", pkProcess, lcsNone},
    {"TLogEncoderAdjustments", "LogEncoder", "LogEn", pkProcess, lcsNone},
    {"TClippingAdjustments", "Clipping", "Clip", pkProcess, lcsNone},
    {"TChannelMixerAdjustments", "ChannelMixer", "CM", pkProcess, lcsNone},
    {"TVolumeAdjustments", "Volume", "", pkProcess, lcsNone},
    {"TABGridAdjustments", "ABGrid", "A/B", pkProcess, lcsCustom},
    {"TCLGridAdjustments", "CLGrid", "C/L", pkProcess, lcsCustom},
    {"TModelCurvesAdjustments", "ModelCurves", "MCurv", pkProcess, lcsCustom},
    {"TModelSaturationAdjustments", "ModelSaturation", "Sat", pkProcess, lcsCustom},
    {"TRGBContrastAdjustments", "RGBContrast", "Contr", pkProcess, lcsNone},
    {"TFilmCurveAdjustments", "FilmCurve", "Film", pkProcess, lcsNone},
    {"TRGBCurvesAdjustments", "Curves", "", pkProcess, lcsNone},
    {"T2DCurvesAdjustments", "2DCurves", "2D", pkProcess2i, lcsProfileRGB},
    {"TMasterAdjustments", "Master", "", pkProcessCombine, lcsProfileRGB},
    {"TExternalLUT", "ExternalLUT", "ExtLUT", pkProcess, lcsNone},
    {"TMaskAdjustments", "Mask", "Mask", pkProcessMask, lcsProfileRGB},
}};

TLUTProcessingUnit* CreateLUTEffect(TLUTEffectType Type, TLUTEffectChain* Owner) {
  if (Type < 0 || Type >= LUTEffectTypeCount) {
    PlainMessageBox("Error in CreateLUTEffect, et=" + std::to_string(Type));
    return nullptr;
  }
  const TLUTEffectTypeInfo& info = LUTEffectTypes[static_cast<size_t>(Type)];
  std::unique_ptr<TLUTProcessingUnit> unit;
  switch (Type) {
    case 0:
      unit = std::make_unique<TLUTProcessingUnit>(Owner, nullptr, info.SectionName, info.ShortName);
      break;
    case 1:
      unit = std::make_unique<TBasicAdjustments>(Owner, nullptr);
      break;
    case 2:
      unit = std::make_unique<TLogDecoderAdjustments>(Owner, nullptr);
      break;
    case 3:
      unit = std::make_unique<TLogEncoderAdjustments>(Owner, nullptr);
      break;
    case 4:
      unit = std::make_unique<TClippingAdjustments>(Owner, nullptr);
      break;
    case 5:
      unit = std::make_unique<TChannelMixerAdjustments>(Owner, nullptr);
      break;
    case 6:
      unit = std::make_unique<TVolumeAdjustments>(Owner, nullptr);
      break;
    case 7:
      unit = std::make_unique<TABGridAdjustments>(Owner, nullptr);
      break;
    case 8:
      unit = std::make_unique<TCLGridAdjustments>(Owner, nullptr);
      break;
    case 9:
      unit = std::make_unique<TModelCurvesAdjustments>(Owner, nullptr);
      break;
    case 10:
      unit = std::make_unique<TModelSaturationAdjustments>(Owner, nullptr);
      break;
    case 11:
      unit = std::make_unique<TRGBContrastAdjustments>(Owner, nullptr);
      break;
    case 12:
      unit = std::make_unique<TFilmCurveAdjustments>(Owner, nullptr);
      break;
    case 13:
      unit = std::make_unique<TRGBCurvesAdjustments>(Owner, nullptr);
      break;
    case 14:
      unit = std::make_unique<T2DCurvesAdjustments>(Owner, nullptr);
      break;
    case 15:
      unit = std::make_unique<TMasterAdjustments>(Owner, nullptr);
      break;
    case 16:
      unit = std::make_unique<TExternalLUT>(Owner, nullptr);
      break;
    default:
      unit = std::make_unique<TMaskAdjustments>(Owner, nullptr);
      break;
  }
  unit->EffectType = Type;
  return unit.release();
}
