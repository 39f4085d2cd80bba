#include "pipeline/units/LUTProcessingUnit.h"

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

void TLUTProcessingUnit::SetActive(bool) {}
