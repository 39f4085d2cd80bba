/*
 * Supplies what a processing unit inherits: operations that report their own name and touch no
 * LUT, and an active state fixed at true. The two stream helpers give derived units one layout,
 * section first and LUT second, so saving and loading must keep the same order.
 */
#include "pipeline/units/LUTProcessingUnit.h"

#include <istream>
#include <ostream>

#include "base/ShowMessageUniversal.h"

// The chain runs on the calculator thread: reports go through the report
// procedure, which hands them to the GUI thread.

void TLUTProcessingUnit::Process(T3DLut*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.Process call");
}

void TLUTProcessingUnit::Process1i(T3DLut*, void*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.Process1i call");
}

void TLUTProcessingUnit::Process2i(T3DLut*, void*, void*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.Process2i call");
}

void TLUTProcessingUnit::ProcessCombine(T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.ProcessCombine call");
}

void TLUTProcessingUnit::ProcessMask(T3DLut*, T3DLut*, T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.ProcessMask call");
}

void TLUTProcessingUnit::ProcessMask1(T3DLut*, T3DLut*, T3DLut*, T3DLut*, T3DLut*, const TColorModelPreferences*) {
  ShowMessageProc("Virtual ProcessingUnit.ProcessMask1 call");
}

bool TLUTProcessingUnit::IsActive() { return true; }

// The argument is dropped, so IsActive above goes on answering true.
void TLUTProcessingUnit::SetActive(bool) {}

int32_t TLUTProcessingUnit::SaveSectionWithLut(std::ostream& Stream, T3DLut& Lut) {
  const std::streampos before = Stream.tellp();
  TSectionPreset::SaveToStream(Stream);
  Lut.SaveToStream(Stream, false);
  const std::streampos after = Stream.tellp();
  // tellp gives -1 on a failed stream; the count is then 0, as a difference from -1 would mean
  // nothing.
  return before == std::streampos(-1) || after == std::streampos(-1) ? 0 : static_cast<int32_t>(after - before);
}

bool TLUTProcessingUnit::LoadSectionWithLut(std::istream& Stream, T3DLut& Lut) {
  // A section that fails to load leaves Lut untouched.
  if (!TSectionPreset::LoadFromStream(Stream)) return false;
  bool changed = false;
  return Lut.LoadFromStream(Stream, changed);
}
