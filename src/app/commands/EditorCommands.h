#pragma once
// The editor pattern's commands: the page selector's switches, binding the
// pages to the preset, the tool selectors and cursors, the presses and the
// marquee on the image view, the tool keys and the page commands (turn the
// page on or off, randomize it, the resets, Auto offset). They edit the
// document and the pages and controls handed to them; what other parts of
// the window must do (the picker, the chart overlay, the on-image tools,
// the page selector's own change handling) they say by their signals.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pages/GridPageState.h"
#include "base/ImageHolder.h"

class QAction;
class QWidget;
class TCommandTable;
class TController;
class TDisplacementGridBox;
class TImageWithZoom;
class TQelRadioGroup;
class TPage;
class TVantorelDocument;
class TChannelsPage;
class TVolumePage;
class TTransformPage;
class TModelCurvesPage;
class TRGBCurvesPage;
class TCurves2DPage;
class TCLGridPage;
class TToolsPanel;
class TMaskPage;
class TMasterPage;
class TLogPanel;
class TExtLutPanel;
class TSignalPathPanel;
struct TOnImageToolState;

class TEditorCommands : public QObject {
  Q_OBJECT

public:
  // The pages the commands bind and act on. The references follow the
  // window's members, as most pages are made after the commands; a null
  // page is skipped.
  struct TPages {
    TChannelsPage* const& Channels;
    TVolumePage* const& Volume;
    TModelCurvesPage* const& ModelCurves;
    TRGBCurvesPage* const& RGBCurves;
    TCurves2DPage* const& Curves2D;
    TCLGridPage* const& CLGrid;
    TMaskPage* const& Mask;
    TMasterPage* const& Master;
    TLogPanel* const& Log;
    TExtLutPanel* const& ExtLut;
    TSignalPathPanel* const& SignalPath;
  };
  // The controls made with the page selector: the selector, the A/B page,
  // the tools panel and the "Use Alpha Channel" item (any may be null).
  struct TSelectorControls {
    TQelRadioGroup* PageSelector = nullptr;
    TTransformPage* Transform = nullptr;
    TToolsPanel* ToolsPanel = nullptr;
    QAction* UseAlphaChannelItem = nullptr;
  };

  // Grid is the state the grid pages share (the active grid box, the tool
  // controls and the image handlers' state); ReferenceImage is the
  // window's reference image, which the alpha marquee edits.
  TEditorCommands(TVantorelDocument& doc, TCommandTable& commands, TOnImageToolState& toolState,
                  const TGridPageState& grid, TImage64Holder& referenceImage, const TPages& pages,
                  const TSelectorControls& selector, QObject* parent);

  // ---- the page selector and the bindings ----
  // The current selector item (the A/B page when there is no selector).
  int32_t CurrentPageItem() const;
  // Turns the inner switch of page Item, or the unit's parameter when the
  // selector is missing.
  void SetPageSwitch(int32_t item, bool on);
  bool PageSwitch(int32_t item) const;
  void BindPresetControls();
  // The pages made so far that bind preset parameters, in binding order.
  std::vector<TPage*> BindingPages() const;
  void InvalidateMaskStage();

  // ---- tools and cursors ----
  void SelectToolForPage();
  // The on-image tool selector's item Index (when the selector is made).
  void SetToolIndex(int32_t index);
  void ToolQelRadioGroupChange(TController* sender);
  void ABGridTATTypeRadioGroupChange(TController* sender);
  void WhiteBalancePickerGlyphSwitchClick(TController* sender);
  // The cursors follow the tools once the program is ready.
  void UpdateToolCursors();
  void ApplyToolCursors();
  void SetColorDropTarget(QWidget* control);

  // ---- the image view ----
  // At: the pointer in the view's control pixels, with its fraction (the
  // view finds the device pixel, and through it the photo pixel, under it);
  // Keys: the modifier keys the event carries. Each acts where and as its
  // event says, however late it is handled.
  void Image1MouseDown(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at);
  void Image1MouseMove(TImageWithZoom* sender, Qt::KeyboardModifiers keys, QPointF at);
  void Image1MouseUp(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at);
  void ImageWithZoom1Selection(TImageWithZoom* sender);
  void SelectGridDotsInMarquee(bool remove);

  // ---- keys ----
  // The tool keys Q..I (tool 0..7) and Shift+8, Shift+9.
  void ToolKey(int32_t tool, bool nextSubtool);
  void ToggleSwitchKey(int32_t digit);

  // ---- page commands ----
  void ShowExperimentalControls();
  void Turncurrenttabonoff1Click();
  void MenuRandomizeCurrentPageClick();
  // "Randomize current tab" of page Item, and the reset of its tool (the
  // page selector's Ctrl+click); a page not made yet is skipped.
  void RandomizePage(int32_t item);
  void ResetPageTool(int32_t item);
  void ResetTab1Click();
  // "Reset Mask" and the mask page's reset switch, recorded under Caption.
  void ResetMask(const std::string& caption);
  void Resetall1Click();
  void Autooffset1Click();

signals:
  // The chart overlay's controls follow the tool.
  void ChartOverlayControlsStale();
  // The Curves page's tool selectors must let go of their tools.
  void ToolSelectorsParked();
  // A press, move or release on the image view reaches the on-image tools
  // (Color 0xAARRGGBB; Screen: where the press was, on the screen).
  void ColorSourcePressed(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys, bool isTarget, int x,
                          int y, QPoint screen);
  void ColorSourceMoved(uint32_t color, Qt::KeyboardModifiers keys, bool isTarget, int x, int y);
  void ColorSourceReleased(uint32_t color, Qt::KeyboardModifiers keys);
  void PickerStale();
  // The work image's alpha changed: the processing bitmap is taken anew.
  void ProcessingBitmapStale();
  void MaskImageStale();
  // The external LUT's switch was toggled by its key.
  void ExternalLutSwitchToggled();
  // The experimental controls of the other parts must show.
  void ExperimentalControlsShown();
  void SignalPathStale();
  // The page selector's switch of Item must turn On, with its own change
  // handling.
  void PageSwitchToggled(int32_t item, bool on);
  // The A/B page's box for a colour of this lightness must become the
  // current one (with Notify it also takes the manual focus).
  void ABGridBoxForLightnessWanted(bool notify, double lightness);

private:
  // The A/B page's highlights (0) and shadows (1) box, the C/L page's two
  // and the 2D curves page's three; null before their page is made.
  TDisplacementGridBox* ABBox(int32_t which) const;
  std::array<TDisplacementGridBox*, 2> CLBoxes() const;
  std::array<TDisplacementGridBox*, 3> Boxes2D() const;

  TVantorelDocument& FDoc;
  TCommandTable& FCommands;
  TOnImageToolState& FToolState;
  TGridPageState FGrid;
  TImage64Holder& FReferenceImage;
  TPages FPages;
  QPointer<TQelRadioGroup> FPageSelector;
  QPointer<TTransformPage> FTransform;
  QPointer<TToolsPanel> FToolsPanel;
  QPointer<QAction> FUseAlphaChannelItem;
};
