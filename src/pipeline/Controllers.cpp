#include "pipeline/Controllers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <ostream>

#include "base/ShowMessageUniversal.h"
#include "pipeline/ControlledParameters.h"
#include "base/StreamBytes.h"

using namespace vantorel::detail;

namespace {

constexpr uint32_t kEmptySlotBits = 0xFFC00000u;

float EmptySlotValue() {
  float f;
  std::memcpy(&f, &kEmptySlotBits, sizeof f);
  return f;
}

bool InSlotRange(int32_t n) { return n >= 0 && n < TControllersArray::SlotCount; }

}  // namespace

// ---------------------------------------------------------------------------
// TController

TController::~TController() {
  if (ControllersArray != nullptr) {
    for (int32_t i = 0; i < TControllersArray::SlotCount; ++i) {
      try {
        if (ControllersArray->Slot(i) == this) ControllersArray->SetSlot(i, nullptr);
      } catch (const std::exception&) {
        ShowMessageProc("TController: Exception in Destroy " + std::to_string(i));
      }
    }
  }
  // The bound parameter must not keep calling a freed control.
  TController::ConnectToParameter(nullptr, false);
}

int32_t TController::ControllerOffset() const {
  return ControllersArray != nullptr ? ControllersArray->ControllerOffset : 0;
}

bool TController::GetIsolate() const { return Isolate != 0 || (Parameter != nullptr && Parameter->Isolate != 0); }

void TController::ConnectToParameter(TControlledParameter* P, bool FromParameter) {
  if (Parameter != nullptr) {
    Parameter->OnChange = nullptr;
    Parameter->Controller = nullptr;
  }
  Parameter = P;
  if (P == nullptr) return;
  // A parameter is bound to one control at a time: a control that held it
  // before lets go, so it keeps no pointer that the parameter no longer knows.
  if (P->Controller != nullptr && P->Controller != this) P->Controller->ReleaseParameter(P);
  P->OnChange = [this](TControlledParameter* sender) { ParameterChanged(sender); };
  P->Controller = this;
  auto* single = dynamic_cast<TControlledParameterSingle*>(P);
  auto* integer = dynamic_cast<TControlledParameterInteger*>(P);
  if (FromParameter) {
    if (single != nullptr)
      SetControllerValueSSilent(single->Value);
    else if (integer != nullptr)
      SetControllerValueSilent(integer->Value);
  } else {
    if (single != nullptr)
      single->SetValue(GetControllerValueS());
    else if (integer != nullptr)
      integer->SetValue(GetControllerValue());
  }
}

void TController::ReleaseParameter(TControlledParameter* P) {
  if (P != nullptr && Parameter == P)
    ConnectToParameter(nullptr, false);
  else if (P != nullptr && P->Controller == this) {
    P->Controller = nullptr;
    P->OnChange = nullptr;
  }
}

void TController::SetControllerValueSilent(int32_t) {
  ShowMessageProc("TController.SetControllerValueSilent Abstract error");
}

float TController::GetControllerValueS() { return ControllersCount < 2 ? -1.0f : GetSubValueS(0); }

void TController::SetControllerValueS(float V) {
  if (Parameter != nullptr) {
    ++ChangeLock;
    if (auto* single = dynamic_cast<TControlledParameterSingle*>(Parameter)) single->SetValue(V);
    --ChangeLock;
  }
  if (ControllersCount > 1) SetSubValueS(0, V);
}

void TController::SetControllerNumber(int32_t N) {
  if (ControllersArray != nullptr && !InSlotRange(N)) {
    ShowMessageProc("TController: controller number " + std::to_string(N) + " of " + GetName() +
                    " is outside the controllers array");
    return;
  }
  if (ControllersArray != nullptr && ControllerNumber > 0 && ControllersArray->Slot(ControllerNumber) == this)
    ControllersArray->SetSlot(ControllerNumber, nullptr);
  ControllerNumber = N;
  if (ControllersArray != nullptr) ControllersArray->SetSlot(N, this);
}

void TController::SetControllersArray(TControllersArray* A) {
  if (A == ControllersArray) return;
  if (ControllersArray != nullptr && ControllersArray->Slot(ControllerNumber) == this)
    ControllersArray->SetSlot(ControllerNumber, nullptr);
  if (ControllerNumber == 0) return;
  if (A != nullptr) {
    if (!InSlotRange(ControllerNumber)) {
      ShowMessageProc("TController: controller number " + std::to_string(ControllerNumber) + " of " + GetName() +
                      " is outside the controllers array");
      return;
    }
    TController* other = A->Slot(ControllerNumber);
    if (other != nullptr && other != this) {
      ShowMessageProc("TController: Can't register " + GetName() + " (" + ClassName() +
                      ") in ControllersArray: Controller " + std::to_string(ControllerNumber) +
                      " already registered for " + other->GetName() + " (" + other->GetText() + ")");
      return;
    }
  }
  ControllersArray = A;
  if (A != nullptr) A->SetSlot(ControllerNumber, this);
}

void TController::ParameterChanged(TControlledParameter*) {
  if (Parameter == nullptr) return;
  ++FFollowing;
  try {
    if (auto* single = dynamic_cast<TControlledParameterSingle*>(Parameter))
      SetControllerValueS(single->Value);
    else if (auto* integer = dynamic_cast<TControlledParameterInteger*>(Parameter))
      SetControllerValue(integer->Value);
  } catch (...) {
    --FFollowing;
    throw;
  }
  --FFollowing;
}

bool TController::HandleMessage(uint32_t Msg, uint64_t WParam) {
  if (Msg == MsgSetValue) {
    SetControllerValueS(static_cast<float>(static_cast<double>(WParam) / 65535.0));
    return true;
  }
  if (Msg == MsgTakeFocus) {
    TakeFocus();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TControllersArray

TControllersArray::~TControllersArray() {
  for (int32_t i = 0; i < SlotCount; ++i) {
    TController* c = FSlots[static_cast<size_t>(i)];
    if (c == nullptr) continue;
    c->SetControllersArray(nullptr);
    // An unnumbered control keeps its array through that call; it must not
    // keep pointing at a freed one.
    if (c->ControllersArray == this) c->ControllersArray = nullptr;
    FSlots[static_cast<size_t>(i)] = nullptr;
  }
}

TController* TControllersArray::Slot(int32_t N) const {
  return InSlotRange(N) ? FSlots[static_cast<size_t>(N)] : nullptr;
}

void TControllersArray::SetSlot(int32_t N, TController* C) {
  if (InSlotRange(N)) FSlots[static_cast<size_t>(N)] = C;
}

void TControllersArray::AttachControls(TControlNode& Container) {
  for (TControlNode* child : Container.ChildControls()) {
    if (child == nullptr) continue;
    if (TController* c = child->AsController()) c->SetControllersArray(this);
    AttachControls(*child);
  }
}

int32_t TControllersArray::HighestSlot() const {
  for (int32_t n = SlotCount; n >= 1; --n)
    if (FSlots[static_cast<size_t>(n - 1)] != nullptr) return n;
  return 1;
}

int32_t TControllersArray::SaveToStream(std::ostream& Stream) const {
  const int32_t n = HighestSlot();
  WriteInt32LE(Stream, CtrVMagic);
  WriteInt32LE(Stream, 4 * n + 4);
  WriteInt32LE(Stream, n);
  for (int32_t i = 0; i < n; ++i) {
    float v = EmptySlotValue();
    if (TController* c = FSlots[static_cast<size_t>(i)]) {
      v = c->ControllersCount == 1 ? c->GetControllerValueS() : c->GetSubValueS(0);
    } else {
      for (int32_t j = i - 1; j >= 1; --j) {
        TController* owner = FSlots[static_cast<size_t>(j)];
        if (owner == nullptr) continue;
        if (i < j + owner->ControllersCount) v = owner->GetSubValueS(i - j);
        break;
      }
    }
    WriteFloat32LE(Stream, v);
  }
  return 12 + 4 * n;
}

bool TControllersArray::LoadFromStream(std::istream& Stream) {
  static const std::string kCorrupt = "Error loading controller values from stream - Preset is probably corrupt!";
  const std::streampos start = Stream.tellg();
  char head[4];
  int32_t size = 0;
  std::string body;
  // The whole block is read first: a block cut short moves no control.
  if (!ReadExact(Stream, head, 4) || GetInt32LE(head) != CtrVMagic || !ReadInt32LE(Stream, size) || size < 4 ||
      !ReadBlock(Stream, body, size)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc(kCorrupt);
    return false;
  }
  const int32_t n = GetInt32LE(body.data());
  // Only the values the block holds, and only as many as there are slots;
  // the stream already stands after the block whatever N claims.
  const int32_t available = (size - 4) / 4;
  const int32_t count = std::min({std::max(n, 0), available, SlotCount});
  for (int32_t i = 0; i < count; ++i) {
    const float v = GetFloat32LE(body.data() + 4 + 4 * static_cast<size_t>(i));
    if (std::isnan(v)) continue;
    if (TController* c = FSlots[static_cast<size_t>(i)]) {
      if (!c->GetIsolate()) c->SetControllerValueS(v);
      continue;
    }
    for (int32_t j = i - 1; j >= 1; --j) {
      TController* owner = FSlots[static_cast<size_t>(j)];
      if (owner == nullptr) continue;
      if (i < j + owner->ControllersCount) owner->SetSubValueS(i - j, v);
      break;
    }
  }
  return true;
}

void TControllersArray::SetValueSByNumber(int32_t N, float V) {
  if (TController* c = Slot(N)) c->SetControllerValueS(V);
}

std::string TControllersArray::ListControllers() const {
  std::string out;
  for (int32_t i = 0; i < SlotCount; ++i) {
    TController* c = FSlots[static_cast<size_t>(i)];
    if (c == nullptr) continue;
    out += std::to_string(i);
    if (c->ControllersCount > 1) out += ".." + std::to_string(i + c->ControllersCount - 1);
    out += ":" + c->GetName() + "(" + c->GetText() + ")\t";
    if (i % 5 == 4) out += "\n\r";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Containers

void SetControllersIsolate(TControlNode& Container, bool Value) {
  for (TControlNode* child : Container.ChildControls()) {
    if (child == nullptr) continue;
    if (TController* c = child->AsController()) c->Isolate = Value ? 1 : 0;
    if (child->IsCurveEditor()) child->SetCurveEditorIsolate(Value);
    SetControllersIsolate(*child, Value);
  }
}

void ClearControllersIsolate(const TControllersArray& Array) {
  for (int32_t n = 0; n < TControllersArray::SlotCount; ++n)
    if (TController* c = Array.Slot(n)) c->Isolate = 0;
}
