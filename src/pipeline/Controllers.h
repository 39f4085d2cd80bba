#pragma once
// TController: what every value control of the program is to the adjustment
// pipeline: a numbered slot in one TControllersArray, a normalised 0..1 value
// beside its integer value, and a two-way binding to one parameter (a change
// of the control writes the parameter, a change of the parameter moves the
// control). TControllersArray keeps up to 1500 controls by number and saves
// or loads all their values at once as one "CtrV" block.
//
// TController is a plain interface: the Qt controls derive from their Qt base
// and from it. Containers of controls are seen through TControlNode.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class TControlledParameter;
class TController;
class TControllersArray;

using TControllerNotifyEvent = std::function<void(TController* Sender)>;
using TControllerChangeEvent = std::function<void(TController* Sender, int32_t Number, float Value)>;

// A window control as the controllers array sees it: it may be a value
// control, a curve editor, and may hold other controls.
class TControlNode {
public:
  virtual ~TControlNode() = default;
  virtual TController* AsController() { return nullptr; }
  // Curve editors: their published Isolate property.
  virtual bool IsCurveEditor() const { return false; }
  virtual void SetCurveEditorIsolate(bool) {}
  // The direct children that are window controls, in creation order.
  virtual std::vector<TControlNode*> ChildControls() const { return {}; }
};

class TController : public TControlNode {
public:
  // Messages every controller handles.
  static constexpr uint32_t MsgSetValue = 1025;  // WParam / 65535 becomes the normalised value
  static constexpr uint32_t MsgTakeFocus = 1026;

  TController() = default;
  // Leaves its array and unbinds its parameter, so neither keeps a pointer to it.
  ~TController() override;
  TController(const TController&) = delete;
  TController& operator=(const TController&) = delete;

  TControllerNotifyEvent OnSilentChange;
  TControllerChangeEvent OnControllerChange;
  int32_t ControllerNumber = 0;                   // 0: unnumbered, never registered
  int32_t ControllersCount = 1;                   // consecutive slots this control's values occupy
  TControllersArray* ControllersArray = nullptr;  // not owned
  int32_t DefaultValue = 0;
  int32_t DefaultValue2 = 0;
  uint8_t Isolate = 0;
  int32_t ChangeLock = 0;
  TControlledParameter* Parameter = nullptr;  // not owned
  std::string Name;                           // the control's name and text as reports quote them
  std::string Text;

  TController* AsController() override { return this; }
  virtual std::string ClassName() const { return "TController"; }
  virtual std::string GetName() const { return Name; }
  virtual std::string GetText() const { return Text; }
  // The array's ControllerOffset; 0 without an array.
  int32_t ControllerOffset() const;
  bool GetIsolate() const;

  // Binding to a float or integer parameter. FromParameter: the control takes
  // the parameter's value silently; otherwise the parameter takes the control's.
  virtual void ConnectToParameter(TControlledParameter* P, bool FromParameter);
  // Called by a parameter being freed while this control holds it. The base
  // unbinds through ConnectToParameter(nullptr); kinds that bind other
  // parameter kinds (multi-range bar, colour wheel, grid box) override it.
  virtual void ReleaseParameter(TControlledParameter* P);
  virtual void SetDefaultValue(int32_t V) { DefaultValue = V; }
  virtual void SetDefaultValue2(int32_t V) { DefaultValue2 = V; }
  virtual int32_t GetControllerValue() { return -1; }
  virtual void SetControllerValue(int32_t) {}
  virtual void SetControllerValueSilent(int32_t V);
  virtual float GetControllerValueS();
  virtual void SetControllerValueS(float V);
  virtual void SetControllerValueSSilent(float) {}
  virtual int32_t GetControllerNumber() { return ControllerNumber; }
  virtual void SetControllerNumber(int32_t N);
  virtual void SetControllersArray(TControllersArray* A);
  virtual float GetSubValueS(int32_t) { return 0.0f; }
  virtual void SetSubValueS(int32_t, float) {}
  // The control takes the keyboard focus (message 1026).
  virtual void TakeFocus() {}

  // The handler installed as the bound parameter's OnChange.
  void ParameterChanged(TControlledParameter* Sender);
  // True while the control follows its parameter: the change was made by
  // the program, not by the user at the control.
  bool FollowingParameter() const { return FFollowing > 0; }
  // Handles messages 1025 and 1026; false for any other.
  bool HandleMessage(uint32_t Msg, uint64_t WParam);

private:
  int32_t FFollowing = 0;
};

class TControllersArray {
public:
  static constexpr int32_t SlotCount = 1500;
  static constexpr int32_t CtrVMagic = 0x56727443;  // "CtrV"

  TControllersArray() = default;
  // Every registered control leaves the array.
  ~TControllersArray();
  TControllersArray(const TControllersArray&) = delete;
  TControllersArray& operator=(const TControllersArray&) = delete;

  // Shown by every registered control as its own ControllerOffset.
  int32_t ControllerOffset = 0;

  TController* Slot(int32_t N) const;
  void SetSlot(int32_t N, TController* C);

  // Every controller among the container's children, to any depth, registers here.
  void AttachControls(TControlNode& Container);
  // Writes one "CtrV" block; returns the number of bytes written.
  int32_t SaveToStream(std::ostream& Stream) const;
  // Reads one "CtrV" block; false (stream unmoved) when it is not one or is cut short.
  bool LoadFromStream(std::istream& Stream);
  int32_t HighestSlot() const;
  void SetValueSByNumber(int32_t N, float V);
  std::string ListControllers() const;

private:
  std::array<TController*, SlotCount> FSlots{};
};

// Isolates (or frees) every controller and curve editor of a page, to any depth.
void SetControllersIsolate(TControlNode& Container, bool Value);
// Frees every controller the array holds: all the window's numbered controls.
void ClearControllersIsolate(const TControllersArray& Array);
