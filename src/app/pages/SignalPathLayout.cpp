#include "app/pages/SignalPathLayout.h"

namespace {

constexpr uint32_t kModelBorder = 0xC0A090;
constexpr uint32_t kBlack = 0x000000;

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
    const int32_t d = In.ExtLutPosition == epMaskedAlt ? mdAll : In.MaskDestination;
    const bool ext = In.ExtLutOn;
    Link(-1, 1, 0, 1, 0);
    if (d == mdToImageInput) {
      MaskCol = 0;
      Col = 1;
    }
    if (ext && In.ExtLutPosition == epInput) Block(T("ExtLUT"), true);
    if (d == mdAllExceptExtLUT) S = T_ = Col - 1;
    if (In.InputLog) {
      S = T_ = Col;
      Block(T("LogDec"), true);
    }
    if (ext && In.ExtLutPosition == epMaskedAlt) {
      Out.Blocks.push_back({0, 2, T("ExtLUT"), true, false, 0x90A0C0, 0x303030});
      Link(-1, 2, 0, 2, 0);
      S = 0;
      SRow = 2;
    }
    Block(T("WB"), In.WhiteBalance);
    if (ext && In.ExtLutPosition == epAfterWB) Block(T("ExtLUT"), true);
    Block(T("CM"), In.Channels);
    if (d == mdChannelMixer) TakeMask();
    if (In.OutputLog) Block(T("LogEnc"), true);
    Block(T("Volume"), In.Volume);
    if (d == mdCMVol) TakeMask();
    if (ext && In.ExtLutPosition == epMiddle) Block("ExtLUT", true, kBlack);
    Block(T("A/B"), In.AB, 0x303030, kModelBorder);
    const int32_t clCol = Col;
    Block(T("C/L"), In.CL, 0x303030, kModelBorder);
    if (d == mdCurves) {
      S = clCol;
      SRow = 1;
    }
    if (d == mdCMCL) TakeMask();
    Block(T("Curves"), In.Curves && In.AnyCurve);
    if (d == mdCMCurves || d == mdCurves) TakeMask();
    Block(T("2DCur"), In.Curves2D);
    if (d == mdAllExceptExtLUT) TakeMask();
    if (ext && In.ExtLutPosition == epOutput) Block(T("ExtLUT"), true);
    if (d == mdAll) TakeMask();
    if (ext && In.ExtLutPosition == epMask) {
      Link(-1, SRow, Col, 2, 1);
      Link(-1, 1, Col, 1, -1);
      Out.Blocks.push_back({Col, 1, T("Ext") + "\n" + T("Mask"), true, true, 0x90A0C0, 0x303030});
      Link(Col, 1, Col + 1, 1, 0);
      ++Col;
    }
    if (d == mdToImageOutput) TakeMask();
    Link(MaskCol, 1, MaskCol + 1, 1, 0);
    Block(T("Master"), In.Master);
    if (d == mdToImageInput || d == mdToImageOutput) {
      Out.Blocks.push_back({MaskCol, 1, T("Mask"), In.Mask, false, 0x90A0C0, 0x303030});
    } else {
      Link(MaskCol - 1, 1, MaskCol, 1, 0);
      Link(S, SRow, MaskCol, 2, 0);
      Link(T_, 1, MaskCol, 1, -1);
      Out.Blocks.push_back({MaskCol, 1, T("Mask"), In.Mask, true, 0x90A0C0, 0x303030});
    }
    return std::move(Out);
  }

private:
  std::string T(const std::string& s) const { return Tr ? Tr(s) : s; }
  void Link(int32_t fc, int32_t fr, int32_t tc, int32_t tr, int32_t kind) {
    Out.Links.push_back({fc, fr, tc, tr, kind});
  }
  // A block in the current column with its link on to the next one.
  void Block(const std::string& label, bool bright, uint32_t fill = 0x303030, uint32_t border = 0x90A0C0) {
    Out.Blocks.push_back({Col, 1, label, bright, false, border, fill});
    Link(Col, 1, Col + 1, 1, 0);
    ++Col;
  }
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

TSignalPathLayout LayoutFixedSignalPath(const TSignalPathInputs& In, std::string (*Translate)(const std::string&)) {
  return TBuilder(In, Translate).Run();
}
