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
#include "base/Report.h"
#include "base/StreamBytes.h"
#include "base/StreamEndWatch.h"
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

// Text with each "%s" in turn replaced by the next of Values (a value that
// itself holds "%s" is not looked into).
std::string FillIn(const std::string& Text, std::initializer_list<std::string> Values) {
  std::string out;
  size_t from = 0;
  for (const std::string& v : Values) {
    const size_t at = Text.find("%s", from);
    if (at == std::string::npos) break;
    out.append(Text, from, at - from).append(v);
    from = at + 2;
  }
  return out.append(Text, from, std::string::npos);
}

}  // namespace

// A preset stream as its readers see it: the caller's stream read through a
// watch on its end, the file's name for the messages and the report they go
// to. A part that runs out of bytes is a cut file, reported with the byte
// where the stream ends, counted from the start of the preset.
class TPresetPartReader {
public:
  TPresetPartReader(std::istream& Source, const std::string& FileName, TReport& Report)
      : FWatch(*Source.rdbuf()), FStream(&FWatch), FFileName(FileName), FReport(Report) {
    FStart = FWatch.pubseekoff(0, std::ios::cur, std::ios::in);
  }
  TPresetPartReader(const TPresetPartReader&) = delete;
  TPresetPartReader& operator=(const TPresetPartReader&) = delete;

  std::istream& Stream() { return FStream; }
  const std::string& FileName() const { return FFileName; }
  TReport& Report() { return FReport; }

  // Runs Read, the reader of the part called Name, and gives its result,
  // unless the stream ended inside the part or before it: then the cut is
  // reported and the result is false.
  template <class TRead>
  bool Part(const char* Name, TRead&& Read) {
    const int64_t at = Begin();
    const bool read = Read();
    return !EndedIn(Name, at) && read;
  }
  // Where the next part begins.
  int64_t Begin() { return Offset(FWatch.pubseekoff(0, std::ios::cur, std::ios::in)); }
  // Whether the stream ended inside the part Name begun at At (or before
  // it); the cut is reported.
  bool EndedIn(const char* Name, int64_t At) {
    if (!FWatch.EndReached()) return false;
    ReportCut(Name, At);
    return true;
  }
  // Whether a part that may be missing, Name, is there to be read. In a
  // whole stream (of a writer that writes every part) a missing part is a
  // cut, reported; in others the parts after the stream's end are skipped.
  enum class TPresence { Read, Skip, Cut };
  TPresence Presence(const char* Name, bool Whole) {
    if (DataRemains(FStream)) return TPresence::Read;
    if (!Whole) return TPresence::Skip;
    ReportCut(Name, Begin());
    return TPresence::Cut;
  }

  // The message of a stream that ends inside the part Name, or before it
  // when the part was to begin (At, from the preset's start) where the
  // stream ends.
  void ReportCut(const char* Name, int64_t At) {
    const std::streampos here = FWatch.pubseekoff(0, std::ios::cur, std::ios::in);
    const int64_t end = Offset(FWatch.pubseekoff(0, std::ios::end, std::ios::in));
    FWatch.pubseekpos(here, std::ios::in);
    FStream.clear();
    const char* text = end == At ? gettext("Can not load preset: file %s ends at byte %s, before %s")
                                 : gettext("Can not load preset: file %s ends at byte %s, inside %s");
    FReport.Add(FFileName, 0, FillIn(text, {FFileName, std::to_string(std::max<int64_t>(end, 0)), gettext(Name)}));
  }

private:
  // Offset from the preset's start; -1 when the stream cannot tell.
  int64_t Offset(std::streampos pos) const {
    if (FStart == std::streampos(-1) || pos == std::streampos(-1)) return -1;
    return static_cast<int64_t>(pos - FStart);
  }

  TStreamEndWatch FWatch;
  std::istream FStream;
  std::string FFileName;
  TReport& FReport;
  std::streampos FStart;
};

namespace {

constexpr const char* kHeaderText = "its header";
constexpr const char* kHeaderWordText = "its header word";

// The opening both preset streams share: the magic, a zero word and the
// version. False, after the message and QuitLine, for an empty stream, one
// of another kind (put back where it began when Rewind) or one cut short
// inside the header.
// Version becomes 0 once the stream is not empty, and the file's version
// once it was read.
bool ReadStreamHeader(TPresetPartReader& In, const char (&Magic)[4], const std::string& NotOursText,
                      const char* QuitLine, bool Rewind, int32_t& Version) {
  std::istream& stream = In.Stream();
  const std::streampos start = Rewind ? stream.tellg() : std::streampos();
  char magic[4] = {};
  stream.read(magic, 4);
  const std::streamsize got = stream.gcount();
  if (got <= 0) {
    stream.clear();
    In.Report().Add(In.FileName(), 0, FormatMessageS(gettext("Can not load preset: file %s is empty"), In.FileName()));
    LogLine(QuitLine, -1);
    return false;
  }
  Version = 0;
  // A few bytes that begin the magic are the start of a cut file.
  const bool cutMagic = got < 4 && std::equal(magic, magic + got, Magic);
  if (!cutMagic && (got < 4 || !SameMagic(magic, Magic))) {
    stream.clear();
    if (Rewind) stream.seekg(start);
    In.Report().Add(In.FileName(), 0, FormatMessageS(NotOursText, kProductName));
    LogLine(QuitLine, -1);
    return false;
  }
  int32_t zero = 0, v = 0;
  if (cutMagic || !ReadInt32LE(stream, zero) || !ReadInt32LE(stream, v)) {
    In.ReportCut(kHeaderText, 0);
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
                                           bool Lock, TReport& Report) {
  LogLine("LoadPresetFromStream Start", 1);
  bool result = false;
  try {
    TPresetPartReader in(Stream, FileName, Report);
    if (!ReadStreamHeader(in, kMagicV1, gettext("Error: not a %s preset."), "LoadPresetFromStream Quit", true,
                          AVersion))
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
      result = ReadV1Parts(in, v);
    } catch (const std::exception&) {
      Report.Add(FileName, 0, "Exception in Preset.LoadPresetFromStream");
      result = false;
    }
    if (result) {
      Version = v;
    } else if (whole) {
      whole->Restore();
    } else {
      std::istringstream s(own);
      s.seekg(12);
      TReport ownStream;
      TPresetPartReader again(s, FileName, ownStream);
      ReadV1Parts(again, kCurrentVersion);
      TabSwitches->SetSwitch(6, switch6);
    }
  } catch (const std::exception&) {
    Report.Add(FileName, 0, "Exception in Preset.LoadPresetFromStream");
    result = false;
  }
  LogLine("LoadPresetFromStream End", -1);
  return result;
}

namespace {

// Part 5: the controls' values (passed over when there are no controls to
// take them).
bool ReadControls(TVantorelPreset& P, std::istream& Stream) {
  if (P.ControllersArray != nullptr) return P.ControllersArray->LoadFromStream(Stream);
  TControllersArray none;
  return none.LoadFromStream(Stream);
}

// Part 8: the model curves ("Saturation" and "LumaSat" came later). Like
// the RGB curves after them, a curve that fails to read keeps its points.
void ReadModelCurves(TVantorelPreset& P, std::istream& Stream, int32_t V) {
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
}

// Part 9: the RGB curves.
void ReadRGBCurves(TVantorelPreset& P, std::istream& Stream) {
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

// Part 14: the mask curves ("Curve2" and "Curve3" came later).
void ReadMaskCurves(TVantorelPreset& P, std::istream& Stream, int32_t V) {
  TMaskAdjustments& mask = *P.Mask;
  mask.Curve1->Dots->LoadFromStream(Stream);
  if (V >= 15) {
    mask.Curve2->Dots->LoadFromStream(Stream);
    mask.Curve3->Dots->LoadFromStream(Stream);
  }
}

// Parts 15 and 16: a colour word into Parameter; with KeepLocked a locked
// parameter (the mask's, while the read is locked) keeps its colour.
void ReadColorWord(std::istream& Stream, TControlledParameterInteger& Parameter, bool KeepLocked) {
  int32_t color = 0;
  if (ReadInt32LE(Stream, color) && !(KeepLocked && Parameter.Isolate != 0)) Parameter.SetValue(color);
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

// Parts 17 to 19, the LUTs, each read with Read(Changed) when it is there
// (else Missing runs). False for a stream that ends inside the part, or
// before it in a whole stream.
template <class TRead, class Reset, class TMissing>
bool ReadLutPart(TVantorelPreset& P, TPresetPartReader& In, const char* Name, bool Whole, TRead read, Reset reset,
                 TMissing missing) {
  switch (In.Presence(Name, Whole)) {
    case TPresetPartReader::TPresence::Cut:
      return false;
    case TPresetPartReader::TPresence::Skip:
      missing();
      return true;
    case TPresetPartReader::TPresence::Read:
      break;
  }
  const int64_t at = In.Begin();
  bool changed = false;
  const bool done = read(changed);
  if (In.EndedIn(Name, at)) return false;
  AfterLutPart(P, done, changed, reset);
  return true;
}

// Parts 17 to 19: the external LUT, the 3D mask and the log decoder's
// custom curve. A file from before the external LUT, or one that ends
// before it, has none: nothing may stay switched on that would use the LUT
// held before.
bool ReadLutParts(TVantorelPreset& P, TPresetPartReader& In, int32_t V, bool Whole) {
  TExternalLUT& e = *P.ExternalLUT;
  auto& mask = P.Mask->Mask3D;
  auto& curve = P.LogDecoder->CustomCurve;
  std::istream& stream = In.Stream();
  const auto noExternalLut = [&] {
    P.MaskDestination->SetValue(0);
    P.ExternalLUTPosition->SetValue(0);
    e.ExtLUTSwitch->SetValue(0);
    e.Lut.FreeData();
    e.Lut.Name.clear();
  };
  const auto nothing = [] {};
  if (V < 12)
    noExternalLut();
  else if (!ReadLutPart(
               P, In, "the external LUT", Whole, [&](bool& changed) { return e.Lut.LoadFromStream(stream, changed); },
               [&e] {
                 if (e.Lut.HasPlanes()) e.Lut.SetDefault();
               },
               noExternalLut))
    return false;
  return (V < 44 || ReadLutPart(
                        P, In, "the 3D mask", Whole,
                        [&](bool& changed) { return mask.LoadFromStreamSingleChannel(stream, changed); },
                        [&mask] { mask.Clear(); }, nothing)) &&
         (V < 45 || ReadLutPart(
                        P, In, "the custom log curve", Whole,
                        [&](bool& changed) { return curve.LoadFromStream(stream, changed); },
                        [&curve] { curve.Clear(); }, nothing));
}

}  // namespace

// A stream of the current version comes from the writer, which writes every
// part: one that ends before a part was cut. Older files may end after the
// A/B "Highlights" lattice, and the parts after it are taken only when
// there. A stream that ends inside a part is refused whatever its version.
bool TVantorelPreset::ReadV1Parts(TPresetPartReader& In, int32_t V) {
  if (!HasEveryV1Unit()) return false;
  std::istream& stream = In.Stream();
  const bool whole = V >= kCurrentVersion;
  // A part that may be missing: read when it is there; missing from a whole
  // stream, it ends the read.
  const auto part = [&](const char* name, auto read) {
    switch (In.Presence(name, whole)) {
      case TPresetPartReader::TPresence::Cut:
        return false;
      case TPresetPartReader::TPresence::Skip:
        return true;
      case TPresetPartReader::TPresence::Read:
        break;
    }
    return In.Part(name, read);
  };
  if (V >= 40 && !In.Part(kHeaderWordText, [&] {
        int32_t header = 0;
        return ReadInt32LE(stream, header);
      }))
    return false;
  if (!In.Part("the controls' values", [&] { return ReadControls(*this, stream); })) return false;
  ApplyCorrectionsAfterControls(V);
  if (!In.Part("the A/B grid \"Highlights\"",
               [&] { return ABGrid->Highlights->Lattice->LoadFromStream(stream, true); }))
    return false;
  ApplyCorrectionsAfterHighlights(V);

  // From here on, only a part that is there and damaged fails the read; the
  // curves and the mask's words keep what they held when theirs is.
  const auto ignoring = [](auto read) {
    return [read] {
      read();
      return true;
    };
  };
  if (!part("the A/B grid \"Shadows\"", ignoring([&] { ABGrid->Shadows->Lattice->LoadFromStream(stream, false); })))
    return false;
  if (!part("the model curves", ignoring([&] { ReadModelCurves(*this, stream, V); }))) return false;
  if (!part("the RGB curves", ignoring([&] { ReadRGBCurves(*this, stream); }))) return false;
  if (V >= 4 && !part("the 2D curves", [&] {
        return ReadLattices(stream, {Curves2D->RG, Curves2D->RB, Curves2D->GB});
      }))
    return false;
  if (V >= 5 && !part("the volume grid", [&] { return ReadVolumeGrid(*this, stream, V); })) return false;
  if (V >= 7 && !part("the channel mixer grid", [&] { return ReadChannelMixerGrid(*this, stream, V); })) return false;
  if (V >= 9 && !part("the C/L grids", [&] { return ReadLattices(stream, {CLGrid->AL, CLGrid->BL}); })) return false;
  if (V >= 10) {
    if (!part("the mask curves", ignoring([&] { ReadMaskCurves(*this, stream, V); }))) return false;
    if (!part("the mask's reference colour", ignoring([&] { ReadColorWord(stream, *Mask->ReferenceColor, true); })))
      return false;
  }
  if (V >= 19 &&
      !part("the log decoder's maximum colour", ignoring([&] { ReadColorWord(stream, *LogDecoder->MaxColor, false); })))
    return false;
  ApplyCorrectionsAfterParts(V);
  return ReadLutParts(*this, In, V, whole);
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

bool TVantorelPreset::LoadV2PresetFromStream(std::istream& Stream, const std::string& FileName, int32_t& AVersion,
                                             TReport& Report) {
  LogLine("LoadV2PresetFromStream Start", 1);
  try {
    TPresetPartReader in(Stream, FileName, Report);
    if (!ReadStreamHeader(in, kMagicV2, gettext("Error: not a %s V2 preset."), "LoadV2PresetFromStream Quit", false,
                          AVersion))
      return false;
    const int32_t v = AVersion;
    if (!in.Part(kHeaderWordText, [&] {
          int32_t header = 0;
          return ReadInt32LE(in.Stream(), header);
        })) {
      LogLine("LoadV2PresetFromStream Quit", -1);
      return false;
    }
    // Only the chain is read: a chain that fails part way is put back.
    std::ostringstream before;
    Chain->SaveToStream(before);
    const bool result = in.Part("the effect chain", [&] { return Chain->LoadFromStream(in.Stream()); });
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
  // A preset's text is a few hundred kilobytes at most; a file far larger,
  // or one that is not this section's text, is refused before it is parsed.
  constexpr uintmax_t MaxPresetTextBytes = uintmax_t{64} << 20;
  std::string text;
  bool result = false;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(FileName, ec);
  if (!ec && size <= MaxPresetTextBytes && LoadFileToStringW(FileName.string(), text) &&
      text.find("<" + GetTag() + ">") != std::string::npos)
    result = SetFromXML(text);
  BindUnits();
  return result;
}

bool TVantorelPreset::SaveToXMLFile(const std::filesystem::path& FileName, const TControlledParameter* Filter) {
  const std::string text = Filter != nullptr ? GetXMLPart(Filter) : GetXML();
  const std::string name = FileName.string();
  return SaveStringToFileW(name, text, [](const std::string& message) { PlainMessageBox(message); });
}
