/*
 * Connects the rows of binding tables to the parameters of a preset or of a single unit, and finds
 * the parameter or widget behind a row. A row's control is a variant, and each question asked of
 * it is a std::visit with one branch per kind of control. The three binding functions differ in
 * how they choose the parameter and which rows they leave alone, but all of them end in
 * BindControl. TPage applies them to the table from its Bindings() and passes edits on to the
 * document.
 */
#include "app/pages/Page.h"

#include <type_traits>
#include <typeinfo>

#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPattern.h"
#include "controls/ColorWheelController.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/MultiRangeScrollBar.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Controllers.h"

namespace {

// Merges several lambdas into one callable, so that std::visit picks the branch by the type held.
// A control kind that no branch accepts does not compile, which points out the visits to extend
// when a kind is added.
template <typename... F>
struct TOverloaded : F... {
  using F::operator()...;
};
// Lets the lambda types, which have no names to write out, be deduced from the initialiser.
template <typename... F>
TOverloaded(F...) -> TOverloaded<F...>;

// Gives null for a row without a group, so callers test the result before using it.
TGlyphSwitch* ItemSwitchControl(const TItemSwitch& s) { return s.Group ? s.Group->GetSwitchControl(s.Item) : nullptr; }

// Binds Control to Parameter (null unbinds). A parameter of another kind
// than the control edits is refused, so a wrong row cannot bind a lattice
// to a number.
void BindControl(const TBoundControl& control, TControlledParameter* parameter) {
  std::visit(TOverloaded{
                 [&](TController* c) {
                   // No cast here: a plain controller is handed a parameter of whatever kind the
                   // row found.
                   if (c) c->ConnectToParameter(parameter, true);
                 },
                 [&](TDisplacementGridBox* box) {
                   // The cast gives null for a parameter of another kind, so a mismatch has the
                   // effect of unbinding, and the box does not keep its previous parameter.
                   if (box) box->ConnectGridParameter(dynamic_cast<TControlledParameterGrid*>(parameter));
                 },
                 [&](const TCurveSlot& slot) {
                   // One box can serve several rows, each linking its own envelope.
                   if (slot.Box)
                     slot.Box->LinkParameterCurve(slot.Envelope, dynamic_cast<TControlledParameterCurve*>(parameter));
                 },
                 [&](const TItemSwitch& s) {
                   if (TGlyphSwitch* inner = ItemSwitchControl(s)) inner->ConnectToParameter(parameter, true);
                 },
                 [&](TColorWheelController* wheel) {
                   if (wheel) wheel->SetParameter(dynamic_cast<TControlledParameterColorWheel*>(parameter));
                 },
                 [&](TMultiRangeScrollBar* bar) {
                   if (bar) bar->SetParameter(dynamic_cast<TControlledParameterIntegerArray*>(parameter));
                 },
             },
             control);
}

// Only plain controllers, colour wheels and multi-range bars can carry a number; the other kinds
// give null and RegisterTable skips them. The return types are spelled out because std::visit
// needs the same one from each branch.
TController* NumberedController(const TBoundControl& control) {
  return std::visit(TOverloaded{
                        [](TController* c) -> TController* { return c; },
                        [](TDisplacementGridBox*) -> TController* { return nullptr; },
                        [](const TCurveSlot&) -> TController* { return nullptr; },
                        [](const TItemSwitch&) -> TController* { return nullptr; },
                        [](TColorWheelController* w) -> TController* { return w; },
                        [](TMultiRangeScrollBar* b) -> TController* { return b; },
                    },
                    control);
}

}  // namespace

void BindTable(const TBindingTable& table, TVantorelPreset& preset) {
  for (const TBinding& row : table) {
    TControlledParameter* parameter = row.Find ? row.Find(preset) : nullptr;
    // A row whose parameter is not found keeps its present binding unless it is flagged
    // UnbindWithoutUnit.
    if (parameter || row.UnbindWithoutUnit) BindControl(row.Control, parameter);
  }
}

// Clears each row whatever its UnbindWithoutUnit flag says.
void UnbindTable(const TBindingTable& table) {
  for (const TBinding& row : table) BindControl(row.Control, nullptr);
}

// Binds the rows to the given unit instead of the preset's own one. The preset's parameter only
// identifies the row, by its owner's type and its name hash; what gets bound is the parameter with
// the same hash in the unit.
void BindTableToUnit(const TBindingTable& table, TVantorelPreset* preset, TSectionPreset* unit) {
  for (const TBinding& row : table) {
    TControlledParameter* own = preset && row.Find ? row.Find(*preset) : nullptr;
    if (!unit) {
      // With no unit to show, only flagged rows are cleared and the others keep what they had.
      if (row.UnbindWithoutUnit) BindControl(row.Control, nullptr);
      continue;
    }
    // A row of another unit, or of the preset itself, stays as it is.
    if (own && (!own->Owner || typeid(*own->Owner) != typeid(*unit))) continue;
    // Without a parameter from the preset the row's written name is hashed instead. The owner test
    // above cannot apply then, so the name alone decides.
    const int32_t i = unit->FindParameterByNameHash(own ? own->NameHash : ParameterNameHash(row.Parameter));
    // A negative index means the unit has no such parameter, and the row's binding is left alone.
    if (i >= 0) BindControl(row.Control, unit->Items(i));
  }
}

void RegisterTable(const TBindingTable& table, TControllersArray& array) {
  for (const TBinding& row : table) {
    // Zero stands for a row without a controller number.
    if (row.ControllerNumber == 0) continue;
    TController* control = NumberedController(row.Control);
    // A control that already belongs to an array is passed over, so calling this again does not
    // move it.
    if (!control || control->ControllersArray) continue;
    // A number the control already has wins over the row's. It is settled before the control joins
    // the array.
    if (control->ControllerNumber == 0) control->SetControllerNumber(row.ControllerNumber);
    control->SetControllersArray(&array);
  }
}

// Reads the parameter from the control itself, not from the preset, so after BindTableToUnit it
// gives the unit's parameter. A missing control gives null.
TControlledParameter* BoundParameter(const TBoundControl& control) {
  return std::visit(
      TOverloaded{
          [](TController* c) -> TControlledParameter* { return c ? c->Parameter : nullptr; },
          [](TDisplacementGridBox* box) -> TControlledParameter* { return box ? box->GridParameter() : nullptr; },
          [](const TCurveSlot& slot) -> TControlledParameter* {
            return slot.Box ? slot.Box->LinkedParameter(slot.Envelope) : nullptr;
          },
          [](const TItemSwitch& s) -> TControlledParameter* {
            TGlyphSwitch* inner = ItemSwitchControl(s);
            return inner ? inner->Parameter : nullptr;
          },
          [](TColorWheelController* w) -> TControlledParameter* { return w ? w->WheelParameter() : nullptr; },
          [](TMultiRangeScrollBar* b) -> TControlledParameter* { return b ? b->BoundParameter() : nullptr; },
      },
      control);
}

// A TController is reached as a widget through a dynamic_cast, which gives null for a null pointer
// or a controller that is no widget. Curve slots that share a box all give that same box.
QWidget* BoundWidget(const TBoundControl& control) {
  return std::visit(TOverloaded{
                        [](TController* c) -> QWidget* { return dynamic_cast<QWidget*>(c); },
                        [](TDisplacementGridBox* box) -> QWidget* { return box; },
                        [](const TCurveSlot& slot) -> QWidget* { return slot.Box; },
                        [](const TItemSwitch& s) -> QWidget* { return ItemSwitchControl(s); },
                        [](TColorWheelController* w) -> QWidget* { return w; },
                        [](TMultiRangeScrollBar* b) -> QWidget* { return b; },
                    },
                    control);
}

TPage::TPage(const TPageContext& context, QWidget* parent) : QWidget(parent), Context(context) {}

void TPage::Bind(TVantorelPreset& preset) { BindTable(Bindings(), preset); }

void TPage::Unbind() { UnbindTable(Bindings()); }

// The parameter is looked up at the moment of the edit, so the document hears of the one bound
// now.
void TPage::RowEdited(const TBinding& row) { Context.Doc.ParameterEdited(BoundParameter(row.Control), row.Stage); }

// Returns a pointer into the table, valid only as long as the table is. When rows share a widget
// the first one wins. A null control matches nothing, even though a row without a widget also
// yields null.
const TBinding* TPage::RowOf(const TBindingTable& table, const QWidget* control) {
  for (const TBinding& row : table)
    if (control && BoundWidget(row.Control) == control) return &row;
  return nullptr;
}

// Rows without a stage, and widgets that are not a TControlWidget, keep their Tag. When several
// rows share a widget, the last one with a stage sets it.
void TPage::ShowStagesInTags(const TBindingTable& table) {
  for (const TBinding& row : table)
    if (row.Stage != StageNone)
      if (auto* w = dynamic_cast<TControlWidget*>(BoundWidget(row.Control))) w->Tag = row.Stage;
}
