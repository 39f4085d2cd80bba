#pragma once
// TMasterAdjustments (effect type 15): the last stage. It combines the fully
// processed ("wet") LUT with the unprocessed ("dry") one by a blending mode,
// mixes lightness, hue and saturation of the two separately in a chosen
// colour model, blends the whole by an opacity and may smooth the result.
// Without a dry LUT the identity stands in for it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/units/LUTProcessingUnit.h"

// The blending modes, in the order of the mode selector.
enum : int32_t {
  bmNormal = 0,
  bmLighten = 1,
  bmDarken = 2,
  bmLessSat = 3,
  bmMoreSat = 4,
  bmMultiply = 5,
  bmScreen = 6,
  bmOverlay = 7,
  bmSoftLight = 8,
  bmLinearLight = 9,
  bmLLDifference = 10,
};

class TMasterAdjustments : public TLUTProcessingUnit {
public:
  // Section "Master", no short name; the chain hands it profile RGB.
  TMasterAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* MasterSwitch = nullptr;
  TControlledParameterInteger* BlendingMode = nullptr;
  // Stored as "ColorModel": the model of the lightness/hue/saturation mix,
  // 0 LAB, 1 SXY, 2 HSP, 3 YUV (anything else LAB).
  TControlledParameterInteger* MixModel = nullptr;
  // The four factors are 4 * value - 2: 1.0 at the default 0.75.
  TControlledParameterSingle* Blend = nullptr;
  TControlledParameterSingle* Luminance = nullptr;
  TControlledParameterSingle* Hue = nullptr;
  TControlledParameterSingle* Saturation = nullptr;
  TControlledParameterInteger* Smooth = nullptr;

  // Dry may be null; Wet and Out have the same size and Wet is not Dry.
  void ProcessCombine(T3DLut* Wet, T3DLut* Dry, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return MasterSwitch->GetBoolean(); }
  void SetActive(bool Active) override { MasterSwitch->SetBoolean(Active); }

  std::string ClassName() const override { return "TMasterAdjustments"; }

private:
  // The identity of N levels (Nodes nodes) in Lab, worked out once a size.
  std::shared_ptr<const std::vector<float>> IdentityInLab(int32_t N, int32_t Nodes);

  // The identity's colours in Lab (L, a, b a node): without a dry LUT
  // every calculation would convert the same nodes again.
  struct TIdentityColours {
    int32_t Levels = 0;
    int32_t Nodes = 0;
    std::shared_ptr<const std::vector<float>> Values;
  };
  std::mutex FIdentityLock;
  TIdentityColours FIdentity;
};

// One channel of the wet colour w against the dry colour d by a blending
// mode; the modes that only act on chroma (and Normal) leave w unchanged.
float BlendChannel(int32_t Mode, float w, float d);
