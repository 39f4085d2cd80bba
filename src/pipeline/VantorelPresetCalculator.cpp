#include "pipeline/VantorelPresetCalculator.h"

#include <exception>

#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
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

namespace {

// Two LUT objects that hold the same planes: a caller passed one LUT for
// two steps.
bool ShareData(const T3DLut* A, const T3DLut* B) { return A != nullptr && B != nullptr && A->R && A->R == B->R; }

void Resize(T3DLut* Lut, int32_t N) {
  if (Lut != nullptr) Lut->SetSizeIfDifferent(N);
}

// Runs Part; an exception is reported with Text and the calculation goes
// on with what the LUTs hold.
template <class Part>
void Guarded(const char* Text, Part&& part) {
  try {
    part();
  } catch (const std::exception&) {
    ShowMessageProc(Text);
  }
}

bool IsDifferenceMask(const TMaskAdjustments* Mask) {
  return Mask != nullptr && (Mask->MaskType->Value == 18 || Mask->MaskType->Value == 19);
}

}  // namespace

TVantorelPresetCalculator::TVantorelPresetCalculator() {
  StepLuts[1].Name = "Channel Mixer";
  StepLuts[2].Name = "Transform A/B";
  StepLuts[3].Name = "Transform All";
  StepLuts[4].Name = "Curves";
  MaskStepLut.Name = "LUT Mask";
}

void TVantorelPresetCalculator::SetSize(int32_t N) {
  for (T3DLut& lut : StepLuts) lut.SetSize(N);
  for (T3DLut* lut : {&MaskSourceLut, &MaskWorkLut, &MaskStepLut}) lut->SetSize(N);
  if (Preset != nullptr) Preset->Chain->SetLutSize(N);
}

void TVantorelPresetCalculator::CalcLutMaskKey(T3DLut& Lut, TColorModelPreferences& Context) {
  Guarded("Exception in CalcLutMaskKey", [&] {
    Lut.SetDefault();
    Lut.ColorModel = Context;
    if (Preset == nullptr) return;
    TVantorelPreset& p = *Preset;
    if (p.ExternalLUT != nullptr && p.Mask != nullptr && p.ExternalLUTPosition->Value == elpBeforeLogDecoder &&
        p.MaskDestination->Value == mdAllExceptExtLUT && p.Mask->Enabled->GetBoolean() &&
        p.ExternalLUT->ExtLUTSwitch->GetBoolean())
      p.ExternalLUT->Process(&Lut, &Lut, &Context);
    if (p.LogDecoder != nullptr) p.LogDecoder->Process(&Lut, &Lut, &Context);
    if (p.Basic != nullptr) {
      p.Basic->OffsetR = p.Basic->OffsetG = p.Basic->OffsetB = 0;
      p.Basic->WhiteBalanceOff = 1;
      p.Basic->ExposureOff = (p.LogDecoder == nullptr || p.LogDecoder->InputLog->Value == 0) ? 1 : 0;
      p.Basic->Process(&Lut, &Lut, &Context);
    }
    ProcessColorModelConversion(&Lut, &Lut, lcsProfileRGB, &Context);
    Lut.Computed = 1;
  });
}

void TVantorelPresetCalculator::ProcessMaskStep(T3DLut& MaskSource, T3DLut& Work, T3DLut& MaskLut, T3DLut* A, T3DLut* B,
                                                TColorModelPreferences& Context) {
  if (BlockDiagram || Preset == nullptr || Preset->Mask == nullptr) return;
  Preset->Mask->ProcessMask1(&MaskSource, &Work, &MaskLut, A, B, &Context);
  MaskLut.Computed = 1;
}

void TVantorelPresetCalculator::CalcLutTransform(T3DLut& Result, int32_t N, TColorModelPreferences& Context,
                                                 TPreviewStep Step, const T2DEnvelopeDots* Lattice) {
  CalcLutTransform(Result, &StepLuts[0], &StepLuts[1], &StepLuts[2], &StepLuts[3], &StepLuts[4], &StepLuts[5],
                   MaskSourceLut, MaskWorkLut, MaskStepLut, N, Context, Step, Lattice);
}

void TVantorelPresetCalculator::CalcLutTransform(T3DLut& Result, T3DLut* S0, T3DLut* S1, T3DLut* S2, T3DLut* S3,
                                                 T3DLut* S4, T3DLut* S5, T3DLut& MaskSource, T3DLut& Work,
                                                 T3DLut& MaskLut, int32_t N, TColorModelPreferences& Context,
                                                 TPreviewStep Step, const T2DEnvelopeDots* Lattice) {
  if (Preset == nullptr) {
    ShowMessageProc("Error in CalcLutTransform: no preset");
    return;
  }
  TVantorelPreset& p = *Preset;
  TMaskAdjustments* const mask = p.Mask;
  TExternalLUT* const ext = p.ExternalLUT;
  int32_t logInput = 0, dest = 0;
  bool stop = false;

  // Part 1: sizes.
  Guarded("Exception in CalcLutTransform 1", [&] {
    Context.Param = p.HueTwist->Value;
    if (ShareData(&MaskSource, &MaskLut)) ShowMessageProc("Error in CalcLutTransform: ALutMaskSource.Data=ALutMask.Data");
    logInput = p.LogDecoder != nullptr ? p.LogDecoder->InputLog->Value : 0;
    dest = p.ExternalLUTPosition->Value == elpMaskInput2 ? 0 : p.MaskDestination->Value;
    for (T3DLut* lut : {&Result, S0, S1, S2, S3}) Resize(lut, N);
    if (S4 == nullptr) {
      ShowMessageProc("Error in CalcLutTransform ALutStep4 is nil");
      stop = true;
      return;
    }
    Resize(S4, N);
    Resize(S5, N);
    // The mask LUTs follow the size too; a mask source of another size (or
    // none yet) is measured afresh from the input stage.
    Resize(&Work, N);
    Resize(&MaskLut, N);
    if (MaskSource.NumLevels != N || !MaskSource.R || MaskSource.Computed == 0) {
      MaskSource.SetSizeIfDifferent(N);
      CalcLutMaskKey(MaskSource, Context);
      // What was measured from the old input stage is stale.
      Work.Computed = 0;
      MaskLut.Computed = 0;
    }
  });
  if (stop || S0 == nullptr || S1 == nullptr || S5 == nullptr) return;

  // Part 2: the units' settings for this computation.
  const bool maskOn = mask != nullptr && mask->Enabled->GetBoolean();
  const bool extOn = ext != nullptr && ext->ExtLUTSwitch->GetBoolean();
  const int32_t extPosition = p.ExternalLUTPosition->Value;
  TPreviewStep step = Step;
  Guarded("Exception in CalcLutTransform 2", [&] {
    if (p.Basic != nullptr && p.ChannelMixer != nullptr) {
      const float on = p.ChannelMixer->Enabled->GetBoolean() ? 1.0f : 0.0f;
      p.Basic->OffsetR = on * (p.ChannelMixer->OffsetR->Value * 2 - 1);
      p.Basic->OffsetG = on * (p.ChannelMixer->OffsetG->Value * 2 - 1);
      p.Basic->OffsetB = on * (p.ChannelMixer->OffsetB->Value * 2 - 1);
    }
    if (p.Basic != nullptr) {
      p.Basic->WhiteBalanceOff = 0;
      p.Basic->ExposureOff = (p.LogDecoder == nullptr || logInput == 0) ? 1 : 0;
      p.Basic->ExposureShift = p.FilmCurve != nullptr ? p.FilmCurve->ExposureOffset() : 0.0f;
    }
    if (p.Volume != nullptr) p.Volume->ShowWeight = Step == 1 ? 1 : 0;
    // An A/B preview without an edited dot shows nothing.
    if (step == 2 && (Lattice == nullptr || Lattice->EditCol < 0)) step = 0;
    if (p.ABGrid != nullptr) {
      p.ABGrid->PreviewStep = step;
      p.ABGrid->PreviewLattice = Lattice;
      p.ABGrid->UseBrightness = logInput == 0 ? 1 : 0;
    }
    if (p.CLGrid != nullptr) {
      p.CLGrid->PreviewStep = step;
      p.CLGrid->PreviewLattice = Lattice;
      p.CLGrid->EnabledCopy = p.CLGrid->Enabled->GetBoolean() ? 1 : 0;
    }
    if (p.ModelCurves != nullptr) {
      p.ModelCurves->PreviewMark = Step == 15 ? 1 : 0;
      p.ModelCurves->Enabled->SetValue(p.CurvesEnabled->Value);
    }
    if (p.Curves2D != nullptr) {
      p.Curves2D->PreviewStep = step;
      p.Curves2D->PreviewLattice = const_cast<T2DEnvelopeDots*>(Lattice);
    }
    if (p.Mode == 1 && p.RGBCurves != nullptr) p.RGBCurves->Enabled->SetValue(p.CurvesEnabled->Value);
  });

  if (BlockDiagram) {
    TLUTEffectChain& chain = *p.Chain;
    const TLUTProcessingUnit* solo = nullptr;
    switch (Step) {
      case 1:
        solo = p.Volume;
        break;
      case 2:
      case 5:
      case 14:
        solo = p.ABGrid;
        break;
      case 3:
      case 4:
      case 6:
      case 7:
        solo = p.CLGrid;
        break;
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
        solo = p.Curves2D;
        break;
      case 15:
        solo = p.ModelCurves;
        break;
      default:
        break;
    }
    chain.SoloBlock = solo != nullptr ? chain.IndexOfUnit(solo) : -1;
    chain.SetLutSize(N);
    chain.Process(Result, &Context);
    return;
  }

  // The fixed sequence.
  TColorModelPreferences* const ctx = &Context;
  auto maskStepFrom = [&](T3DLut* X) {
    if (IsDifferenceMask(mask)) ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, X, Context);
  };
  auto applyMask = [&](T3DLut* X, const T3DLut* Alternative) {
    ApplyMask(*X, *X, MaskLut, Alternative, mask->MaskMethod->Value);
  };

  if (mask != nullptr) {
    if (IsDifferenceMask(mask)) {
      Work.Computed = 0;
    } else if (MaskLut.Computed == 0) {
      ProcessMaskStep(MaskSource, Work, MaskLut, nullptr, nullptr, Context);
      MaskLut.Computed = 1;
    }
  }
  const T3DLut* alt = extPosition == elpMaskInput2 && extOn ? &ext->Lut : logInput > 0 ? &MaskSource : nullptr;
  T3DLut* const dry = logInput > 0 ? &MaskSource : nullptr;

  // Stage S0: input, log decoding, white balance, channel mixer.
  if (ShareData(S0, S1)) S0->Computed = 0;
  if (S0->Computed == 0) {
    auto externalFirst = [&] {
      ext->Process(S0, S0, ctx);
      if (dest == mdAllExceptExtLUT && maskOn) {
        MaskSource.CopyFrom(S0);
        ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, S0, Context);
      }
    };
    S0->SetDefault();
    S0->ColorModel = Context;
    if (dest == mdToImageInput && maskOn) S0->CopyFrom(&MaskLut);
    if (extPosition == elpBeforeLogDecoder && extOn) externalFirst();
    if (p.LogDecoder != nullptr) p.LogDecoder->Process(S0, S0, ctx);
    if (p.Basic != nullptr) p.Basic->Process(S0, S0, ctx);
    if (extPosition == elpBeforeChannelMixer && extOn) externalFirst();
    if (p.ChannelMixer != nullptr && p.ChannelMixer->Enabled->GetBoolean()) {
      p.ChannelMixer->LogDecoded = logInput != 0 ? 1 : 0;
      p.ChannelMixer->OwnOffsets = 0;
      p.ChannelMixer->Process(S0, S0, ctx);
    }
    if (maskOn && dest == mdChannelMixer) {
      maskStepFrom(S0);
      applyMask(S0, alt);
    }
    if (p.LogEncoder != nullptr) p.LogEncoder->Process(S0, S0, ctx);
    S0->Computed = 1;
  }

  // The clipping colour as S0 maps it, where the clipping unit reads it.
  const int32_t maxColor = p.LogDecoder != nullptr ? p.LogDecoder->MaxColor->Value : 0xFFFFFF;
  if ((maxColor & 0xFFFFFF) == 0xFFFFFF) {
    S0->GainR = S0->GainG = S0->GainB = 1000.0f;
  } else {
    float r = static_cast<float>(maxColor & 0xFF) / 255, g = static_cast<float>((maxColor >> 8) & 0xFF) / 255,
          b = static_cast<float>((maxColor >> 16) & 0xFF) / 255;
    S0->ProcessColorTetrahedralSingle(r, g, b);
    S0->GainR = r;
    S0->GainG = g;
    S0->GainB = b;
  }

  // Stage S1: clipping, volume.
  if (ShareData(S0, S1)) S1->Computed = 0;
  bool done = false;
  if (S1->Computed == 0) {
    Guarded("Exception in CalcLutTransform 3", [&] {
      if (p.Clipping != nullptr)
        p.Clipping->Process(S0, S1, ctx);
      else
        S1->CopyFrom(S0);
      if (p.Volume != nullptr && p.Volume->Enabled->GetBoolean()) {
        p.Volume->Process(S1, S1, ctx);
        if (Step == 1) {
          Result.CopyFrom(S1);
          done = true;
          return;
        }
      }
      if (maskOn && dest == mdCMVol) {
        maskStepFrom(S1);
        applyMask(S1, alt);
      }
      S1->Computed = 1;
      if (extPosition == elpBeforeABGrid && extOn) ext->Process(S1, S1, ctx);
    });
  }
  if (done || (S2 == nullptr && S3 == nullptr)) return;

  // Stage S2, S3: the grids and the model curves.
  Guarded("Exception in CalcLutTransform 4", [&] {
    if (ShareData(S3, S4)) ShowMessageProc("Error in CalcLutTransform: ALutStep3.Data=ALutStep4.Data");
    if (S2 == nullptr) S2 = S3;
    if (S3 == nullptr) S3 = S2;
    // The working-model units go through the working colour model and back,
    // which costs time and a few 1e-4 of precision: like the chain, the
    // sequence leaves out those that change nothing in this computation.
    auto runOrCopy = [&](TLUTProcessingUnit* Unit, bool Works, T3DLut* In, T3DLut* Out) {
      if (Unit != nullptr && Works)
        Unit->Process(In, Out, ctx);
      else if (Out != In)
        Out->CopyFrom(In);
    };
    const bool abPreview = step == 2 || step == 5 || step == 14;
    runOrCopy(p.ABGrid, p.ABGrid != nullptr && (p.ABGrid->IsActive() || abPreview), S1, S2);
    runOrCopy(p.CLGrid, p.CLGrid != nullptr && p.CLGrid->WorksInComputation(), S2, S3);
    runOrCopy(p.ModelCurves, p.ModelCurves != nullptr && (p.ModelCurves->IsActive() || p.ModelCurves->PreviewMark != 0),
              S3, S3);
    runOrCopy(p.ModelSaturation, p.ModelSaturation != nullptr && p.ModelSaturation->IsActive(), S3, S3);
  });

  // Stage S4: contrast, film curve, RGB curves.
  Guarded("Exception in CalcLutTransform 5", [&] {
    ProcessColorModelConversion(S3, S3, lcsProfileRGB, ctx);
    if ((step >= 2 && step <= 7) || step == 14) {
      Result.CopyFrom(S3);
      done = true;
      return;
    }
    if (p.RGBContrast != nullptr) p.RGBContrast->Process(S3, S3, ctx);
    if (p.FilmCurve != nullptr && p.FilmCurve->FilmCurve->Value > 0) p.FilmCurve->Process(S3, S3, ctx);
    if (maskOn && dest == mdCMCL) {
      maskStepFrom(S3);
      applyMask(S3, alt);
    }
    S4->CopyFrom(S3);
    if (p.RGBCurves != nullptr && p.CurvesEnabled->GetBoolean()) p.RGBCurves->Process(S4, S4, ctx);
  });
  if (done) return;

  // Stage S5: 2D curves and the late places of the mask and the external LUT.
  Guarded("Exception in CalcLutTransform 6", [&] {
    if (maskOn && dest == mdCMCurves) {
      maskStepFrom(S4);
      applyMask(S4, alt);
    }
    if (maskOn && dest == mdCurves) {
      maskStepFrom(S4);
      applyMask(S4, S3);
    }
    if (p.Curves2D != nullptr && (p.Curves2D->Enabled->GetBoolean() || (step >= 8 && step <= 13)))
      p.Curves2D->Process2i(S4, nullptr, nullptr, S5, ctx);
    else
      S5->CopyFrom(S4);
    if (maskOn && dest == mdAllExceptExtLUT) {
      maskStepFrom(S5);
      applyMask(S5, &MaskSource);
    }
    if (extPosition == elpBeforeMaster && extOn) ext->Process(S5, S5, ctx);
    if (extPosition == 4 && extOn) ApplyMask(*S5, *S5, ext->Lut, alt, mask != nullptr ? mask->MaskMethod->Value : 0);
  });

  // The master and the output.
  Guarded("Exception in CalcLutTransform 7", [&] {
    const bool preview = maskOn && mask->Preview->GetBoolean();
    if (maskOn && (dest == mdAll || (preview && dest != mdToImageOutput))) {
      ProcessColorModelConversion(S5, S5, lcsProfileRGB, ctx);
      maskStepFrom(S5);
      if (preview)
        Result.CopyFrom(&MaskLut);
      else
        applyMask(S5, alt);
    }
    if (dest == mdToImageOutput && maskOn) {
      MaskSource.CopyFrom(S5);
      Work.Computed = 0;
      ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, S5, Context);
      // The mask source holds this output now, not the input stage: the next
      // calculation measures the input stage again.
      MaskSource.Computed = 0;
      S5->CopyFrom(&MaskLut);
      if (preview) Result.CopyFrom(&MaskLut);
    }
    if (!preview) {
      if (p.Master != nullptr && p.Master->MasterSwitch->GetBoolean())
        p.Master->ProcessCombine(S5, dry, &Result, ctx);
      else
        Result.CopyFrom(S5);
    }
    ProcessColorModelConversion(&Result, &Result, lcsProfileRGB, ctx);
  });
}
