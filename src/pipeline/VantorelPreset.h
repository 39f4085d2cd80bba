#pragma once
// TVantorelPreset: the user's whole colour-correction state. An effect chain
// holds one unit of every effect type; the preset keeps a direct reference
// to each and six preset-wide parameters. Mode 1 is the fixed pipeline: the
// preset wires the chain in a fixed order, placing the optional external LUT
// and mask by two position parameters. Mode 2 is the free graph the user
// edits in the block diagram.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/LUTEffectChain.h"

class TControllersArray;
class TPresetPartReader;
class TReport;
class TBasicAdjustments;
class TLogDecoderAdjustments;
class TLogEncoderAdjustments;
class TFilmCurveAdjustments;
class TClippingAdjustments;
class TChannelMixerAdjustments;
class TVolumeAdjustments;
class TABGridAdjustments;
class TCLGridAdjustments;
class TRGBContrastAdjustments;
class TMaskAdjustments;
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class T2DCurvesAdjustments;
class TModelSaturationAdjustments;
class TExternalLUT;
class TMasterAdjustments;

// Where the external LUT goes in the fixed pipeline; any other value counts
// as before the master.
enum : int32_t {
  elpBeforeLogDecoder = 0,
  elpBeforeChannelMixer = 1,
  elpBeforeABGrid = 2,
  elpBeforeMaster = 3,
  elpMaskInput2 = 5,
};

// Where the mask acts in the fixed pipeline (the selector's captions):
// 0 "All", 1 "Channel mixer", 2 "CM+Vol", 3 "CM-CL", 4 "CM-Curves",
// 5 "Curves", 6 "All except ExtLUT", 7 "To Image Input", 8 "To Image Output".
enum : int32_t {
  mdAll = 0,
  mdChannelMixer = 1,
  mdCMVol = 2,
  mdCMCL = 3,
  mdCMCurves = 4,
  mdCurves = 5,
  mdAllExceptExtLUT = 6,
  mdToImageInput = 7,
  mdToImageOutput = 8,
};

class TVantorelPreset : public TSectionPreset {
public:
  // Section "VantorelPreset" with its chain, built as the fixed pipeline.
  explicit TVantorelPreset(TControllersArray* Controllers);

  int32_t Version = 0;                            // the format version last read or to be written
  int32_t HeaderWord = 0;                         // reserved; stored in the file headers
  int32_t Mode = 1;                               // 1 fixed pipeline, 2 free graph
  TControllersArray* ControllersArray = nullptr;  // not owned
  TLUTEffectChain* Chain = nullptr;               // a parameter of the preset

  // The units of the chain, one per type; null when the chain has none.
  TLUTProcessingUnit* Input = nullptr;
  TLogDecoderAdjustments* LogDecoder = nullptr;
  TLogEncoderAdjustments* LogEncoder = nullptr;
  TFilmCurveAdjustments* FilmCurve = nullptr;
  TBasicAdjustments* Basic = nullptr;
  TClippingAdjustments* Clipping = nullptr;
  TChannelMixerAdjustments* ChannelMixer = nullptr;
  TVolumeAdjustments* Volume = nullptr;
  TABGridAdjustments* ABGrid = nullptr;
  TCLGridAdjustments* CLGrid = nullptr;
  TRGBContrastAdjustments* RGBContrast = nullptr;
  TMaskAdjustments* Mask = nullptr;
  TModelCurvesAdjustments* ModelCurves = nullptr;
  TRGBCurvesAdjustments* RGBCurves = nullptr;
  T2DCurvesAdjustments* Curves2D = nullptr;
  TModelSaturationAdjustments* ModelSaturation = nullptr;
  TExternalLUT* ExternalLUT = nullptr;
  TMasterAdjustments* Master = nullptr;

  // The preset parameters.
  TControlledParameterInteger* ExternalLUTPosition = nullptr;
  TControlledParameterSwitchesArray* TabSwitches = nullptr;  // 7 switches
  TControlledParameterInteger* WorkingColorModel = nullptr;  // stored as "ColorModel" (TColorModelId)
  TControlledParameterSingle* HueTwist = nullptr;
  TControlledParameterInteger* MaskDestination = nullptr;
  TControlledParameterInteger* CurvesEnabled = nullptr;

  // Fired by the version-1 reader when a LUT read from a file differs from
  // the one held before.
  std::function<void(TVantorelPreset* Sender, int32_t Value)> OnLutUpdated;

  // A fresh fixed pipeline: the chain is cleared and gets one unit of each
  // type. Preset parameters the preset holds already stay, with their
  // values and bound controls.
  void CreateV1Preset();
  // Wires the fixed order, places the external LUT and the mask; with Hide
  // the blocks the fixed pipeline does not show are hidden in the diagram.
  void ConfigureEffectChain(bool Hide);
  // Points every unit reference (except Input) at the chain's unit of its
  // type; called after a chain was loaded.
  void BindUnits();
  // Makes the fixed pipeline a free graph that shows every block.
  void ConvertToV2();
  // Mode 1: ConfigureEffectChain(true); otherwise BindUnits.
  void Rebuild();

  // ---- preset files and undo snapshots (VantorelPresetStreams.cpp) ----
  // The version-1 stream "VRPS" with all nineteen parts, the version from
  // Version; WithLutSettings also writes the external LUT's settings stream.
  // GridName is accepted for the callers' sake; lattices are written unnamed.
  bool SavePresetToStream(std::ostream& Stream, bool WithLutSettings, const std::string& GridName = {});
  // Reads a "VRPS" stream from its position, applying the corrections that
  // files of older versions need. FileName names the file in the messages,
  // which go to Report: among them a stream that ends inside a part, or,
  // in a file of the current version (whose writer writes every part),
  // before one, with the byte where it ends. Version receives the file's
  // version (0 when the magic is wrong). With Lock, what the mask selects is
  // kept as it is. True when read; a refused stream leaves the preset as it
  // was.
  bool LoadPresetFromStream(std::istream& Stream, const std::string& FileName, int32_t& Version, bool Lock,
                            TReport& Report);
  // "VRP2": header, then the chain's "Chai" stream.
  bool SaveV2PresetToStream(std::ostream& Stream);
  // A refused chain leaves the chain as it was; the unit references follow a
  // chain that was read. Messages go to Report as for "VRPS".
  bool LoadV2PresetFromStream(std::istream& Stream, const std::string& FileName, int32_t& Version, TReport& Report);
  // The .lux text: the preset section's element.
  bool LoadFromXMLFile(const std::filesystem::path& FileName);
  // Writes the text of Filter and the sections that lead to it (the whole
  // preset without one), atomically; a file that cannot be made is reported.
  bool SaveToXMLFile(const std::filesystem::path& FileName, const TControlledParameter* Filter = nullptr);

  std::string ClassName() const override { return "TVantorelPreset"; }

  // ---- values: what the calculator's own preset takes over ----
  // The preset as a value (Previous: the value taken last, whose unchanged
  // units and parts it shares).
  std::shared_ptr<const TSectionValue> Values(const std::shared_ptr<const TSectionValue>& Previous) const;
  // Takes over a value of another preset: the mode, the graph, the preset
  // parameters and each unit whose value is new; the unit references follow
  // and the fixed pipeline is wired again. A value taken already changes
  // nothing.
  void ApplyValue(const TParameterValue& Value) override;

protected:
  // The extra is the mode.
  bool HoldsExtras(const std::vector<TParameterValue>& Extras) const override;
  void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const override;
  void ApplyExtras(const std::vector<TParameterValue>& Extras) override;

private:
  bool HasEveryV1Unit() const;
  bool ReadV1Parts(TPresetPartReader& In, int32_t V);
  void ApplyCorrectionsAfterControls(int32_t V);
  void ApplyCorrectionsAfterHighlights(int32_t V);
  void ApplyCorrectionsAfterParts(int32_t V);

  // The preset parameter called Name, made with Make when the preset has
  // none of that name yet.
  template <class T, class Make>
  T* KeepOrCreate(const char* Name, Make make);
};
