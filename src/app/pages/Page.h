#pragma once
// The one shape of an adjustment page. A page is a widget made from a page
// context (the document, the undo history, the command sink and the
// on-image tool state) and what its builder hands in; what it must tell the
// window it says by its own signals, which the window connects. A
// page owns its controls and declares which of them stand for which preset
// parameter in a binding table; binding, unbinding and numbering the
// controls for stored presets all run from that table, so no list of
// controls is kept by hand anywhere else.

#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class TColorWheelController;
class TCommandTable;
class TControlledParameter;
class TController;
class TControllersArray;
class TDisplacementGridBox;
class TEnvelopeGraphBox;
class TMultiRangeScrollBar;
class TQelRadioGroup;
class TSectionPreset;
class TVantorelDocument;
class TVantorelPreset;
struct TOnImageToolState;

// The items of the page selector, each with an inner on/off switch that
// stands for its unit.
enum TPageItem : int {
  piChannels = 0,
  piVolume = 1,
  piTransform = 2,
  piCLGrid = 3,
  piCurves = 4,
  piCurves2D = 5,
  piMask = 6,
  PageItemCount = 7
};

// ---- binding tables ----

// One envelope of a curve box, and one item's inner switch of a selector.
struct TCurveSlot {
  TEnvelopeGraphBox* Box = nullptr;
  int32_t Envelope = 0;
};
struct TItemSwitch {
  TQelRadioGroup* Group = nullptr;
  int32_t Item = 0;
};
// Every kind of control a parameter can be bound to.
using TBoundControl = std::variant<TController*, TDisplacementGridBox*, TCurveSlot, TItemSwitch, TColorWheelController*,
                                   TMultiRangeScrollBar*>;

// The parameter of a preset a row stands for; null when its unit is absent.
using TParameterOf = TControlledParameter* (*)(TVantorelPreset&);

// Finds member Member of the unit the preset holds at Unit.
template <auto Unit, auto Member>
TControlledParameter* UnitParameter(TVantorelPreset& preset) {
  auto* unit = preset.*Unit;
  return unit ? unit->*Member : nullptr;
}
// Finds a parameter the preset holds itself.
template <auto Member>
TControlledParameter* PresetParameter(TVantorelPreset& preset) {
  return preset.*Member;
}

struct TBinding {
  TBoundControl Control;
  // The parameter's name, as reports and tests quote it.
  const char* Parameter = "";
  // The first stage a change of the control makes stale (the stage codes of
  // EditorPattern.h; StageNone when the parameter's own notification
  // reaches the effect chain).
  int32_t Stage = 0;
  TParameterOf Find = nullptr;
  // The number stored presets know the control by; 0 for none.
  int32_t ControllerNumber = 0;
  // With its unit absent the control is unbound rather than left as it was
  // (a lattice must not keep editing a freed grid).
  bool UnbindWithoutUnit = false;
};
using TBindingTable = std::vector<TBinding>;

// A row for parameter Member of the unit the preset holds at Unit.
template <auto Unit, auto Member>
TBinding UnitRow(TBoundControl control, const char* parameter, int32_t stage, int32_t controllerNumber = 0,
                 bool unbindWithoutUnit = false) {
  return {control, parameter, stage, &UnitParameter<Unit, Member>, controllerNumber, unbindWithoutUnit};
}

// Binds every row whose parameter the preset has, silently: the controls
// take the values, nothing is recomputed and no undo step is recorded.
void BindTable(const TBindingTable& table, TVantorelPreset& preset);
// Every control of the table lets go of its parameter.
void UnbindTable(const TBindingTable& table);
// A page shows a block of the effect chain, a unit of a kind the preset
// may hold another of, this way: each row that stands for a parameter of a
// unit of Unit's kind binds, silently, to Unit's parameter of the same name
// (the name the preset's own parameter has, else the row's; without a
// preset, every row by its own name); the other rows are left as they are.
// Without a unit only the rows that must not outlive theirs let go, as
// BindTable does for a missing unit.
void BindTableToUnit(const TBindingTable& table, TVantorelPreset* preset, TSectionPreset* unit);
// Each numbered control not yet in an array joins Array under its number
// (a number it already has is kept).
void RegisterTable(const TBindingTable& table, TControllersArray& array);
// The parameter a control holds now (null when none).
TControlledParameter* BoundParameter(const TBoundControl& control);
// The control's widget, or null when the row's control was never made.
QWidget* BoundWidget(const TBoundControl& control);

// ---- the page ----

struct TPageContext {
  TVantorelDocument& Doc;
  TCommandTable& Commands;
  TOnImageToolState& Tools;
};

class TPage : public QWidget {
  Q_OBJECT

public:
  TPage(const TPageContext& context, QWidget* parent);

  // The page's rows, in the order they bind.
  virtual const TBindingTable& Bindings() const = 0;
  // Binds the table to Preset; a page with more to do after binding (a
  // repaint that reads the bound values) extends this.
  virtual void Bind(TVantorelPreset& preset);
  void Unbind();

  // An edit of Row's control goes straight to the document: the parameter
  // the control holds now and the row's stage (the document marks the stage
  // stale and asks for a calculation, without waiting for one in progress).
  void RowEdited(const TBinding& row);
  // Row of Table whose control is Control (a widget of this page or of a
  // page it shares controls with); null when none.
  static const TBinding* RowOf(const TBindingTable& table, const QWidget* control);
  // Each row's value control shows its stage in its Tag, as the form's
  // controls always have.
  static void ShowStagesInTags(const TBindingTable& table);

signals:
  // The page selector's switch of Item, and the unit's Enabled parameter it
  // stands for, are to show On.
  void PageSwitchRequested(int32_t item, bool on);
  // A pop-up note over the image.
  void NotificationRequested(const std::string& text);

protected:
  TPageContext Context;
};
