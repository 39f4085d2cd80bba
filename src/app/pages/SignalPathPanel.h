#pragma once
// The signal path under the pages: the picture of the fixed pipeline or of
// the block diagram, the mouse editing of the diagram, its pop-up menus and
// the "+" switch of the block-diagram layout. It edits the document and
// binds the pages handed to it; what the window must do besides (lay the
// pages out, change the page, let go of the grid box) it says by its signals.

#include <QFont>
#include <QObject>
#include <QRectF>

#include <cstdint>

#include "app/pages/SignalPathLayout.h"
#include "platform/TBitmap.h"

class QMenu;
class QWidget;
class TCommandTable;
class TGlyphSwitch;
class TLUTProcessingUnit;
class TVantorelDocument;
class TChannelsPage;
class TVolumePage;
class TTransformPage;
class TCLGridPage;
class TModelCurvesPage;
class TRGBCurvesPage;
class TCurves2DPage;
class TMaskPage;
class TMasterPage;
class TExtLutPanel;

// How the fixed pipeline's picture is laid into a picture Width pixels wide:
// the grid's cells widened (never narrowed) until every label fits its box
// at a legible size, as far as the width goes, and the labels' font, drawn
// from Font at 11 pixels, smaller only where a label would not fit.
struct TFixedSignalPathGeometry {
  double ScaleX = 1.0;
  QFont LabelFont;
  // A block's box in picture pixels, its border included.
  QRectF BlockBox(const TSignalPathBlock& block) const;
  // Where its label is centred.
  QRectF LabelBox(const TSignalPathBlock& block) const;
};
TFixedSignalPathGeometry FixedSignalPathGeometry(const TSignalPathLayout& layout, int width, const QFont& font);

// The fixed pipeline's picture of Layout into Bitmap, its labels in Font;
// block Highlight (an index of Layout's blocks, -1: none) is marked as the
// one under the mouse.
void DrawFixedSignalPath(TBitmap& bitmap, const TSignalPathLayout& layout, const QFont& font, int32_t highlight = -1);
// The index of the block of Layout whose box holds the picture point (X, Y)
// as DrawFixedSignalPath draws it Width pixels wide; -1 when none does.
int32_t FixedSignalPathBlockAt(const TSignalPathLayout& layout, int width, const QFont& font, double x, double y);

class TSignalPathPanel : public QObject {
  Q_OBJECT

public:
  // The pages a block's unit is shown on; a null page is skipped.
  struct TBlockPages {
    TChannelsPage* Channels = nullptr;
    TVolumePage* Volume = nullptr;
    TTransformPage* Transform = nullptr;
    TCLGridPage* CLGrid = nullptr;
    TModelCurvesPage* ModelCurves = nullptr;
    TRGBCurvesPage* RGBCurves = nullptr;
    TCurves2DPage* Curves2D = nullptr;
    TMaskPage* Mask = nullptr;
    TMasterPage* Master = nullptr;
    TExtLutPanel* ExtLut = nullptr;
  };

  // Host is where the picture's control is made (the pages' layout moves
  // it); Window parents the menus and the "+" switch and lends its font;
  // the menus' items are rows of Commands.
  TSignalPathPanel(TVantorelDocument& doc, const TBlockPages& pages, bool& blockEditingEnabled, QWidget* host,
                   QWidget* window, TCommandTable& commands);

  // What the fixed picture shows, from the preset's switches.
  TSignalPathInputs Inputs() const;
  // The block (a chain index) or link id (100 + i...) under the picture
  // point (X, Y) as the picture shows it now: the chain's own drawing in the
  // block-diagram mode, else the fixed picture, whose blocks stand for the
  // chain's units of their types. -1 when there is none.
  int32_t IdAt(int x, int y) const;
  // Draws the picture at its control's size (the control is made at the
  // first drawing).
  void Draw();

  // The mouse on the picture.
  void SignalPathImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void SignalPathImageMouseMove(int x, int y);
  void SignalPathImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  // Switches the block under the mouse on or off, recording the step.
  void SignalPathImageDblClick();
  // "Enable" and "Delete" of a block, at the mouse.
  void PopupBlockMenu(int x, int y);

  // Block Index becomes the active one and its page shows its unit.
  void BindSelectedBlockPage(int32_t index);
  // The page of a block's unit shows that unit.
  void BindBlockPage(TLUTProcessingUnit* unit);
  // The chain's own news.
  void ChainStructureChanged();
  void ChainEffectActivated();
  // The effect type of the active block; 0 outside the block-diagram mode.
  uint8_t SelectedEffectType() const;

  void BlockMenuDeleteEffectClick();
  void MenuAddEffectClick(int32_t effectType);
  void AddEffectGlyphSwitchClick();
  // The layout with room for the diagram and the "+" switch.
  void SwitchToBlockDiagramLayout();

  // The picture (24 bits a pixel), its control (null before the first
  // drawing) and the block under the mouse.
  TBitmap Bitmap;
  QWidget* PictureWidget() const { return FImage; }
  int32_t HoverId = -1;
  // The diagram may be changed by the user (the editor state's flag).
  bool& BlockEditingEnabled;
  QMenu* BlockMenu() const { return FBlockMenu; }
  // The "+" switch of the block-diagram layout and its menu of effect types.
  TGlyphSwitch* AddEffectSwitch() const { return FAddEffectSwitch; }
  QMenu* AddEffectMenu() const { return FAddEffectMenu; }

signals:
  // The block-diagram layout's heights must be taken before laying out.
  void BlockDiagramLayoutWanted();
  // The pages must be laid out anew (also when the picture's control was
  // made: the layout places it).
  void LayoutStale();
  // Page (a page item) must show; the pages' change handling follows.
  void PageSelected(int32_t page);
  // The Tools page shows only the mask's panel (Mask), or only the grand
  // master's: a block of either was chosen.
  void ToolsPanelSelected(bool mask);
  void PageChanged();
  // The external LUT's read-out must show the unit just bound.
  void ExtLutInfoStale();
  // The grid box the on-image tools act on may be gone.
  void GridBoxReleased();

private:
  // The chain draws the picture (the block-diagram mode), or the window
  // draws the fixed pipeline.
  bool ChainDrawn() const;
  TSignalPathLayout FixedLayout() const;
  // The block a release at (X, Y) ends on: the nearest one in the chain's
  // drawing, the one under the mouse in the fixed picture.
  int32_t ReleaseTarget(int x, int y, bool withInput2) const;
  // Switches Unit on or off as its page switch does; false when it has no
  // switch.
  bool SwitchUnit(TLUTProcessingUnit& unit, bool on);

  TVantorelDocument& FDoc;
  TBlockPages FPages;
  QWidget* FHost = nullptr;
  QWidget* FWindow = nullptr;
  TCommandTable& FCommands;
  QWidget* FImage = nullptr;
  QMenu* FBlockMenu = nullptr;
  TGlyphSwitch* FAddEffectSwitch = nullptr;
  QMenu* FAddEffectMenu = nullptr;
};
