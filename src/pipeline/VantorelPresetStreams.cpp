// The preset's binary streams ("VRPS", the fixed layout of the fixed
// pipeline, and "VRP2", the chain of the free graph) and its .lux text.
//
// A "VRPS" file of an older version is brought up to date while it is read:
// settings that were added, renumbered or re-scaled since get the value the
// old file meant. The corrections run in three groups: after the controls'
// values, after the A/B "Highlights" lattice, and with the later parts. Within
// a group they run in the order below, which is not sorted by version: some
// rows depend on what an earlier row of the same group left.

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <istream>
#include <memory>
#include <sstream>
#include <ostream>
#include <stdexcept>

#include "base/DebugLog.h"
#include "base/GetText.h"
#include "base/MiscPortableFiles.h"
#include "base/StreamBytes.h"
#include "colour/ColorMatrices.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/Controllers.h"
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
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::detail;

namespace {

constexpr char kMagicV1[4] = {'V', 'R', 'P', 'S'};
constexpr char kMagicV2[4] = {'V', 'R', 'P', '2'};
constexpr const char* kProductName = "Vantorel";
// The version of the newest files: nothing needs correcting in them.
constexpr int32_t kCurrentVersion = 54;

// Controller numbers of the main window's controls that old files need
// corrected.
enum : int32_t {
  ctrlAffectShadows = 7,
  ctrlAffectHighlights = 8,
  ctrlDouble = 9,
  ctrlVolumeLighten = 18,
  ctrlVolumeDarken = 19,
  ctrl21 = 21,
  ctrlInputLog = 25,
  ctrlABLumaMode = 33,
  ctrlMask1Channel = 36,
  ctrlMaskMethod = 42,
  ctrlCurvesMasterBeforeAfter = 43,
  ctrlGrandMasterOpacity = 46,
  ctrlMasterSwitch = 47,
  ctrlMaskPreview = 48,
  ctrlMasterLuminance = 49,
  ctrlMasterHue = 50,
  ctrlMasterSaturation = 51,
};

bool SameMagic(const char (&got)[4], const char (&want)[4]) {
  return got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == want[3];
}

// Whether bytes remain after the stream's position.
bool DataRemains(std::istream& Stream) {
  if (!Stream) return false;
  return Stream.peek() != std::char_traits<char>::eof() || (Stream.clear(), false);
}

void ToDefault(TControlledParameterSingle* P) { P->SetValue(P->Default); }

// Adds Step to an integer parameter whose value is at least From.
void ShiftFrom(TControlledParameterInteger* P, int32_t From, int32_t Step) {
  if (P->Value >= From) P->SetValue(P->Value + Step);
}

void Replace(TControlledParameterInteger* P, int32_t From, int32_t To) {
  if (P->Value == From) P->SetValue(To);
}

// Keeps the mask locked while a read runs and unlocks it on every way out.
class TMaskLockGuard {
public:
  TMaskLockGuard(TVantorelPreset& Preset, bool Lock) : FPreset(Preset) {
    if (FPreset.Mask != nullptr) FPreset.Mask->SetLocked(Lock);
  }
  ~TMaskLockGuard() {
    if (FPreset.Mask != nullptr) FPreset.Mask->SetLocked(false);
  }
  TMaskLockGuard(const TMaskLockGuard&) = delete;
  TMaskLockGuard& operator=(const TMaskLockGuard&) = delete;

private:
  TVantorelPreset& FPreset;
};

// Everything a preset read may change, kept so that a read that fails part
// way can put the document back as it was: the controls' values, the whole
// section (the preset's parameters and the chain with its units), what the
// section stream leaves out (the custom log curve, the external LUT's
// settings) and the mode.
class TPresetSnapshot {
public:
  explicit TPresetSnapshot(TVantorelPreset& Preset) : FPreset(Preset) {
    if (Preset.ControllersArray != nullptr) Preset.ControllersArray->SaveToStream(FControls);
    Preset.SaveToStream(FSection);
    if (Preset.LogDecoder != nullptr) Preset.LogDecoder->CustomCurve.SaveToStream(FCustomCurve);
    if (Preset.ExternalLUT != nullptr && Preset.ExternalLUT->Lut.Settings)
      FLutSettings = std::make_unique<std::string>(Preset.ExternalLUT->Lut.Settings->str());
    FMode = Preset.Mode;
  }

  void Restore() {
    TVantorelPreset& p = FPreset;
    if (p.ControllersArray != nullptr && !FControls.str().empty()) {
      std::istringstream controls(FControls.str());
      p.ControllersArray->LoadFromStream(controls);
    }
    std::istringstream section(FSection.str());
    p.LoadFromStream(section);
    p.BindUnits();
    p.Mode = FMode;
    if (p.LogDecoder != nullptr && !FCustomCurve.str().empty()) {
      std::istringstream curve(FCustomCurve.str());
      bool changed = false;
      p.LogDecoder->CustomCurve.LoadFromStream(curve, changed);
    }
    if (p.ExternalLUT != nullptr) {
      if (FLutSettings)
        p.ExternalLUT->Lut.Settings = std::make_unique<std::stringstream>(*FLutSettings);
      else
        p.ExternalLUT->Lut.Settings.reset();
    }
    p.Rebuild();
  }

private:
  TVantorelPreset& FPreset;
  std::ostringstream FControls, FSection, FCustomCurve;
  std::unique_ptr<std::string> FLutSettings;
  int32_t FMode = 1;
};

void LogLine(const std::string& Text, int Delta) {
  if (DebugMode) DebugLogAdd(Text, Delta);
}

// The opening both preset streams share: the magic, a zero word and the
// version. False, after the message and QuitLine, for an empty stream, one
// of another kind (put back where it began when Rewind) or one cut short
// inside the header.
// Version becomes 0 once the stream is not empty, and the file's version
// once it was read.
bool ReadStreamHeader(std::istream& Stream, const char (&Magic)[4], const std::string& FileName,
                      const std::string& NotOursText, const char* QuitLine, bool Rewind, int32_t& Version) {
  const std::streampos start = Rewind ? Stream.tellg() : std::streampos();
  char magic[4] = {};
  Stream.read(magic, 4);
  const std::streamsize got = Stream.gcount();
  if (got <= 0) {
    Stream.clear();
    PlainMessageBox(FormatMessageS(gettext("Can not load preset: file %s is empty"), FileName));
    LogLine(QuitLine, -1);
    return false;
  }
  Version = 0;
  if (got < 4 || !SameMagic(magic, Magic)) {
    Stream.clear();
    if (Rewind) Stream.seekg(start);
    PlainMessageBox(FormatMessageS(NotOursText, kProductName));
    LogLine(QuitLine, -1);
    return false;
  }
  int32_t zero = 0, v = 0;
  if (!ReadInt32LE(Stream, zero) || !ReadInt32LE(Stream, v)) {
    PlainMessageBox(FormatMessageS(gettext("Can not load preset: file %s ends inside its header"), FileName));
    LogLine(QuitLine, -1);
    return false;
  }
  Version = v;
  return true;
}

}  // namespace

bool TVantorelPreset::HasEveryV1Unit() const {
  return ABGrid && Volume && ChannelMixer && CLGrid && ModelCurves && RGBCurves && Curves2D && Mask && LogDecoder &&
         LogEncoder && ExternalLUT && Basic && Clipping && Master && RGBContrast && FilmCurve;
}

bool TVantorelPreset::SavePresetToStream(std::ostream& Stream, bool WithLutSettings, const std::string& /*GridName*/) {
  try {
    // A free graph may lack a unit the fixed layout stores.
    if (!HasEveryV1Unit()) throw std::runtime_error("a unit of the fixed pipeline is missing");
    Stream.write(kMagicV1, 4);
    WriteInt32LE(Stream, 0);
    WriteInt32LE(Stream, Version);
    WriteInt32LE(Stream, HeaderWord);
    if (ControllersArray != nullptr) {
      ControllersArray->SaveToStream(Stream);
    } else {
      // Without controls the block is there, holding no value.
      const TControllersArray none;
      none.SaveToStream(Stream);
    }
    // Lattices go into the file unnamed: the reader knows each by its place.
    const std::string unnamed;
    ABGrid->Highlights->Lattice->SaveToStream(Stream, unnamed);
    ABGrid->Shadows->Lattice->SaveToStream(Stream, unnamed);
    for (TControlledParameterCurve* c :
         {ModelCurves->Luminance, ModelCurves->SatLuma, ModelCurves->Saturation, ModelCurves->LumaSat})
      c->Dots->SaveToStream(Stream);
    for (TControlledParameterCurve* c : {RGBCurves->Master, RGBCurves->Red, RGBCurves->Green, RGBCurves->Blue})
      c->Dots->SaveToStream(Stream);
    for (TControlledParameterGrid* g : {Curves2D->RG, Curves2D->RB, Curves2D->GB})
      g->Lattice->SaveToStream(Stream, unnamed);
    Volume->VolumeGrid->Lattice->SaveToStream(Stream, unnamed);
    ChannelMixer->ChannelMixerGrid->Lattice->SaveToStream(Stream, unnamed);
    CLGrid->AL->Lattice->SaveToStream(Stream, unnamed);
    CLGrid->BL->Lattice->SaveToStream(Stream, unnamed);
    for (TControlledParameterCurve* c : {Mask->Curve1, Mask->Curve2, Mask->Curve3}) c->Dots->SaveToStream(Stream);
    WriteInt32LE(Stream, Mask->ReferenceColor->Value);
    WriteInt32LE(Stream, LogDecoder->MaxColor->Value);
    ExternalLUT->Lut.SaveToStream(Stream, WithLutSettings);
    Mask->Mask3D.SaveToStreamSingleChannel(Stream);
    LogDecoder->CustomCurve.SaveToStream(Stream);
    if (!Stream) throw std::runtime_error("stream write failed");
    return true;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in SavePresetToStream");
    return false;
  }
}

bool TVantorelPreset::LoadPresetFromStream(std::istream& Stream, const std::string& FileName, int32_t& AVersion,
                                           bool Lock) {
  LogLine("LoadPresetFromStream Start", 1);
  bool result = false;
  try {
    if (!ReadStreamHeader(Stream, kMagicV1, FileName, gettext("Error: not a %s preset."),
                          "LoadPresetFromStream Quit", true, AVersion))
      return false;
    const int32_t v = AVersion;
    // A read that fails part way leaves the document as it was. A current
    // file read into the fixed pipeline changes only what the file holds
    // (no correction applies), so the preset's own stream is enough to undo
    // it; anything else keeps the whole preset.
    const bool light = v >= kCurrentVersion && Mode == 1 && HasEveryV1Unit();
    std::unique_ptr<TPresetSnapshot> whole;
    std::string own;
    const bool switch6 = TabSwitches->Switches.size() > 6 && TabSwitches->Switches[6];
    if (light) {
      std::ostringstream s;
      SavePresetToStream(s, true);
      own = std::move(s).str();
    } else {
      whole = std::make_unique<TPresetSnapshot>(*this);
    }
    try {
      if (Mode != 1) CreateV1Preset();
      TabSwitches->SetSwitch(6, Lock);
      // Whatever way the read ends, the mask is unlocked again.
      TMaskLockGuard guard(*this, Lock);
      result = ReadV1Parts(Stream, v);
    } catch (const std::exception&) {
      PlainMessageBox("Exception in Preset.LoadPresetFromStream");
      result = false;
    }
    if (result) {
      Version = v;
    } else if (whole) {
      whole->Restore();
    } else {
      std::istringstream s(own);
      s.seekg(12);
      ReadV1Parts(s, kCurrentVersion);
      TabSwitches->SetSwitch(6, switch6);
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Preset.LoadPresetFromStream");
    result = false;
  }
  LogLine("LoadPresetFromStream End", -1);
  return result;
}

namespace {

// Parts 4 and 5: the header word of newer files and the controls' values
// (passed over when there are no controls to take them).
bool ReadControls(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  if (V >= 40) {
    int32_t header = 0;
    if (!ReadInt32LE(Stream, header)) return false;
  }
  if (P.ControllersArray != nullptr) return P.ControllersArray->LoadFromStream(Stream);
  TControllersArray none;
  return none.LoadFromStream(Stream);
}

// Parts 8 and 9: the model curves ("Saturation" and "LumaSat" came later)
// and the RGB curves.
void ReadCurves(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  TModelCurvesAdjustments& m = *P.ModelCurves;
  m.Luminance->Dots->LoadFromStream(Stream);
  m.SatLuma->Dots->LoadFromStream(Stream);
  if (V >= 24) {
    m.Saturation->Dots->LoadFromStream(Stream);
  } else {
    m.Saturation->Dots->Reset(2);
    P.TabSwitches->SetSwitch(4, true);
  }
  if (V >= 31)
    m.LumaSat->Dots->LoadFromStream(Stream);
  else
    m.LumaSat->Dots->ResetFlat(16384, 2);
  const TRGBCurvesAdjustments& rgb = *P.RGBCurves;
  for (TControlledParameterCurve* c : {rgb.Master, rgb.Red, rgb.Green, rgb.Blue}) c->Dots->LoadFromStream(Stream);
}

// Lattices of one part read one after the other; false at the first that
// fails.
bool ReadLattices(std::istream& Stream, std::initializer_list<TControlledParameterGrid*> Grids) {
  for (TControlledParameterGrid* g : Grids)
    if (!g->Lattice->LoadFromStream(Stream, true)) return false;
  return true;
}

// Part 11: the volume grid, whose first dot older files stored at another
// scale.
bool ReadVolumeGrid(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  T2DEnvelopeDots& grid = *P.Volume->VolumeGrid->Lattice;
  if (!grid.LoadFromStream(Stream, true)) return false;
  if (grid.Dots.empty() || grid.Dots[0].empty()) return true;
  if (V < 22) {
    for (TDotPoint* d : {&grid.Dots[0][0], &grid.StartDots[0][0]}) {
      d->X *= 10;
      d->Y *= 10;
    }
  }
  if (V < 14) grid.Dots[0][0].Z /= 2;
  return true;
}

// The mixer's plane was redrawn: the matrix the old dots meant is drawn
// again, and the volume's first dot goes through RGB the same way.
void RedrawMixerPlane(TVantorelPreset& P, T2DEnvelopeDots& Mixer) {
  const bool columns = P.ChannelMixer->CameraCalibration->Value == 1;
  TMixerMatrix m;
  GridBoxToChannelMixer(&Mixer, m, true, true, columns);
  ChannelMixerToGridBox(m, &Mixer, true, columns);
  T2DEnvelopeDots& volume = *P.Volume->VolumeGrid->Lattice;
  if (volume.Dots.empty() || volume.Dots[0].empty()) return;
  TDotPoint& d = volume.Dots[0][0];
  float r = 0, g = 0, b = 0;
  CircleToRGBSingle(r, g, b, d.X / 1000.0f, d.Y / 1000.0f, d.Z / 25.0f, true, false, false);
  float x = 0, y = 0, bright = 0;
  RGBToCircle(x, y, bright, r, g, b, true);
  d.X = static_cast<int32_t>(std::lround(x * 1000.0f));
  d.Y = static_cast<int32_t>(std::lround(y * 1000.0f));
  d.Z = static_cast<int32_t>(std::lround(bright * 25.0f));
}

// Part 12: the channel-mixer grid, with the corrections of older files.
bool ReadChannelMixerGrid(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  T2DEnvelopeDots& grid = *P.ChannelMixer->ChannelMixerGrid->Lattice;
  if (!grid.LoadFromStream(Stream, true)) return false;
  const bool threeDots = grid.Dots.size() >= 3 && !grid.Dots[0].empty() && !grid.Dots[1].empty() &&
                         !grid.Dots[2].empty() && grid.StartDots.size() >= 3;
  if (!threeDots) return true;
  if (V < 17) {
    for (size_t i = 0; i < 3; ++i)
      for (TDotPoint* d : {&grid.Dots[i][0], &grid.StartDots[i][0]}) {
        d->X *= 10;
        d->Y *= 10;
      }
    if (grid.Dots[1][0].X == -870) grid.Dots[1][0].X = -866;
    if (grid.Dots[2][0].X == 870) grid.Dots[2][0].X = 866;
  }
  if (V < 20) RedrawMixerPlane(P, grid);
  return true;
}

// Parts 14 and 15: the mask curves ("Curve2" and "Curve3" came later) and
// the reference colour, which a locked mask keeps.
void ReadMaskCurves(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  TMaskAdjustments& mask = *P.Mask;
  mask.Curve1->Dots->LoadFromStream(Stream);
  if (V >= 15) {
    mask.Curve2->Dots->LoadFromStream(Stream);
    mask.Curve3->Dots->LoadFromStream(Stream);
  }
  int32_t color = 0;
  if (ReadInt32LE(Stream, color) && mask.ReferenceColor->Isolate == 0) mask.ReferenceColor->SetValue(color);
}

// After one of the LUT parts: a failed read leaves what Reset makes of the
// LUT; a LUT that is not what it was is announced.
template <class Reset>
void AfterLutPart(TVantorelPreset& P, bool Read, bool Changed, Reset reset) {
  if (!Read) {
    reset();
    Changed = true;
  }
  if (Changed && P.OnLutUpdated) P.OnLutUpdated(&P, 0);
}

// Part 17, the external LUT. A file from before it, or one that ends before
// it, has none: nothing may stay switched on that would use the LUT held
// before.
void ReadExternalLUT(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  TExternalLUT& e = *P.ExternalLUT;
  if (V >= 12 && DataRemains(Stream)) {
    bool changed = false;
    const bool read = e.Lut.LoadFromStream(Stream, changed);
    AfterLutPart(P, read, changed, [&e] {
      if (e.Lut.HasPlanes()) e.Lut.SetDefault();
    });
    return;
  }
  P.MaskDestination->SetValue(0);
  P.ExternalLUTPosition->SetValue(0);
  e.ExtLUTSwitch->SetValue(0);
  e.Lut.FreeData();
  e.Lut.Name.clear();
}

// Parts 18 and 19: the 3D mask and the log decoder's custom curve.
void ReadMaskAndCustomCurve(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  if (V >= 44 && DataRemains(Stream)) {
    auto& mask = P.Mask->Mask3D;
    bool changed = false;
    const bool read = mask.LoadFromStreamSingleChannel(Stream, changed);
    AfterLutPart(P, read, changed, [&mask] { mask.Clear(); });
  }
  if (V >= 45 && DataRemains(Stream)) {
    auto& curve = P.LogDecoder->CustomCurve;
    bool changed = false;
    const bool read = curve.LoadFromStream(Stream, changed);
    AfterLutPart(P, read, changed, [&curve] { curve.Clear(); });
  }
}

}  // namespace

bool TVantorelPreset::ReadV1Parts(std::istream& Stream, int32_t V) {
  if (!HasEveryV1Unit()) return false;
  if (!ReadControls(*this, Stream, V)) return false;
  ApplyCorrectionsAfterControls(V);
  if (!ABGrid->Highlights->Lattice->LoadFromStream(Stream, true)) return false;
  ApplyCorrectionsAfterHighlights(V);

  // From here on, a stream that ends keeps the remaining parts as they are;
  // only a part that is there and damaged fails the read.
  if (DataRemains(Stream)) ABGrid->Shadows->Lattice->LoadFromStream(Stream, false);
  if (DataRemains(Stream)) ReadCurves(*this, Stream, V);
  if (V >= 4 && DataRemains(Stream) && !ReadLattices(Stream, {Curves2D->RG, Curves2D->RB, Curves2D->GB})) return false;
  if (V >= 5 && DataRemains(Stream) && !ReadVolumeGrid(*this, Stream, V)) return false;
  if (V >= 7 && DataRemains(Stream) && !ReadChannelMixerGrid(*this, Stream, V)) return false;
  if (V >= 9 && DataRemains(Stream) && !ReadLattices(Stream, {CLGrid->AL, CLGrid->BL})) return false;
  if (V >= 10 && DataRemains(Stream)) ReadMaskCurves(*this, Stream, V);
  if (V >= 19 && DataRemains(Stream)) {
    int32_t color = 0;
    if (ReadInt32LE(Stream, color)) LogDecoder->MaxColor->SetValue(color);
  }
  ApplyCorrectionsAfterParts(V);
  ReadExternalLUT(*this, Stream, V);
  ReadMaskAndCustomCurve(*this, Stream, V);
  return true;
}

void TVantorelPreset::ApplyCorrectionsAfterControls(int32_t V) {
  TControllersArray* c = ControllersArray;
  auto set = [c](int32_t N, float Value) {
    if (c != nullptr) c->SetValueSByNumber(N, Value);
  };
  auto scale = [c](int32_t N, float K) {
    if (c == nullptr) return;
    if (TController* ctl = c->Slot(N)) ctl->SetControllerValueS(ctl->GetControllerValueS() * K);
  };

  if (V < 2) {
    set(ctrlAffectShadows, 1);
    set(ctrlAffectHighlights, 1);
  }
  if (V < 3) {
    set(ctrlDouble, 0);
    Clipping->HighlightRecovery->SetValue(1.0f);
  }
  if (V < 6) {
    set(ctrlVolumeLighten, 0.5f);
    set(ctrlVolumeDarken, 0.5f);
  }
  if (V < 7) set(ctrl21, 0);
  if (V < 8) set(ctrlInputLog, 0);
  if (V < 9) set(ctrlABLumaMode, 0);
  // The mask channel selector grew from 12 to 13 and then to 18 entries.
  if (V < 13)
    scale(ctrlMask1Channel, 12.0f / 32.0f);
  else if (V == 13)
    scale(ctrlMask1Channel, 13.0f / 32.0f);
  else if (V == 14)
    scale(ctrlMask1Channel, 18.0f / 32.0f);
  if (V < 14) {
    ShiftFrom(Mask->MaskType, 3, 3);
    Mask->Preview->SetValue(0);
  }
  if (V < 15) {
    Master->MasterSwitch->SetValue(0);
    for (TControlledParameterSingle* p : {Master->Blend, Master->Luminance, Master->Hue, Master->Saturation})
      ToDefault(p);
    ChannelMixer->CameraCalibration->SetValue(0);
  }
  if (V < 13) {
    set(ctrlMaskMethod, 0);
    set(ctrlCurvesMasterBeforeAfter, 1);
    set(ctrlMaskPreview, 0);
  }
  if (V < 14) {
    for (int32_t n : {ctrlGrandMasterOpacity, ctrlMasterLuminance, ctrlMasterHue, ctrlMasterSaturation})
      set(n, 0.75f);
    set(ctrlMasterSwitch, 0);
  }
  if (V < 13) WorkingColorModel->SetValue(WorkingColorModel->Value + 1);
  if (V < 14) {
    ShiftFrom(WorkingColorModel, 1, 1);
    ExternalLUT->Blend->SetValue(0.75f);
  }
  if (V < 16) Mask->Invert->SetValue(0);
  if (V < 17 && RGBCurves->CurveMode->Value != 0) RGBCurves->CurveMode->SetValue(1);
  if (V < 17) Replace(WorkingColorModel, 9, 11);
  if (V < 25) ShiftFrom(WorkingColorModel, 11, 2);
  if (V < 21) ShiftFrom(Mask->MaskType, 18, 1);
  if (V < 23)
    for (TControlledParameterInteger* p : {Mask->Curve1Enable, Mask->Curve2Enable, Mask->Curve3Enable})
      p->SetValue(1);
  if (V < 23) ToDefault(ChannelMixer->SaturationLimit);
  if (V < 25) TabSwitches->SetSwitch(2, true);
  if (V < 26)
    for (TControlledParameterSingle* p : {ChannelMixer->OffsetR, ChannelMixer->OffsetG, ChannelMixer->OffsetB})
      ToDefault(p);
  if (V < 26) ToDefault(RGBCurves->RGBGamutExtension);
}

void TVantorelPreset::ApplyCorrectionsAfterHighlights(int32_t V) {
  TControlledParameterInteger* inputLog = LogDecoder->InputLog;
  if (V < 16) {
    // The log selector had 32 entries then; its value is re-read as 6.
    if (ControllersArray != nullptr)
      if (TController* ctl = ControllersArray->Slot(ctrlInputLog))
        ctl->SetControllerValueS(ctl->GetControllerValueS() * 5.0f / 31.0f);
    Replace(inputLog, 2, 6);
  }
  if (V < 16) {
    ToDefault(Basic->Blacks);
    ToDefault(Clipping->ColorRecovery);
  }
  if (V < 20) {
    ShiftFrom(RGBCurves->CurveMode, 2, 1);
    ToDefault(RGBCurves->HueRotation);
  }
  if (V < 26) {
    const int32_t id = inputLog->Value;
    if (id == 1 || id == 7 || id == 8) ABGrid->Brightness->SetValue(ABGrid->Brightness->Value - 0.1f);
    ShiftFrom(inputLog, 9, 3);
  }
  if (V < 27) LogEncoder->OutputLog->SetValue(0);
  if (V < 27) Replace(inputLog, 12, 13);
  if (V < 28) Replace(inputLog, 13, 14);
  if (V < 30) Replace(inputLog, 14, 15);
  if (V < 23) ShiftFrom(ExternalLUTPosition, 2, 1);
  if (V < 27) {
    Master->BlendingMode->SetValue(0);
    Volume->Mode->SetValue(0);
  }
  if (V < 34) ShiftFrom(Master->BlendingMode, 7, 1);
  if (V < 30) Master->MixModel->SetValue(0);
}

void TVantorelPreset::ApplyCorrectionsAfterParts(int32_t V) {
  TControlledParameterInteger* inputLog = LogDecoder->InputLog;
  TControlledParameterInteger* outputLog = LogEncoder->OutputLog;
  // Camera log curves were inserted into the list over the versions: both
  // log ids of an older file are renumbered.
  auto shiftLogs = [&](int32_t From, int32_t Step) {
    ShiftFrom(inputLog, From, Step);
    ShiftFrom(outputLog, From, Step);
  };
  if (V < 35) {
    ExternalLUT->ExtLUTSwitch->SetValue(ExternalLUTPosition->Value != 0 ? 1 : 0);
    ShiftFrom(ExternalLUTPosition, 1, -1);
  }
  if (V < 36)
    for (TControlledParameterInteger* p : {Curves2D->RGEnabled, Curves2D->RBEnabled, Curves2D->GBEnabled})
      p->SetValue(1);
  if (V < 36) ShiftFrom(Mask->MaskType, 8, 1);
  if (V < 37) ShiftFrom(ExternalLUTPosition, 1, 1);
  if (V < 38) shiftLogs(11, 1);
  if (V < 39) shiftLogs(4, 1);
  if (V < 41) {
    shiftLogs(14, 1);
    ToDefault(Basic->DynamicRange);
  }
  if (V < 42 && RGBContrast->Contrast->Value != 0.5f)
    RGBContrast->Pivot->SetValue(std::sqrt(std::max(RGBContrast->Pivot->Value, 0.0f)));
  if (V < 44) FilmCurve->FilmCurve->SetValue(0);
  if (V < 46) shiftLogs(2, 2);
  if (V < 47) Basic->Exposure->SetValue(ABGrid->Brightness->Value);
  if (V < 48) shiftLogs(23, 1);
  if (V < 49) shiftLogs(24, 1);
  if (V < 50) shiftLogs(25, 1);
  if (V < 51) shiftLogs(27, 1);
  if (V < 52) shiftLogs(20, 1);
  if (V < 53) shiftLogs(25, 1);
  if (V < 54) shiftLogs(27, 1);
}

bool TVantorelPreset::SaveV2PresetToStream(std::ostream& Stream) {
  try {
    Stream.write(kMagicV2, 4);
    WriteInt32LE(Stream, 0);
    WriteInt32LE(Stream, Version);
    WriteInt32LE(Stream, HeaderWord);
    Chain->SaveToStream(Stream);
    if (!Stream) throw std::runtime_error("stream write failed");
    return true;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in SaveV2PresetToStream");
    return false;
  }
}

bool TVantorelPreset::LoadV2PresetFromStream(std::istream& Stream, const std::string& FileName, int32_t& AVersion) {
  LogLine("LoadV2PresetFromStream Start", 1);
  try {
    if (!ReadStreamHeader(Stream, kMagicV2, FileName, gettext("Error: not a %s V2 preset."),
                          "LoadV2PresetFromStream Quit", false, AVersion))
      return false;
    const int32_t v = AVersion;
    int32_t header = 0;
    if (!ReadInt32LE(Stream, header)) {
      LogLine("LoadV2PresetFromStream Quit", -1);
      return false;
    }
    // Only the chain is read: a chain that fails part way is put back.
    std::ostringstream before;
    Chain->SaveToStream(before);
    const bool result = Chain->LoadFromStream(Stream);
    if (result) {
      Version = v;
    } else {
      std::istringstream again(before.str());
      Chain->LoadFromStream(again);
    }
    // The chain may hold other units now; no reference may point at one it freed.
    BindUnits();
    LogLine("LoadV2PresetFromStream End", -1);
    return result;
  } catch (const std::exception&) {
    BindUnits();
    LogLine("LoadV2PresetFromStream End", -1);
    return false;
  }
}

bool TVantorelPreset::LoadFromXMLFile(const std::filesystem::path& FileName) {
  std::string text;
  bool result = false;
  if (LoadFileToStringW(FileName.string(), text)) result = SetFromXML(text);
  BindUnits();
  return result;
}

bool TVantorelPreset::SaveToXMLFile(const std::filesystem::path& FileName, const TControlledParameter* Filter) {
  const std::string text = Filter != nullptr ? GetXMLPart(Filter) : GetXML();
  const std::string name = FileName.string();
  return SaveStringToFileW(name, text, [](const std::string& message) { PlainMessageBox(message); });
}
