#pragma once
// The steps the Channels, Volume and Mask pages repeat after an edit: the
// page switch, stale stages, the distribution redraw flags, the
// recomputation and the undo step of a slider's release; the page-preset
// command; rows of a binding table over one unit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/document/Texts.h"
#include "app/pages/Page.h"

class QBoxLayout;
class QRect;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

class TController;
class TLUTProcessingUnit;
class TVantorelPreset;
class TVantorelDocument;
class TDisplacementGridBox;
class TGlyphScrollBar;
class TGlyphSwitch;
enum TSwitchKind : uint8_t;

// Which unit a page-preset command writes.
enum class TPagePresetKind { Volume, ABGrid, CLGrid, Curves2D, Mask };
// The unit whose settings a page's preset file holds.
TLUTProcessingUnit* PagePresetUnit(TVantorelPreset& preset, TPagePresetKind kind);
inline constexpr const char* PagePresetFilter = "Vantorel XML Preset (*.lux)|*.lux|*.*|*.*";
// The page-preset command with the file given: writes the unit of Kind; the
// message with the file name on failure. Whoever gave the command shows the
// note (PagePresetSavedNote) on success.
bool SavePagePreset(TVantorelDocument& doc, TPagePresetKind kind, const std::filesystem::path& fileName);
// The same after asking for a .lux file over Parent (nothing on cancel).
bool SavePagePresetToFile(TVantorelDocument& doc, QWidget* parent, TPagePresetKind kind);
// The same for Page's own command: the page tells its note on success.
bool SavePagePresetToFile(TPage& page, TVantorelDocument& doc, TPagePresetKind kind);
// "Tab preset is saved."
std::string PagePresetSavedNote();

// A uniform draw in [0, 1); the random commands take one so that tests can
// seed them.
using TUniformSource = std::function<double()>;
// An integer in 0 .. n-1 from a uniform draw; 0 when n is at most 1.
int32_t RandomBelow(const TUniformSource& uniform, int32_t n);

namespace editorpage {

// Stages from Stage on go stale (a running calculation keeps its own, and
// the next one starts by marking them), without waiting for the calculator.
void Invalidate(TVantorelDocument& doc, int32_t stage);
// Every distribution view is redrawn after the next calculation.
void RaiseDistributions(TVantorelDocument& doc);
void UpdateImage(TVantorelDocument& doc);
// A slider's release: "Change <caption> to <value>", unless the update lock
// is held.
void SliderChangeEnd(const TPageContext& context, TGlyphScrollBar* slider);
// The stage of the table's row of Control; Otherwise when no row has it.
int32_t RowStage(const TBindingTable& table, const QWidget* control, int32_t otherwise);

// The input box of typed values over Parent (null: the active window).
bool InputValue(const std::string& caption, std::string& value, QWidget* parent = nullptr);
// While a procedure is set it answers the input box instead (tests);
// returns the one set before.
using TInputValueProc = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
TInputValueProc SetInputValueProc(TInputValueProc proc);

// A control named Name for the bindings and for Qt (tests find it by name).
template <typename T>
T* Named(T* control, const char* name) {
  control->SetName(name);
  control->setObjectName(name);
  return control;
}
// A named switch or button of Kind on Parent with its caption, its Hint
// (shown while pressed and in reports) and its tooltip, each as the page
// words it (translated or not).
TGlyphSwitch* NamedSwitch(QWidget* parent, const char* name, TSwitchKind kind, const std::string& caption,
                          const std::string& hint, const std::string& tip);
// The plane, zoom, rulers and lattice size of a page's grid box.
struct TGridBoxShape {
  int32_t MinX, MaxX, MinY, MaxY;
  int32_t ZoomX, ZoomY;
  bool RulerShowDiagonal;
  bool ShowStartDotsPos;
  int32_t Dots;  // columns and rows of the fresh lattice
};
// A named grid box of Shape on Parent, its lattice made, margin 3 and the
// ruler's centre shown.
TDisplacementGridBox* ShapedGridBox(QWidget* parent, const char* name, const TGridBoxShape& shape);
// A page slider of the right-hand column: range, start and default value,
// the stage Tag it makes stale, at height Y.
TGlyphScrollBar* PageSlider(QWidget* parent, const char* name, const char* caption, int32_t min, int32_t max,
                            int32_t value, int32_t tag, int32_t y);

// ---- rows of controls ----
// The skinned controls have no size of their own to offer a layout: each
// gets its size here. Width 0 lets the control grow with its row.
QWidget* Sized(QWidget* control, int32_t width, int32_t height);
// Control with its name: beside it on the left (CaptionSize wide), or
// under it (Under; CaptionSize is then the cell's width). The cell shows
// and hides with the control; it takes the control's size rule.
QWidget* WithCaption(QWidget* control, const std::string& caption, int32_t captionSize, bool under = false);
// A column of rows on Panel, Margin pixels from its edges.
QVBoxLayout* Column(QWidget* panel, int32_t margin = 4, int32_t spacing = 2);
// A row of Controls (sized before) added to Column, left-aligned: what the
// row does not fill stays empty on its right.
QHBoxLayout* AddRow(QBoxLayout* column, std::initializer_list<QWidget*> controls, int32_t spacing = 4);

// ---- command buttons ----
// A command button's width: its caption's in its own font, with the edges.
int32_t CommandButtonWidth(const TGlyphSwitch& button);
// Buttons placed in order on the free stretches of rows (FlowOnShelves); a
// button no shelf holds is hidden rather than laid over another control.
// Returns whether every button found its place.
bool PlaceOnShelves(const std::vector<TGlyphSwitch*>& buttons, const std::vector<QRect>& shelves);

}  // namespace editorpage
