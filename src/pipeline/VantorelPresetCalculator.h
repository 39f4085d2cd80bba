#pragma once
// TVantorelPresetCalculator: turns the preset into the adjustment LUT. In
// the block-diagram mode it evaluates the effect chain (soloing the block
// whose editor is previewed). In the fixed pipeline it runs the units itself
// over six step LUTs S0..S5, keeps S0 and S1 (and the mask LUTs) as a cache
// marked by their Computed flags and, in Calculate, keyed on the revisions of
// the units they cover, places the external LUT and the mask where the
// preset says, and stops at the step the active editor previews.
//
// The calculator takes no lock: its owner lets one thread at a time call it
// and edit the preset.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "colour/ColorModelPreferences.h"
#include "lut/Lib3DLUT.h"

class TVantorelPreset;
class T2DEnvelopeDots;

// The preview step: which editor's drag is being previewed.
// 1 volume; 2, 5, 14 A/B grid; 3, 4, 6, 7 C/L grid; 8 to 13 2D curves;
// 15 model curves; 0 none.
using TPreviewStep = uint8_t;

class TVantorelPresetCalculator {
public:
  // The nine LUTs, empty, with their names.
  TVantorelPresetCalculator();

  TVantorelPreset* Preset = nullptr;  // not owned
  // The main window's block-diagram switch: evaluate the chain as a graph.
  bool BlockDiagram = false;

  // S0..S5: 1 "Channel Mixer", 2 "Transform A/B", 3 "Transform All",
  // 4 "Curves"; 0 and 5 unnamed.
  std::array<T3DLut, 6> StepLuts;
  T3DLut MaskSourceLut;  // the input stage the mask measures
  T3DLut MaskWorkLut;    // the measured mask before its curves
  T3DLut MaskStepLut;    // "LUT Mask"

  // Empty cubes of N levels for the nine LUTs (none of them computed), and
  // the chain's caches sized to N.
  void SetSize(int32_t N);
  // Lut := the input stage (identity through the external LUT when it comes
  // first for the mask, the log decoder and a neutral basic unit), in
  // profile RGB, marked computed.
  void CalcLutMaskKey(T3DLut& Lut, TColorModelPreferences& Context);
  // Outside the block-diagram mode: the mask unit measures MaskSource (its
  // cache in Work) into MaskLut with A and B as the difference references,
  // and MaskLut is marked computed.
  void ProcessMaskStep(T3DLut& MaskSource, T3DLut& Work, T3DLut& MaskLut, T3DLut* A, T3DLut* B,
                       TColorModelPreferences& Context);
  // The LUTs one calculation writes: the result, the steps S0..S5 (S2 and
  // S3 may be null: then nothing past S1 is computed) and the mask's three
  // (the input stage it measures, the measured mask before its curves, the
  // mask LUT).
  struct TStageLuts {
    T3DLut* Result = nullptr;
    std::array<T3DLut*, 6> Steps{};
    T3DLut* MaskSource = nullptr;
    T3DLut* MaskWork = nullptr;
    T3DLut* Mask = nullptr;
  };
  // The calculator's own LUTs, with Result as the result.
  TStageLuts OwnStageLuts(T3DLut& Result);
  // The LUT of the preset into Luts.Result at N levels. Lattice is the active
  // grid editor's lattice or null. Context is the colour-model record of
  // every unit call.
  void CalcLutTransform(const TStageLuts& Luts, int32_t N, TColorModelPreferences& Context, TPreviewStep Step,
                        const T2DEnvelopeDots* Lattice);
  // The same over the calculator's own nine LUTs.
  void CalcLutTransform(T3DLut& Result, int32_t N, TColorModelPreferences& Context, TPreviewStep Step = 0,
                        const T2DEnvelopeDots* Lattice = nullptr);

  // ---- the own LUTs as a cache ----
  // The whole calculation over the calculator's own LUTs, as the calculator
  // thread runs it: each cached LUT (S0, S1, the mask source, the measured
  // mask and the mask LUT) whose key changed is marked stale first, the mask
  // stages are brought up to date, then CalcLutTransform. A key holds the
  // revisions of the units the stage runs (the values Preset took over,
  // TSectionPreset::AppliedRevision), the preset parameters that place them,
  // the size, the colour-model record and the settings the units get from
  // outside; so a stage is computed again when, and only when, something it
  // reads changed, whoever changed it. Computed flags cleared by the owner
  // are obeyed as well.
  void Calculate(T3DLut& Result, int32_t N, TColorModelPreferences& Context, TPreviewStep Step,
                 const T2DEnvelopeDots* Lattice);
  // Asked between the stages of Calculate: true when a newer calculation
  // is wanted, and this one stops where it is. Every stage it computed is
  // kept (with its key) for the next one; Result and the stages after the
  // stop are not complete. Empty: never stop.
  std::function<bool()> StopWhen;
  // The last calculation stopped early for StopWhen.
  bool Stopped() const { return FStopped; }
  // Which of the own LUTs were written since the last call (bit k: StepLuts
  // [k] for k < 6; bit 6 the mask source, 7 the measured mask, 8 the mask
  // LUT), and forgets it.
  uint32_t TakeRewritten();
  // The own LUT of bit K (see TakeRewritten).
  T3DLut& OwnLut(int32_t K);
  static constexpr int32_t OwnLutCount = 9;
  // Whether bit K's LUT is kept from one calculation to the next (S0, S1 and
  // the mask LUTs) rather than written afresh by each.
  static bool IsCachedLut(int32_t K) { return K <= 1 || K >= 6; }

private:
  class TRun;
  using TStageKey = std::vector<uint64_t>;
  // The keys the cached LUTs were computed under, by bit (see TakeRewritten);
  // empty: not known (computed before keys were kept, or set from outside).
  std::array<TStageKey, OwnLutCount> FKeys;
  uint32_t FRewritten = 0;
  bool FStopped = false;
  // Two points of the fixed sequence kept from the last calculation that
  // Calculate ran without a preview, each with the key it was made under
  // (empty: none): the grids' output (S2, and S3 after the C/L grid), and
  // S3 before the tone units (after the model curves and the model
  // saturation, in profile RGB). An edit after them (a tone knob, the
  // curves, the master) starts from there instead of computing the stages
  // before it again. A compile never touches them.
  struct TKeptStage {
    T3DLut S2, S3;
    TStageKey Key;
    // The key wanted by the running Calculate; null outside Calculate and
    // during a preview.
    const TStageKey* Wanted = nullptr;
    bool Serves() const { return Wanted != nullptr && !Key.empty() && Key == *Wanted; }
  };
  TKeptStage FGrids, FToneInput;
  // The keys of the two points, following the key of S1.
  TStageKey GridsKey(const TStageKey& S1Key) const;
  TStageKey ToneInputKey(const TStageKey& GridsKey) const;
  // Notes that Lut, when it is one of the own LUTs, was written.
  void Wrote(const T3DLut* Lut);
  std::array<TStageKey, OwnLutCount> StageKeys(int32_t N, const TColorModelPreferences& Context,
                                               TPreviewStep Step) const;
};
