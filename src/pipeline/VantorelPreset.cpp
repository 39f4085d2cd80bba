#include "pipeline/VantorelPreset.h"

#include <exception>
#include <vector>

#include "base/ShowMessageUniversal.h"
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

namespace {

template <class T>
T* UnitOfType(const TLUTEffectChain& Chain, TLUTEffectType Type) {
  return dynamic_cast<T*>(Chain.FindUnitOfType(Type));
}

}  // namespace

TVantorelPreset::TVantorelPreset(TControllersArray* Controllers)
    : TSectionPreset(nullptr, nullptr, "VantorelPreset"), ControllersArray(Controllers) {
  Chain = CreateParameter<TLUTEffectChain>();
  CreateV1Preset();
}

template <class T, class Make>
T* TVantorelPreset::KeepOrCreate(const char* Name, Make make) {
  const int32_t i = FindParameterByNameHash(ParameterNameHash(Name));
  if (i >= 0)
    if (T* kept = dynamic_cast<T*>(Items(i))) return kept;
  return make();
}

void TVantorelPreset::CreateV1Preset() {
  try {
    Chain->Clear();
    Mode = 1;
    // The order of creation is the order of the blocks.
    Input = Chain->InsertEffect(0, 0);
    auto append = [this](TLUTEffectType Type) { return Chain->InsertEffect(Type, 999); };
    LogDecoder = dynamic_cast<TLogDecoderAdjustments*>(append(2));
    Basic = dynamic_cast<TBasicAdjustments*>(append(1));
    ChannelMixer = dynamic_cast<TChannelMixerAdjustments*>(append(5));
    LogEncoder = dynamic_cast<TLogEncoderAdjustments*>(append(3));
    Clipping = dynamic_cast<TClippingAdjustments*>(append(4));
    Volume = dynamic_cast<TVolumeAdjustments*>(append(6));
    ABGrid = dynamic_cast<TABGridAdjustments*>(append(7));
    CLGrid = dynamic_cast<TCLGridAdjustments*>(append(8));
    ModelCurves = dynamic_cast<TModelCurvesAdjustments*>(append(9));
    ModelSaturation = dynamic_cast<TModelSaturationAdjustments*>(append(10));
    RGBContrast = dynamic_cast<TRGBContrastAdjustments*>(append(11));
    FilmCurve = dynamic_cast<TFilmCurveAdjustments*>(append(12));
    RGBCurves = dynamic_cast<TRGBCurvesAdjustments*>(append(13));
    Curves2D = dynamic_cast<T2DCurvesAdjustments*>(append(14));
    ExternalLUT = dynamic_cast<TExternalLUT*>(append(16));
    Mask = dynamic_cast<TMaskAdjustments*>(append(17));
    Master = dynamic_cast<TMasterAdjustments*>(append(15));

    // A preset loaded over this one keeps one parameter of each name, and the
    // controls bound to them stay bound.
    ExternalLUTPosition = KeepOrCreate<TControlledParameterInteger>("ExternalLUTPosition", [this] {
      return CreateParameter<TControlledParameterInteger>("ExternalLUTPosition", 0);
    });
    TabSwitches = KeepOrCreate<TControlledParameterSwitchesArray>(
        "TabSwitches", [this] { return CreateParameter<TControlledParameterSwitchesArray>("TabSwitches", 7, false); });
    WorkingColorModel = KeepOrCreate<TControlledParameterInteger>(
        "ColorModel", [this] { return CreateParameter<TControlledParameterInteger>("ColorModel", 10); });
    HueTwist = KeepOrCreate<TControlledParameterSingle>(
        "HueTwist", [this] { return CreateParameter<TControlledParameterSingle>("HueTwist", 0.0f); });
    MaskDestination = KeepOrCreate<TControlledParameterInteger>(
        "MaskDestination", [this] { return CreateParameter<TControlledParameterInteger>("MaskDestination", 0); });
    CurvesEnabled = KeepOrCreate<TControlledParameterInteger>(
        "CurvesEnabled", [this] { return CreateParameter<TControlledParameterInteger>("CurvesEnabled", 0); });
    Rebuild();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CreateV1Preset");
  }
}

namespace {

// Input 1 of each unit's block from the block of the unit before it, in the
// fixed order; units the chain lacks are passed over.
void WireFixedOrder(TVantorelPreset& P) {
  const std::vector<TLUTProcessingUnit*> order = {
      P.Input,  P.LogDecoder,  P.Basic,           P.ChannelMixer, P.LogEncoder, P.Clipping,  P.Volume,   P.ABGrid,
      P.CLGrid, P.ModelCurves, P.ModelSaturation, P.RGBContrast,  P.FilmCurve,  P.RGBCurves, P.Curves2D, P.Master};
  TLUTEffectChain& chain = *P.Chain;
  int32_t previous = -1;
  for (TLUTProcessingUnit* unit : order) {
    const int32_t i = chain.IndexOfUnit(unit);
    if (i < 0 || i >= chain.BlockCount()) continue;
    if (previous >= 0) chain.Blocks[static_cast<size_t>(i)].SetInput(1, previous);
    previous = i;
  }
}

// The external LUT in front of the unit its position names; the mask's
// second input takes it later.
void PlaceExternalLUT(TVantorelPreset& P, int32_t Position) {
  if (P.ExternalLUT == nullptr || Position == elpMaskInput2) return;
  const TControlledParameter* before = P.Master;
  if (Position == elpBeforeLogDecoder) before = P.LogDecoder;
  if (Position == elpBeforeChannelMixer) before = P.ChannelMixer;
  if (Position == elpBeforeABGrid) before = P.ABGrid;
  P.Chain->InsertBlockBefore(P.ExternalLUT, before, false);
}

// Where a mask destination puts the mask: after After (none: the mask has
// no input 1), its inputs 2 and 3 from the blocks of Input2 and Input3.
struct TMaskPlace {
  bool Connect = true;
  const TControlledParameter* After = nullptr;
  const TControlledParameter* Input2 = nullptr;
  const TControlledParameter* Input3 = nullptr;
};

TMaskPlace MaskPlace(const TVantorelPreset& P, int32_t Destination, int32_t Position) {
  const TLUTEffectChain& chain = *P.Chain;
  TMaskPlace m;
  m.Input2 = m.Input3 = P.Input;
  switch (Destination) {
    case mdAll:
      m.After = chain.GetUnitBefore(P.Master);
      break;
    case mdChannelMixer:
      m.After = P.ChannelMixer;
      break;
    case mdCMVol:
      m.After = P.Volume;
      break;
    case mdCMCL:
      m.After = P.ModelCurves;
      break;
    case mdCMCurves:
      m.After = P.RGBCurves;
      break;
    case mdCurves:
      m.After = P.RGBCurves;
      m.Input3 = chain.GetUnitBefore(P.RGBCurves);
      break;
    case mdAllExceptExtLUT:
      if (Position == elpMaskInput2) {
        m.After = P.RGBCurves;
      } else {
        m.After = P.ExternalLUT;
        m.Input3 = chain.GetUnitBefore(P.ExternalLUT);
      }
      break;
    case mdToImageInput:
      m.Input3 = nullptr;
      break;
    case mdToImageOutput:
      m.Input2 = chain.GetUnitBefore(P.Master);
      m.Input3 = nullptr;
      break;
    default:
      m.Connect = false;
      break;
  }
  return m;
}

void ConnectMask(TVantorelPreset& P, int32_t Position) {
  if (P.Mask == nullptr) return;
  const TMaskPlace m = MaskPlace(P, P.MaskDestination->Value, Position);
  if (m.Connect) P.Chain->ConnectMask(P.Mask, m.After, m.Input2, m.Input3);
  if (Position == elpMaskInput2 && P.ExternalLUT != nullptr) P.Chain->InsertBlockBefore(P.ExternalLUT, P.Mask, true);
}

// The blocks the fixed pipeline never shows, and those it shows only while
// their unit is active.
void HideFixedPipelineBlocks(TVantorelPreset& P) {
  auto hide = [&P](const TControlledParameter* Unit, bool Always) {
    if (TLUTEffectBlock* b = P.Chain->GetBlockOfUnit(Unit)) (Always ? b->Hidden : b->HiddenInV1) = 1;
  };
  hide(P.Input, true);
  hide(P.Clipping, true);
  for (const TControlledParameter* u : std::vector<const TControlledParameter*>{
           P.LogDecoder, P.LogEncoder, P.ModelSaturation, P.RGBContrast, P.FilmCurve, P.ExternalLUT})
    hide(u, false);
}

}  // namespace

void TVantorelPreset::ConfigureEffectChain(bool Hide) {
  try {
    if (ModelCurves != nullptr) ModelCurves->Enabled->SetValue(CurvesEnabled->Value);
    Chain->ClearLinks();
    Input = Chain->FindUnitOfType(0);
    WireFixedOrder(*this);
    const int32_t position = ExternalLUTPosition->Value;
    PlaceExternalLUT(*this, position);
    ConnectMask(*this, position);
    Chain->OutputBlockIndex = Chain->IndexOfUnit(Master);
    if (Hide) HideFixedPipelineBlocks(*this);
    if (TLUTEffectBlock* b = Chain->GetBlockOfUnit(Mask)) b->HeightInRows = 2;
    Chain->OutputBlockIndex = Chain->IndexOfUnit(Master);
    Chain->ResetCache(nullptr);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TVantorelPreset.ConfigureEffectChain");
  }
}

void TVantorelPreset::BindUnits() {
  const TLUTEffectChain& c = *Chain;
  LogDecoder = UnitOfType<TLogDecoderAdjustments>(c, 2);
  LogEncoder = UnitOfType<TLogEncoderAdjustments>(c, 3);
  FilmCurve = UnitOfType<TFilmCurveAdjustments>(c, 12);
  Basic = UnitOfType<TBasicAdjustments>(c, 1);
  Clipping = UnitOfType<TClippingAdjustments>(c, 4);
  ChannelMixer = UnitOfType<TChannelMixerAdjustments>(c, 5);
  Volume = UnitOfType<TVolumeAdjustments>(c, 6);
  ABGrid = UnitOfType<TABGridAdjustments>(c, 7);
  CLGrid = UnitOfType<TCLGridAdjustments>(c, 8);
  RGBContrast = UnitOfType<TRGBContrastAdjustments>(c, 11);
  Mask = UnitOfType<TMaskAdjustments>(c, 17);
  ModelCurves = UnitOfType<TModelCurvesAdjustments>(c, 9);
  RGBCurves = UnitOfType<TRGBCurvesAdjustments>(c, 13);
  Curves2D = UnitOfType<T2DCurvesAdjustments>(c, 14);
  ModelSaturation = UnitOfType<TModelSaturationAdjustments>(c, 10);
  ExternalLUT = UnitOfType<TExternalLUT>(c, 16);
  Master = UnitOfType<TMasterAdjustments>(c, 15);
}

void TVantorelPreset::ConvertToV2() {
  ConfigureEffectChain(false);
  Mode = 2;
  for (TLUTEffectBlock& b : Chain->Blocks) {
    b.HiddenInV1 = 0;
    b.Hidden = 0;
  }
  if (Chain->ActiveBlock < 0) Chain->ActiveBlock = Chain->FindBlockOfType(7);
  if (Chain->OnChange) Chain->OnChange(Chain);
}

void TVantorelPreset::Rebuild() {
  if (Mode == 1)
    ConfigureEffectChain(true);
  else
    BindUnits();
}

// ---------------------------------------------------------------- values

std::shared_ptr<const TSectionValue> TVantorelPreset::Values(
    const std::shared_ptr<const TSectionValue>& Previous) const {
  const TParameterValue previous = Previous;
  TParameterValue value = CaptureValue(Previous ? &previous : nullptr);
  return std::get<std::shared_ptr<const TSectionValue>>(std::move(value));
}

void TVantorelPreset::ApplyValue(const TParameterValue& Value) {
  const uint64_t before = AppliedRevision();
  TSectionPreset::ApplyValue(Value);
  if (AppliedRevision() == before) return;
  BindUnits();
  Rebuild();
}

bool TVantorelPreset::HoldsExtras(const std::vector<TParameterValue>& Extras) const {
  const int32_t* mode = Extras.size() == 1 ? std::get_if<int32_t>(&Extras[0]) : nullptr;
  return mode != nullptr && *mode == Mode;
}

void TVantorelPreset::CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>*) const {
  Extras.push_back(Mode);
}

void TVantorelPreset::ApplyExtras(const std::vector<TParameterValue>& Extras) {
  if (const int32_t* mode = Extras.size() == 1 ? std::get_if<int32_t>(&Extras[0]) : nullptr) Mode = *mode;
}
