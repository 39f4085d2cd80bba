#include "pipeline/VantorelPresetCalculator.h"

#include <bit>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <utility>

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
  for (TStageKey& key : FKeys) key.clear();
  FRewritten = (1u << OwnLutCount) - 1;
  if (Preset != nullptr) Preset->Chain->SetLutSize(N);
}

T3DLut& TVantorelPresetCalculator::OwnLut(int32_t K) {
  if (K == 6) return MaskSourceLut;
  if (K == 7) return MaskWorkLut;
  if (K == 8) return MaskStepLut;
  return StepLuts[static_cast<size_t>(K)];
}

void TVantorelPresetCalculator::Wrote(const T3DLut* Lut) {
  for (int32_t k = 0; k < OwnLutCount; ++k)
    if (Lut == &OwnLut(k)) FRewritten |= 1u << k;
}

uint32_t TVantorelPresetCalculator::TakeRewritten() { return std::exchange(FRewritten, 0u); }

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
      // The extra exposure the input stage gets, set here too: left to the
      // last full calculation, the mask source would depend on which
      // calculations came before it.
      p.Basic->ExposureShift = p.FilmCurve != nullptr ? p.FilmCurve->ExposureOffset() : 0.0f;
      p.Basic->Process(&Lut, &Lut, &Context);
    }
    ProcessColorModelConversion(&Lut, &Lut, lcsProfileRGB, &Context);
    Lut.Computed = 1;
  });
  Wrote(&Lut);
}

void TVantorelPresetCalculator::ProcessMaskStep(T3DLut& MaskSource, T3DLut& Work, T3DLut& MaskLut, T3DLut* A, T3DLut* B,
                                                TColorModelPreferences& Context) {
  if (BlockDiagram || Preset == nullptr || Preset->Mask == nullptr) return;
  Preset->Mask->ProcessMask1(&MaskSource, &Work, &MaskLut, A, B, &Context);
  MaskLut.Computed = 1;
  Wrote(&Work);
  Wrote(&MaskLut);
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
    if (ShareData(&MaskSource, &MaskLut))
      ShowMessageProc("Error in CalcLutTransform: ALutMaskSource.Data=ALutMask.Data");
    logInput = p.LogDecoder != nullptr ? p.LogDecoder->InputLog->Value : 0;
    dest = p.ExternalLUTPosition->Value == elpMaskInput2 ? 0 : p.MaskDestination->Value;
    const auto resize = [&](T3DLut* lut) {
      if (lut == nullptr || (lut->NumLevels == N && lut->R)) return;
      Resize(lut, N);
      Wrote(lut);
    };
    for (T3DLut* lut : {&Result, S0, S1, S2, S3}) resize(lut);
    if (S4 == nullptr) {
      ShowMessageProc("Error in CalcLutTransform ALutStep4 is nil");
      stop = true;
      return;
    }
    resize(S4);
    resize(S5);
    // The mask LUTs follow the size too; a mask source of another size (or
    // none yet) is measured afresh from the input stage.
    resize(&Work);
    resize(&MaskLut);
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
  const T3DLut* alt = extPosition == elpMaskInput2 && extOn ? &ext->Table() : logInput > 0 ? &MaskSource : nullptr;
  T3DLut* const dry = logInput > 0 ? &MaskSource : nullptr;

  // Stage S0: input, log decoding, white balance, channel mixer.
  if (ShareData(S0, S1)) S0->Computed = 0;
  if (S0->Computed == 0) {
    auto externalFirst = [&] {
      ext->Process(S0, S0, ctx);
      if (dest == mdAllExceptExtLUT && maskOn) {
        MaskSource.CopyFrom(S0);
        Wrote(&MaskSource);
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
    Wrote(S0);
  }

  // The clipping colour as S0 maps it, where the clipping unit reads it.
  const int32_t maxColor = p.LogDecoder != nullptr ? p.LogDecoder->MaxColor->Value : 0xFFFFFF;
  const float gainsBefore[3] = {S0->GainR, S0->GainG, S0->GainB};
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
  if (std::bit_cast<uint32_t>(gainsBefore[0]) != std::bit_cast<uint32_t>(S0->GainR) ||
      std::bit_cast<uint32_t>(gainsBefore[1]) != std::bit_cast<uint32_t>(S0->GainG) ||
      std::bit_cast<uint32_t>(gainsBefore[2]) != std::bit_cast<uint32_t>(S0->GainB))
    Wrote(S0);

  // Stage S1: clipping, volume.
  if (ShareData(S0, S1)) S1->Computed = 0;
  bool done = false;
  if (S1->Computed == 0) {
    Wrote(S1);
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
    Wrote(S2);
    Wrote(S3);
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
    Wrote(S3);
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
    Wrote(S4);
    if (p.RGBCurves != nullptr && p.CurvesEnabled->GetBoolean()) p.RGBCurves->Process(S4, S4, ctx);
  });
  if (done) return;

  // Stage S5: 2D curves and the late places of the mask and the external LUT.
  Guarded("Exception in CalcLutTransform 6", [&] {
    Wrote(S4);
    Wrote(S5);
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
    if (extPosition == 4 && extOn)
      ApplyMask(*S5, *S5, ext->Table(), alt, mask != nullptr ? mask->MaskMethod->Value : 0);
  });

  // The master and the output.
  Guarded("Exception in CalcLutTransform 7", [&] {
    Wrote(S5);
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
      Wrote(&MaskSource);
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

// ---------------------------------------------------------------------------
// The own LUTs as a cache

namespace {

uint64_t Revision(const TSectionPreset* Unit) { return Unit != nullptr ? Unit->AppliedRevision() : 0; }
uint64_t Bits(float V) { return std::bit_cast<uint32_t>(V); }
uint64_t Word(int32_t V) { return static_cast<uint32_t>(V); }

template <class Key>
Key Joined(Key A, const Key& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

template <class Key>
Key Joined(Key A, std::initializer_list<uint64_t> B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace

std::array<TVantorelPresetCalculator::TStageKey, TVantorelPresetCalculator::OwnLutCount>
TVantorelPresetCalculator::StageKeys(int32_t N, const TColorModelPreferences& C, TPreviewStep Step) const {
  std::array<TStageKey, OwnLutCount> keys;
  const TVantorelPreset& p = *Preset;
  const int32_t extPosition = p.ExternalLUTPosition->Value;
  const int32_t dest = extPosition == elpMaskInput2 ? 0 : p.MaskDestination->Value;
  const bool externalEarly = extPosition == elpBeforeLogDecoder || extPosition == elpBeforeChannelMixer;
  // What every stage reads: the size, the colour-model record and the
  // preset parameters that place the units.
  const TStageKey common = {static_cast<uint64_t>(N),
                            C.GammaId,
                            Bits(C.Param),
                            reinterpret_cast<uintptr_t>(C.Callback),
                            reinterpret_cast<uintptr_t>(C.CallbackData),
                            Word(p.Mode),
                            BlockDiagram ? 1u : 0u,
                            Word(extPosition),
                            Word(p.MaskDestination->Value),
                            Word(p.CurvesEnabled->Value),
                            Word(p.WorkingColorModel->Value),
                            Bits(p.HueTwist->Value)};
  // The mask source: the input stage through the log decoder and a neutral
  // basic unit (whose extra exposure the film curve gives), first through
  // the external LUT where the mask takes everything but it.
  TStageKey maskSource = Joined(common, {Revision(p.LogDecoder), Revision(p.Basic), Revision(p.FilmCurve)});
  if (extPosition == elpBeforeLogDecoder && dest == mdAllExceptExtLUT)
    maskSource = Joined(maskSource, {Revision(p.Mask), Revision(p.ExternalLUT)});
  const TStageKey maskLut = Joined(maskSource, {Revision(p.Mask)});
  // A stage that places the mask reads the mask LUT and, as the alternative
  // input, the external LUT or the mask source.
  const auto withMask = [&](const TStageKey& k) { return Joined(Joined(k, maskLut), {Revision(p.ExternalLUT)}); };

  TStageKey s0 = Joined(common, {Revision(p.LogDecoder), Revision(p.Basic), Revision(p.FilmCurve),
                                 Revision(p.ChannelMixer), Revision(p.LogEncoder)});
  if (externalEarly) s0 = Joined(s0, {Revision(p.ExternalLUT)});
  if (dest == mdChannelMixer || dest == mdToImageInput || (dest == mdAllExceptExtLUT && externalEarly))
    s0 = withMask(s0);
  TStageKey s1 = Joined(s0, {Revision(p.Clipping), Revision(p.Volume),
                             p.Volume != nullptr ? uint64_t{p.Volume->ClipToWhite} : 0u, Step == 1 ? 1u : 0u});
  if (extPosition == elpBeforeABGrid) s1 = Joined(s1, {Revision(p.ExternalLUT)});
  if (dest == mdCMVol) s1 = withMask(s1);

  keys[0] = std::move(s0);
  keys[1] = std::move(s1);
  keys[6] = std::move(maskSource);
  keys[7] = maskLut;
  keys[8] = maskLut;
  return keys;
}

void TVantorelPresetCalculator::Calculate(T3DLut& Result, int32_t N, TColorModelPreferences& Context, TPreviewStep Step,
                                          const T2DEnvelopeDots* Lattice) {
  if (Preset == nullptr) {
    ShowMessageProc("Error in CalcLutTransform: no preset");
    return;
  }
  const std::array<TStageKey, OwnLutCount> keys = StageKeys(N, Context, Step);
  for (int32_t k = 0; k < OwnLutCount; ++k) {
    T3DLut& lut = OwnLut(k);
    if (IsCachedLut(k) && lut.Computed != 0 && !FKeys[static_cast<size_t>(k)].empty() &&
        FKeys[static_cast<size_t>(k)] != keys[static_cast<size_t>(k)])
      lut.Computed = 0;
  }
  Guarded("Exception in CalcLut 1", [&] {
    if (MaskSourceLut.Computed == 0 || MaskSourceLut.NumLevels != N) {
      MaskSourceLut.SetSizeIfDifferent(N);
      CalcLutMaskKey(MaskSourceLut, Context);
      MaskWorkLut.Computed = 0;
      MaskStepLut.Computed = 0;
    }
  });
  Guarded("Exception in CalcLut 2", [&] {
    const bool toOutput = Preset->MaskDestination->Value == mdToImageOutput;
    if (!BlockDiagram && (MaskStepLut.Computed == 0 || (MaskWorkLut.Computed == 0 && !toOutput))) {
      MaskWorkLut.SetSizeIfDifferent(N);
      MaskStepLut.SetSizeIfDifferent(N);
      ProcessMaskStep(MaskSourceLut, MaskWorkLut, MaskStepLut, nullptr, nullptr, Context);
    }
  });
  CalcLutTransform(Result, N, Context, Step, Lattice);
  for (int32_t k = 0; k < OwnLutCount; ++k)
    if (IsCachedLut(k))
      FKeys[static_cast<size_t>(k)] = OwnLut(k).Computed != 0 ? keys[static_cast<size_t>(k)] : TStageKey{};
}
