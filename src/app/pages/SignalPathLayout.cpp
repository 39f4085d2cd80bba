/*
 * Lays out the fixed pipeline as a row of blocks and links, left to right, from the settings
 * alone. Run goes through the stages in picture order: a running column counter places each one,
 * and Block also adds the link on to the next cell. The mask only reserves its column on the way,
 * at the place its destination picks; its own block and side links are added after Master. The
 * panel draws the result and uses the effect types to match a block with one of the chain.
 */
#include "app/pages/SignalPathLayout.h"

namespace {

// Colours are 0x00BBGGRR, so this one is drawn with red 0x90, green 0xA0 and blue 0xC0: the usual
// block border with red and blue exchanged.
constexpr uint32_t kModelBorder = 0xC0A090;
constexpr uint32_t kBlack = 0x000000;

// The effect types of the units the blocks stand for.
enum TBlockType : uint8_t {
  // These numbers must equal the chain's effect types, because the panel compares the two for
  // clicks and for the hover mark.
  btBasic = 1,
  btLogDecoder = 2,
  btLogEncoder = 3,
  btChannelMixer = 5,
  btVolume = 6,
  btABGrid = 7,
  btCLGrid = 8,
  btRGBCurves = 13,
  bt2DCurves = 14,
  btMaster = 15,
  btExternalLUT = 16,
  btMask = 17
};

enum TExtPos { epInput = 0, epAfterWB = 1, epMiddle = 2, epOutput = 3, epMask = 4, epMaskedAlt = 5 };
enum TMaskDest {
  mdAll = 0,
  mdChannelMixer,
  mdCMVol,
  mdCMCL,
  mdCMCurves,
  mdCurves,
  mdAllExceptExtLUT,
  mdToImageInput,
  mdToImageOutput
};

class TBuilder {
public:
  TBuilder(const TSignalPathInputs& in, std::string (*tr)(const std::string&)) : In(in), Tr(tr) {}

  TSignalPathLayout Run() {
    // The masked alternative position puts the mask after the 2D curves whatever its destination
    // says, even while the external LUT is off.
    const int32_t d = In.ExtLutPosition == epMaskedAlt ? mdAll : In.MaskDestination;
    const bool ext = In.ExtLutOn;
    Link(-1, 1, 0, 1, 0);
    if (d == mdToImageInput) {
      MaskCol = 0;
      Col = 1;
    }
    if (ext && In.ExtLutPosition == epInput) Block(T("ExtLUT"), btExternalLUT, true);
    // S and T_ are the columns where the mask's two side links start. With an ExtLUT block at
    // Input, Col is 1 and both start at column 0; without it they start at -1, the left edge. A
    // log decoder then moves them to its own column.
    if (d == mdAllExceptExtLUT) S = T_ = Col - 1;
    if (In.InputLog) {
      S = T_ = Col;
      Block(T("LogDec"), btLogDecoder, true);
    }
    if (ext && In.ExtLutPosition == epMaskedAlt) {
      Out.Blocks.push_back({0, 2, T("ExtLUT"), true, false, 0x90A0C0, 0x303030, btExternalLUT});
      Link(-1, 2, 0, 2, 0);
      S = 0;
      SRow = 2;
    }
    Block(T("WB"), btBasic, In.WhiteBalance);
    if (ext && In.ExtLutPosition == epAfterWB) Block(T("ExtLUT"), btExternalLUT, true);
    Block(T("CM"), btChannelMixer, In.Channels);
    if (d == mdChannelMixer) TakeMask();
    if (In.OutputLog) Block(T("LogEnc"), btLogEncoder, true);
    Block(T("Volume"), btVolume, In.Volume);
    if (d == mdCMVol) TakeMask();
    if (ext && In.ExtLutPosition == epMiddle) Block("ExtLUT", btExternalLUT, true, kBlack);
    Block(T("A/B"), btABGrid, In.AB, 0x303030, kModelBorder);
    const int32_t clCol = Col;
    Block(T("C/L"), btCLGrid, In.CL, 0x303030, kModelBorder);
    // Only the lower side link moves to the C/L block; T_ keeps its earlier start.
    if (d == mdCurves) {
      S = clCol;
      SRow = 1;
    }
    if (d == mdCMCL) TakeMask();
    Block(T("Curves"), btRGBCurves, In.Curves && In.AnyCurve);
    if (d == mdCMCurves || d == mdCurves) TakeMask();
    Block(T("2DCur"), bt2DCurves, In.Curves2D);
    if (d == mdAllExceptExtLUT) TakeMask();
    if (ext && In.ExtLutPosition == epOutput) Block(T("ExtLUT"), btExternalLUT, true);
    if (d == mdAll) TakeMask();
    if (ext && In.ExtLutPosition == epMask) {
      Link(-1, SRow, Col, 2, 1);
      Link(-1, 1, Col, 1, -1);
      Out.Blocks.push_back({Col, 1, T("Ext") + "\n" + T("Mask"), true, true, 0x90A0C0, 0x303030, btExternalLUT});
      Link(Col, 1, Col + 1, 1, 0);
      ++Col;
    }
    if (d == mdToImageOutput) TakeMask();
    Link(MaskCol, 1, MaskCol + 1, 1, 0);
    Block(T("Master"), btMaster, In.Master);
    if (d == mdToImageInput || d == mdToImageOutput) {
      Out.Blocks.push_back({MaskCol, 1, T("Mask"), In.Mask, false, 0x90A0C0, 0x303030, btMask});
    } else {
      Link(MaskCol - 1, 1, MaskCol, 1, 0);
      Link(S, SRow, MaskCol, 2, 0);
      Link(T_, 1, MaskCol, 1, -1);
      Out.Blocks.push_back({MaskCol, 1, T("Mask"), In.Mask, true, 0x90A0C0, 0x303030, btMask});
    }
    // Out is a member, so it is copied unless moved explicitly. It is left empty, which is why a
    // builder serves one Run only.
    return std::move(Out);
  }

private:
  std::string T(const std::string& s) const { return Tr ? Tr(s) : s; }
  void Link(int32_t fc, int32_t fr, int32_t tc, int32_t tr, int32_t kind) {
    Out.Links.push_back({fc, fr, tc, tr, kind});
  }
  // A block in the current column with its link on to the next one.
  void Block(const std::string& label, uint8_t type, bool bright, uint32_t fill = 0x303030,
             uint32_t border = 0x90A0C0) {
    Out.Blocks.push_back({Col, 1, label, bright, false, border, fill, type});
    Link(Col, 1, Col + 1, 1, 0);
    ++Col;
  }
  // With the default inputs seven blocks fill columns 0 to 6, the mask takes 7 and Master follows
  // in 8.
  void TakeMask() { MaskCol = Col++; }

  const TSignalPathInputs& In;
  std::string (*Tr)(const std::string&);
  TSignalPathLayout Out;
  int32_t Col = 0;
  int32_t S = -1, SRow = 1, T_ = -1;
  int32_t MaskCol = -1;
};

}  // namespace

const TSignalPathBlock* TSignalPathLayout::Find(const std::string& Label) const {
  for (const TSignalPathBlock& b : Blocks)
    if (b.Label == Label) return &b;
  return nullptr;
}

int32_t TSignalPathLayout::IndexOfType(uint8_t Type) const {
  for (size_t i = 0; i < Blocks.size(); ++i)
    if (Blocks[i].EffectType == Type) return static_cast<int32_t>(i);
  return -1;
}

TSignalPathLayout LayoutFixedSignalPath(const TSignalPathInputs& In, std::string (*Translate)(const std::string&)) {
  return TBuilder(In, Translate).Run();
}
