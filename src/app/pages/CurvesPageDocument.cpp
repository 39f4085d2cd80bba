/*
 * Reaches a document's calculators and processing image for the curves pages, with a missing
 * calculator or image answered by null, false or no action. The stage LUT pointers point into the
 * preset calculator, so callers borrow them and must not delete them.
 */
#include "app/pages/CurvesPageDocument.h"

#include <cstring>

#include "base/Images64.h"
#include "lut/Lib3DLUT.h"

void RaiseDistributionFlag(TVantorelDocument& doc, TVantorelDistributionCalculator::TFlag flag) {
  if (doc.DistributionCalculator) doc.DistributionCalculator->Set(flag, true);
}

const T3DLut* CalculatorStageLut(const TVantorelDocument& doc, int32_t k) {
  // Stages count from 1 and the array from 0: stage 6 is StepLuts[5].
  if (!doc.PresetCalculator || k < 1 || k > 6) return nullptr;
  return &doc.PresetCalculator->StepLuts[static_cast<size_t>(k - 1)];
}

const T3DLut* ComputedStageLut(const TVantorelDocument& doc, int32_t k) {
  const T3DLut* lut = CalculatorStageLut(doc, k);
  return lut && lut->NumLevels > 1 && lut->HasPlanes() ? lut : nullptr;
}

bool ProcessingImage64(TVantorelDocument& doc, TImage64& out) {
  const TImageVBPP& p = doc.ProcessingImage();
  if (p.Is16()) {
    if (!p.Image64.Data || p.Image64.Size <= 0 || !TImage64::Alloc(out, p.Image64.Width, p.Image64.Height))
      return false;
    std::memcpy(out.Data, p.Image64.Data, static_cast<size_t>(p.Image64.Size) * sizeof(TRGBAPixel64));
    return true;
  }
  const TImage32& s = p.Image32;
  if (!s.Data || s.Size <= 0 || !TImage64::Alloc(out, s.Width, s.Height)) return false;
  for (int64_t i = 0; i < s.Size; ++i) {
    const uint32_t c = s.Data[i];
    // Times 257 repeats the byte, so 255 becomes 65535 and 128 becomes 32896.
    out.Data[i] = {static_cast<uint16_t>(((c >> 16) & 0xFFu) * 257), static_cast<uint16_t>(((c >> 8) & 0xFFu) * 257),
                   static_cast<uint16_t>((c & 0xFFu) * 257), static_cast<uint16_t>(((c >> 24) & 0xFFu) * 257)};
  }
  return true;
}
