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
  FGrids.Key.clear();
  FToneInput.Key.clear();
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
  RunReported("Exception in CalcLutMaskKey", [&] {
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

TVantorelPresetCalculator::TStageLuts TVantorelPresetCalculator::OwnStageLuts(T3DLut& Result) {
  TStageLuts luts;
  luts.Result = &Result;
  for (size_t k = 0; k < StepLuts.size(); ++k) luts.Steps[k] = &StepLuts[k];
  luts.MaskSource = &MaskSourceLut;
  luts.MaskWork = &MaskWorkLut;
  luts.Mask = &MaskStepLut;
  return luts;
}

void TVantorelPresetCalculator::CalcLutTransform(T3DLut& Result, int32_t N, TColorModelPreferences& Context,
                                                 TPreviewStep Step, const T2DEnvelopeDots* Lattice) {
  CalcLutTransform(OwnStageLuts(Result), N, Context, Step, Lattice);
}

// One calculation: the preset's settings read once, then each stage of the
// fixed sequence as a step of its own, stopping at the previewed one.
class TVantorelPresetCalculator::TRun {
public:
  TRun(TVantorelPresetCalculator& calc, const TStageLuts& luts, int32_t n, TColorModelPreferences& context,
       TPreviewStep step, const T2DEnvelopeDots* lattice)
      : C(calc),
        P(*calc.Preset),
        Result(*luts.Result),
        S0(luts.Steps[0]),
        S1(luts.Steps[1]),
        S2(luts.Steps[2]),
        S3(luts.Steps[3]),
        S4(luts.Steps[4]),
        S5(luts.Steps[5]),
        MaskSource(*luts.MaskSource),
        Work(*luts.MaskWork),
        MaskLut(*luts.Mask),
        N(n),
        Context(context),
        Ctx(&context),
        Requested(step),
        Step(step),
        Lattice(lattice),
        Mask(P.Mask),
        Ext(P.ExternalLUT) {}

  void Run() {
    if (!SizeLuts() || S0 == nullptr || S1 == nullptr || S5 == nullptr) return;
    MaskOn = Mask != nullptr && Mask->Enabled->GetBoolean();
    ExtOn = Ext != nullptr && Ext->ExtLUTSwitch->GetBoolean();
    ExtPosition = P.ExternalLUTPosition->Value;
    HandSettings();
    if (C.BlockDiagram) {
      RunGraph();
      return;
    }
    PrepareMask();
    StageInput();
    ClippingColour();
    if (Stop() || !StageClipVolume() || (S2 == nullptr && S3 == nullptr) || Stop()) return;
    StageGrids();
    if (Stop() || !StageTone() || Stop()) return;
    StageLate();
    if (Stop()) return;
    StageOutput();
  }

private:
  // Between stages: whether a newer calculation wants this one given up.
  // Each stage before has its Computed flag and any kept point set, so what
  // it made serves the next calculation.
  bool Stop() {
    if (!C.FStopped && C.StopWhen && C.StopWhen()) C.FStopped = true;
    return C.FStopped;
  }

  // Every LUT at N levels; a mask source of another size (or none yet) is
  // measured afresh from the input stage. False: stop.
  bool SizeLuts() {
    bool stop = false;
    RunReported("Exception in CalcLutTransform 1", [&] {
      Context.Param = P.HueTwist->Value;
      if (ShareData(&MaskSource, &MaskLut))
        ShowMessageProc("Error in CalcLutTransform: ALutMaskSource.Data=ALutMask.Data");
      LogInput = P.LogDecoder != nullptr ? P.LogDecoder->InputLog->Value : 0;
      Dest = P.ExternalLUTPosition->Value == elpMaskInput2 ? 0 : P.MaskDestination->Value;
      const auto resize = [&](T3DLut* lut) {
        if (lut == nullptr || (lut->NumLevels == N && lut->R)) return;
        Resize(lut, N);
        C.Wrote(lut);
      };
      for (T3DLut* lut : {&Result, S0, S1, S2, S3}) resize(lut);
      if (S4 == nullptr) {
        ShowMessageProc("Error in CalcLutTransform ALutStep4 is nil");
        stop = true;
        return;
      }
      resize(S4);
      resize(S5);
      resize(&Work);
      resize(&MaskLut);
      if (MaskSource.NumLevels != N || !MaskSource.R || MaskSource.Computed == 0) {
        MaskSource.SetSizeIfDifferent(N);
        C.CalcLutMaskKey(MaskSource, Context);
        // What was measured from the old input stage is stale.
        Work.Computed = 0;
        MaskLut.Computed = 0;
      }
    });
    return !stop;
  }

  // What each unit takes from outside its parameters for this calculation.
  void HandSettings() {
    RunReported("Exception in CalcLutTransform 2", [&] {
      if (P.Basic != nullptr && P.ChannelMixer != nullptr) {
        const float on = P.ChannelMixer->Enabled->GetBoolean() ? 1.0f : 0.0f;
        P.Basic->OffsetR = on * (P.ChannelMixer->OffsetR->Value * 2 - 1);
        P.Basic->OffsetG = on * (P.ChannelMixer->OffsetG->Value * 2 - 1);
        P.Basic->OffsetB = on * (P.ChannelMixer->OffsetB->Value * 2 - 1);
      }
      if (P.Basic != nullptr) {
        P.Basic->WhiteBalanceOff = 0;
        P.Basic->ExposureOff = (P.LogDecoder == nullptr || LogInput == 0) ? 1 : 0;
        P.Basic->ExposureShift = P.FilmCurve != nullptr ? P.FilmCurve->ExposureOffset() : 0.0f;
      }
      if (P.Volume != nullptr) P.Volume->ShowWeight = Requested == 1 ? 1 : 0;
      // An A/B preview without an edited dot shows nothing.
      if (Step == 2 && (Lattice == nullptr || Lattice->EditCol < 0)) Step = 0;
      if (P.ABGrid != nullptr) {
        P.ABGrid->PreviewStep = Step;
        P.ABGrid->PreviewLattice = Lattice;
        P.ABGrid->UseBrightness = LogInput == 0 ? 1 : 0;
      }
      if (P.CLGrid != nullptr) {
        P.CLGrid->PreviewStep = Step;
        P.CLGrid->PreviewLattice = Lattice;
        P.CLGrid->EnabledCopy = P.CLGrid->Enabled->GetBoolean() ? 1 : 0;
      }
      if (P.ModelCurves != nullptr) {
        P.ModelCurves->PreviewMark = Requested == 15 ? 1 : 0;
        P.ModelCurves->Enabled->SetValue(P.CurvesEnabled->Value);
      }
      if (P.Curves2D != nullptr) {
        P.Curves2D->PreviewStep = Step;
        P.Curves2D->PreviewLattice = const_cast<T2DEnvelopeDots*>(Lattice);
      }
      if (P.Mode == 1 && P.RGBCurves != nullptr) P.RGBCurves->Enabled->SetValue(P.CurvesEnabled->Value);
    });
  }

  // The unit whose editor the step previews, alone in the graph.
  const TLUTProcessingUnit* SoloUnit() const {
    switch (Requested) {
      case 1:
        return P.Volume;
      case 2:
      case 5:
      case 14:
        return P.ABGrid;
      case 3:
      case 4:
      case 6:
      case 7:
        return P.CLGrid;
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
        return P.Curves2D;
      case 15:
        return P.ModelCurves;
      default:
        return nullptr;
    }
  }

  void RunGraph() {
    TLUTEffectChain& chain = *P.Chain;
    const TLUTProcessingUnit* solo = SoloUnit();
    chain.SoloBlock = solo != nullptr ? chain.IndexOfUnit(solo) : -1;
    chain.SetLutSize(N);
    chain.Process(Result, &Context);
  }

  void MaskStepFrom(T3DLut* x) {
    if (IsDifferenceMask(Mask)) C.ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, x, Context);
  }
  void ApplyMaskTo(T3DLut* x, const T3DLut* alternative) {
    ApplyMask(*x, *x, MaskLut, alternative, Mask->MaskMethod->Value);
  }
  // The mask applied at the place Place, when the preset puts it there.
  void MaskAt(int32_t place, T3DLut* x, const T3DLut* alternative) {
    if (!MaskOn || Dest != place) return;
    MaskStepFrom(x);
    ApplyMaskTo(x, alternative);
  }

  // A measured mask is brought up to date; a difference mask is measured
  // where it is applied.
  void PrepareMask() {
    if (Mask != nullptr) {
      if (IsDifferenceMask(Mask)) {
        Work.Computed = 0;
      } else if (MaskLut.Computed == 0) {
        C.ProcessMaskStep(MaskSource, Work, MaskLut, nullptr, nullptr, Context);
        MaskLut.Computed = 1;
      }
    }
    Alt = ExtPosition == elpMaskInput2 && ExtOn ? &Ext->Table() : LogInput > 0 ? &MaskSource : nullptr;
    Dry = LogInput > 0 ? &MaskSource : nullptr;
  }

  // S0: input, log decoding, white balance, channel mixer.
  void StageInput() {
    if (ShareData(S0, S1)) S0->Computed = 0;
    if (S0->Computed != 0) return;
    auto externalFirst = [&] {
      Ext->Process(S0, S0, Ctx);
      if (Dest == mdAllExceptExtLUT && MaskOn) {
        MaskSource.CopyFrom(S0);
        C.Wrote(&MaskSource);
        C.ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, S0, Context);
      }
    };
    S0->SetDefault();
    S0->ColorModel = Context;
    if (Dest == mdToImageInput && MaskOn) S0->CopyFrom(&MaskLut);
    if (ExtPosition == elpBeforeLogDecoder && ExtOn) externalFirst();
    if (P.LogDecoder != nullptr) P.LogDecoder->Process(S0, S0, Ctx);
    if (P.Basic != nullptr) P.Basic->Process(S0, S0, Ctx);
    if (ExtPosition == elpBeforeChannelMixer && ExtOn) externalFirst();
    if (P.ChannelMixer != nullptr && P.ChannelMixer->Enabled->GetBoolean()) {
      P.ChannelMixer->LogDecoded = LogInput != 0 ? 1 : 0;
      P.ChannelMixer->OwnOffsets = 0;
      P.ChannelMixer->Process(S0, S0, Ctx);
    }
    MaskAt(mdChannelMixer, S0, Alt);
    if (P.LogEncoder != nullptr) P.LogEncoder->Process(S0, S0, Ctx);
    S0->Computed = 1;
    C.Wrote(S0);
  }

  // The clipping colour as S0 maps it, where the clipping unit reads it.
  void ClippingColour() {
    const int32_t maxColor = P.LogDecoder != nullptr ? P.LogDecoder->MaxColor->Value : 0xFFFFFF;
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
      C.Wrote(S0);
  }

  // S1: clipping, volume. False when the volume preview is the result.
  bool StageClipVolume() {
    if (ShareData(S0, S1)) S1->Computed = 0;
    if (S1->Computed != 0) return true;
    bool done = false;
    C.Wrote(S1);
    RunReported("Exception in CalcLutTransform 3", [&] {
      if (P.Clipping != nullptr)
        P.Clipping->Process(S0, S1, Ctx);
      else
        S1->CopyFrom(S0);
      S1Fresh = true;
      if (P.Volume != nullptr && P.Volume->Enabled->GetBoolean()) {
        P.Volume->Process(S1, S1, Ctx);
        if (Requested == 1) {
          Result.CopyFrom(S1);
          done = true;
          return;
        }
      }
      MaskAt(mdCMVol, S1, Alt);
      S1->Computed = 1;
      if (ExtPosition == elpBeforeABGrid && ExtOn) Ext->Process(S1, S1, Ctx);
    });
    return !done;
  }

  // Copies the LUTs of a kept point into S2 and S3; false when they cannot
  // serve (nothing kept under this calculation's key, S1 computed afresh).
  bool TakeKept(const TKeptStage& kept) {
    if (!kept.Serves() || S1Fresh || S2 == nullptr || S3 == nullptr || S2 == S3) return false;
    if (!S2->CopyWhole(kept.S2) || !S3->CopyWhole(kept.S3)) return false;
    C.Wrote(S2);
    C.Wrote(S3);
    return true;
  }
  void Keep(TKeptStage& kept) {
    if (kept.Wanted == nullptr || S2 == nullptr || S3 == nullptr || S2 == S3) return;
    kept.Key.clear();
    if (kept.S2.CopyWhole(*S2) && kept.S3.CopyWhole(*S3)) kept.Key = *kept.Wanted;
  }

  // S2, S3: the grids and the model curves.
  void StageGrids() {
    if (TakeKept(C.FToneInput)) {
      ToneInputKept = true;
      return;
    }
    const bool gridsKept = TakeKept(C.FGrids);
    RunReported("Exception in CalcLutTransform 4", [&] {
      if (ShareData(S3, S4)) ShowMessageProc("Error in CalcLutTransform: ALutStep3.Data=ALutStep4.Data");
      if (S2 == nullptr) S2 = S3;
      if (S3 == nullptr) S3 = S2;
      C.Wrote(S2);
      C.Wrote(S3);
      // The working-model units go through the working colour model and
      // back, which costs time and a few 1e-4 of precision: like the chain,
      // the sequence leaves out those that change nothing in this calculation.
      auto runOrCopy = [&](TLUTProcessingUnit* unit, bool works, T3DLut* in, T3DLut* out) {
        if (unit != nullptr && works)
          unit->Process(in, out, Ctx);
        else if (out != in)
          out->CopyFrom(in);
      };
      const bool abPreview = Step == 2 || Step == 5 || Step == 14;
      if (!gridsKept) {
        runOrCopy(P.ABGrid, P.ABGrid != nullptr && (P.ABGrid->IsActive() || abPreview), S1, S2);
        runOrCopy(P.CLGrid, P.CLGrid != nullptr && P.CLGrid->WorksInComputation(), S2, S3);
        Keep(C.FGrids);
      }
      runOrCopy(P.ModelCurves,
                P.ModelCurves != nullptr && (P.ModelCurves->IsActive() || P.ModelCurves->PreviewMark != 0), S3, S3);
      runOrCopy(P.ModelSaturation, P.ModelSaturation != nullptr && P.ModelSaturation->IsActive(), S3, S3);
    });
  }

  // S4: contrast, film curve, RGB curves. False when a grid's preview is
  // the result.
  bool StageTone() {
    bool done = false;
    RunReported("Exception in CalcLutTransform 5", [&] {
      C.Wrote(S3);
      if (!ToneInputKept) {
        ProcessColorModelConversion(S3, S3, lcsProfileRGB, Ctx);
        Keep(C.FToneInput);
      }
      if ((Step >= 2 && Step <= 7) || Step == 14) {
        Result.CopyFrom(S3);
        done = true;
        return;
      }
      // S3 from here on and S4 are made afresh by every calculation (from
      // the kept point or S1), so a calculation may stop between units.
      if (P.RGBContrast != nullptr) P.RGBContrast->Process(S3, S3, Ctx);
      if (Stop()) return;
      if (P.FilmCurve != nullptr && P.FilmCurve->FilmCurve->Value > 0) P.FilmCurve->Process(S3, S3, Ctx);
      if (Stop()) return;
      MaskAt(mdCMCL, S3, Alt);
      S4->CopyFrom(S3);
      C.Wrote(S4);
      if (Stop()) return;
      if (P.RGBCurves != nullptr && P.CurvesEnabled->GetBoolean()) P.RGBCurves->Process(S4, S4, Ctx);
    });
    return !done;
  }

  // S5: 2D curves and the late places of the mask and the external LUT.
  void StageLate() {
    RunReported("Exception in CalcLutTransform 6", [&] {
      C.Wrote(S4);
      C.Wrote(S5);
      MaskAt(mdCMCurves, S4, Alt);
      MaskAt(mdCurves, S4, S3);
      if (P.Curves2D != nullptr && (P.Curves2D->Enabled->GetBoolean() || (Step >= 8 && Step <= 13)))
        P.Curves2D->Process2i(S4, nullptr, nullptr, S5, Ctx);
      else
        S5->CopyFrom(S4);
      if (Stop()) return;
      MaskAt(mdAllExceptExtLUT, S5, &MaskSource);
      if (ExtPosition == elpBeforeMaster && ExtOn) Ext->Process(S5, S5, Ctx);
      if (ExtPosition == 4 && ExtOn)
        ApplyMask(*S5, *S5, Ext->Table(), Alt, Mask != nullptr ? Mask->MaskMethod->Value : 0);
    });
  }

  // The master and the output.
  void StageOutput() {
    RunReported("Exception in CalcLutTransform 7", [&] {
      C.Wrote(S5);
      const bool preview = MaskOn && Mask->Preview->GetBoolean();
      if (MaskOn && (Dest == mdAll || (preview && Dest != mdToImageOutput))) {
        ProcessColorModelConversion(S5, S5, lcsProfileRGB, Ctx);
        MaskStepFrom(S5);
        if (preview)
          Result.CopyFrom(&MaskLut);
        else
          ApplyMaskTo(S5, Alt);
      }
      if (Dest == mdToImageOutput && MaskOn) {
        MaskSource.CopyFrom(S5);
        C.Wrote(&MaskSource);
        Work.Computed = 0;
        C.ProcessMaskStep(MaskSource, Work, MaskLut, &MaskSource, S5, Context);
        // The mask source holds this output now, not the input stage: the
        // next calculation measures the input stage again.
        MaskSource.Computed = 0;
        S5->CopyFrom(&MaskLut);
        if (preview) Result.CopyFrom(&MaskLut);
      }
      if (!preview) {
        if (P.Master != nullptr && P.Master->MasterSwitch->GetBoolean())
          P.Master->ProcessCombine(S5, Dry, &Result, Ctx);
        else
          Result.CopyFrom(S5);
      }
      ProcessColorModelConversion(&Result, &Result, lcsProfileRGB, Ctx);
    });
  }

  TVantorelPresetCalculator& C;
  TVantorelPreset& P;
  T3DLut& Result;
  T3DLut *S0, *S1, *S2, *S3, *S4, *S5;
  T3DLut& MaskSource;
  T3DLut& Work;
  T3DLut& MaskLut;
  const int32_t N;
  TColorModelPreferences& Context;
  TColorModelPreferences* const Ctx;
  // The step asked for, and the one the grids preview (an A/B preview
  // without an edited dot previews nothing).
  const TPreviewStep Requested;
  TPreviewStep Step;
  const T2DEnvelopeDots* const Lattice;
  TMaskAdjustments* const Mask;
  TExternalLUT* const Ext;
  int32_t LogInput = 0;
  int32_t Dest = 0;
  bool MaskOn = false;
  bool ExtOn = false;
  int32_t ExtPosition = 0;
  // The mask's alternative input and the master's dry input.
  const T3DLut* Alt = nullptr;
  T3DLut* Dry = nullptr;
  // S1 was computed in this calculation; S3 before the tone units was
  // taken as kept.
  bool S1Fresh = false;
  bool ToneInputKept = false;
};

void TVantorelPresetCalculator::CalcLutTransform(const TStageLuts& Luts, int32_t N, TColorModelPreferences& Context,
                                                 TPreviewStep Step, const T2DEnvelopeDots* Lattice) {
  if (Preset == nullptr) {
    ShowMessageProc("Error in CalcLutTransform: no preset");
    return;
  }
  FStopped = false;
  TRun(*this, Luts, N, Context, Step, Lattice).Run();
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

TVantorelPresetCalculator::TStageKey TVantorelPresetCalculator::GridsKey(const TStageKey& S1Key) const {
  const TVantorelPreset& p = *Preset;
  // The C/L grid's axis scale comes from outside its values.
  return Joined(S1Key, {Revision(p.ABGrid), Revision(p.CLGrid), p.CLGrid != nullptr ? Bits(p.CLGrid->AxisScale) : 0u});
}

TVantorelPresetCalculator::TStageKey TVantorelPresetCalculator::ToneInputKey(const TStageKey& Grids) const {
  const TVantorelPreset& p = *Preset;
  return Joined(Grids, {Revision(p.ModelCurves), Revision(p.ModelSaturation),
                        p.ModelCurves != nullptr ? Word(p.ModelCurves->PreviewLightness) : 0u});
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
  RunReported("Exception in CalcLut 1", [&] {
    if (MaskSourceLut.Computed == 0 || MaskSourceLut.NumLevels != N) {
      MaskSourceLut.SetSizeIfDifferent(N);
      CalcLutMaskKey(MaskSourceLut, Context);
      MaskWorkLut.Computed = 0;
      MaskStepLut.Computed = 0;
    }
  });
  RunReported("Exception in CalcLut 2", [&] {
    const bool toOutput = Preset->MaskDestination->Value == mdToImageOutput;
    if (!BlockDiagram && (MaskStepLut.Computed == 0 || (MaskWorkLut.Computed == 0 && !toOutput))) {
      MaskWorkLut.SetSizeIfDifferent(N);
      MaskStepLut.SetSizeIfDifferent(N);
      ProcessMaskStep(MaskSourceLut, MaskWorkLut, MaskStepLut, nullptr, nullptr, Context);
    }
  });
  // A preview shows weights or marks instead of colours: its grids are
  // neither kept nor taken from the cache.
  const TStageKey grids = GridsKey(keys[1]);
  const TStageKey toneInput = ToneInputKey(grids);
  const bool keep = Step == 0 && !BlockDiagram;
  FGrids.Wanted = keep ? &grids : nullptr;
  FToneInput.Wanted = keep ? &toneInput : nullptr;
  CalcLutTransform(Result, N, Context, Step, Lattice);
  FGrids.Wanted = FToneInput.Wanted = nullptr;
  for (int32_t k = 0; k < OwnLutCount; ++k)
    if (IsCachedLut(k))
      FKeys[static_cast<size_t>(k)] = OwnLut(k).Computed != 0 ? keys[static_cast<size_t>(k)] : TStageKey{};
}
