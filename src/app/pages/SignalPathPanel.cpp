// The signal path under the pages: the picture of the fixed pipeline or of
// the block diagram, and the mouse editing of the diagram.

#include "app/pages/SignalPathPanel.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/commands/CommandTable.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/Page.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectChainDiagram.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformMessages.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

constexpr int kDefaultWidth = 785;
constexpr int kDefaultHeight = 88;

// Effect types with an editor page.
bool HasPage(int32_t type) {
  // Types 1, 2 and 3, which the fixed picture uses for the white balance and the two log blocks,
  // are absent: a click on them leaves the current page and the active block alone.
  switch (type) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
      return true;
    default:
      return false;
  }
}

// The layout takes a plain function pointer, and this function has the signature it asks for.
std::string TrStatic(const std::string& s) { return Tr(s); }

// The control that shows the picture and hands the mouse to the panel.
class TSignalPathImageWidget : public QWidget {
public:
  TSignalPathImageWidget(TSignalPathPanel& panel, QWidget* parent) : QWidget(parent), FPanel(panel) {
    // Without tracking, Qt reports moves only while a button is held, and the hover mark would not
    // follow the mouse.
    setMouseTracking(true);
    resize(kDefaultWidth, kDefaultHeight);
  }

protected:
  // Painting only copies the finished bitmap, so a change shows after Draw or the drag preview has
  // filled the bitmap and called update.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!FPanel.Bitmap.Image().isNull()) p.drawImage(0, 0, FPanel.Bitmap.Image());
  }
  void mousePressEvent(QMouseEvent* e) override {
    FPanel.SignalPathImageMouseDown(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    FPanel.SignalPathImageMouseMove(int(e->position().x()), int(e->position().y()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    FPanel.SignalPathImageMouseUp(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  }
  // Qt sends the second press of a double click here instead of to mousePressEvent. The block
  // switched is therefore the one under HoverId, and the release that follows still meets the
  // PressedId of the first press.
  void mouseDoubleClickEvent(QMouseEvent*) override { FPanel.SignalPathImageDblClick(); }

private:
  TSignalPathPanel& FPanel;
};

// The low byte is red, as in the 0x00BBGGRR colours of the layout.
QColor Gdi(uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

}  // namespace

namespace {

// The grid's own measures (the diagram primitives draw blocks 36 x 28 on
// cells 45 wide; a two-row block is 58 high).
constexpr double kBlockHalfWidth = 18;
constexpr int kLargestLabelPixels = 11;
constexpr int kSmallestLabelPixels = 9;
// A label may reach the inside of its box's border.
constexpr double kLabelInset = 1;

// A label may hold several lines, such as "Ext" over "Mask", so the widest line counts. Rounding
// up keeps a fraction of a pixel from being cut.
int LabelAdvance(const QFontMetricsF& metrics, const std::string& label) {
  double widest = 0;
  for (const QString& line : QString::fromStdString(label).split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return int(std::ceil(widest));
}

}  // namespace

// Only x is scaled, just as the painter is when the blocks are drawn. A tall block keeps its top
// 14 above the cell's centre and grows downwards, to 44 below it.
QRectF TFixedSignalPathGeometry::BlockBox(const TSignalPathBlock& block) const {
  const double cx = diagram::CellX(block.Col), cy = diagram::CellY(block.Col, block.Row);
  const double left = (cx - kBlockHalfWidth) * ScaleX, right = (cx + kBlockHalfWidth) * ScaleX;
  return QRectF(left, cy - 14, right - left, block.Tall ? 58 : 28);
}

QRectF TFixedSignalPathGeometry::LabelBox(const TSignalPathBlock& block) const {
  const QRectF box = BlockBox(block);
  // A two-row block's lines stand in its upper cell and a half.
  const double height = block.Tall ? 44 : box.height();
  return QRectF(box.left() + kLabelInset, box.top(), box.width() - 2 * kLabelInset, height);
}

// Widens the grid until the longest label fits, as far as the picture's width allows, and shrinks
// the font only if that is not enough. Drawing and hit testing both call it and must pass the same
// width and font, or clicks would miss the drawn boxes.
TFixedSignalPathGeometry FixedSignalPathGeometry(const TSignalPathLayout& layout, int width, const QFont& font) {
  TFixedSignalPathGeometry g;
  g.LabelFont = font;
  g.LabelFont.setPixelSize(kLargestLabelPixels);
  int lastCol = 0, widest = 0;
  for (const TSignalPathBlock& b : layout.Blocks) {
    lastCol = std::max(lastCol, b.Col);
    widest = std::max(widest, LabelAdvance(QFontMetricsF(g.LabelFont), b.Label));
  }
  // The last block's outgoing arrow ends 26 pixels right of its centre.
  const double natural = diagram::CellX(lastCol) + 28;
  // A pixel to spare: the box is measured in whole pixels.
  const double wanted = (widest + 2 * kLabelInset + 1) / (2 * kBlockHalfWidth);
  // A widest label of 45 pixels wants (45 + 2 + 1) / 36 = 1.33, which gives a box 48 wide with 46
  // of room. The grid is never narrowed below its natural size, even when the picture is too small
  // for it.
  g.ScaleX = std::max(1.0, std::min(wanted, (width - 2) / natural));
  const double room = 2 * kBlockHalfWidth * g.ScaleX - 2 * kLabelInset;
  // Sizes 11, 10 and 9 are tried in turn and the first that fits all labels is kept. If none does,
  // the font stays at 9 and DrawFixedSignalPath squeezes the labels that are too long.
  for (int pixels = kLargestLabelPixels; pixels >= kSmallestLabelPixels; --pixels) {
    g.LabelFont.setPixelSize(pixels);
    int need = 0;
    for (const TSignalPathBlock& b : layout.Blocks)
      need = std::max(need, LabelAdvance(QFontMetricsF(g.LabelFont), b.Label));
    if (need <= room) break;
  }
  return g;
}

// Returns an index into layout.Blocks, not a chain index, and -1 for the gaps between the boxes;
// IdAt turns it into a chain index.
int32_t FixedSignalPathBlockAt(const TSignalPathLayout& layout, int width, const QFont& font, double x, double y) {
  const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, width, font);
  for (size_t i = 0; i < layout.Blocks.size(); ++i) {
    // Its border's pixels belong to it too.
    const QRectF box = g.BlockBox(layout.Blocks[i]).adjusted(0, 0, 1, 1);
    if (box.contains(x, y)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Highlight is an index into layout.Blocks; -1 matches no block, so nothing is marked. The links
// are drawn first so that the blocks lie over their ends.
void DrawFixedSignalPath(TBitmap& bitmap, const TSignalPathLayout& layout, const QFont& font, int32_t highlight) {
  TBitmapCanvas surface(bitmap);
  if (!surface.Valid()) return;
  QPainter& c = surface.Painter();
  c.setRenderHint(QPainter::Antialiasing, false);
  const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, bitmap.Width(), font);
  c.setPen(Gdi(0x505050));
  c.setBrush(Gdi(0x303030));
  c.drawRect(0, 0, bitmap.Width() - 1, bitmap.Height() - 1);
  // The grid widened for the labels; the labels themselves at their own
  // size, unstretched.
  c.save();
  // Boxes and links are stretched by the painter and get empty labels here, since text drawn under
  // this scale would be stretched too.
  c.scale(g.ScaleX, 1.0);
  for (const TSignalPathLink& l : layout.Links)
    DrawDiagramLink(c, l.FromCol, l.FromRow, l.ToCol, l.ToRow, l.Kind, diagram::LinkColor);
  for (size_t i = 0; i < layout.Blocks.size(); ++i) {
    const TSignalPathBlock& b = layout.Blocks[i];
    const uint32_t border = static_cast<int32_t>(i) == highlight ? diagram::Highlighted : b.Border;
    if (b.Tall)
      DrawDiagramBlockWrapped(c, b.Col, b.Row, std::string(), border, 0, b.Fill);
    else
      DrawDiagramBlock(c, b.Col, b.Row, std::string(), border, 0, b.Fill);
  }
  // LabelBox already contains ScaleX, so the painter's scale must be gone before the labels are
  // placed.
  c.restore();
  c.setFont(g.LabelFont);
  c.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetricsF metrics(g.LabelFont);
  for (const TSignalPathBlock& b : layout.Blocks) {
    c.setPen(Gdi(b.Bright ? diagram::ActiveLabel : diagram::InactiveLabel));
    const QRectF box = g.LabelBox(b);
    const QString text = QString::fromStdString(b.Label);
    const int advance = LabelAdvance(metrics, b.Label);
    if (advance <= box.width()) {
      c.drawText(box, Qt::AlignCenter, text);
      continue;
    }
    // A picture too narrow for even the smallest legible size: the label is
    // drawn narrower rather than cut.
    c.save();
    c.translate(box.left(), box.top());
    // A label 40 pixels wide in a box with 34 of room is drawn at 0.85 of its width. The text
    // rectangle keeps the full 40, which the scale brings back to exactly the box.
    c.scale(box.width() / advance, 1.0);
    c.drawText(QRectF(0, 0, advance, box.height()), Qt::AlignCenter, text);
    c.restore();
  }
}

TSignalPathPanel::TSignalPathPanel(TVantorelDocument& doc, const TBlockPages& pages, bool& blockEditingEnabled,
                                   QWidget* host, QWidget* window, TCommandTable& commands)
    : QObject(window),
      BlockEditingEnabled(blockEditingEnabled),
      FDoc(doc),
      FPages(pages),
      FHost(host),
      FWindow(window),
      FCommands(commands) {
  setObjectName("SignalPathPanel");
}

// Reads the preset afresh on each call, so the picture has no state of its own to keep in step. A
// missing preset, unit or parameter leaves the default of TSignalPathInputs in place.
TSignalPathInputs TSignalPathPanel::Inputs() const {
  TSignalPathInputs in;
  if (!FDoc.Preset) return in;
  const TVantorelPreset& p = *FDoc.Preset;
  if (p.ExternalLUTPosition) in.ExtLutPosition = p.ExternalLUTPosition->Value;
  if (p.MaskDestination) in.MaskDestination = p.MaskDestination->Value;
  if (p.ExternalLUT) in.ExtLutOn = p.ExternalLUT->IsActive();
  if (p.LogDecoder && p.LogDecoder->InputLog) in.InputLog = p.LogDecoder->InputLog->Value != 0;
  if (p.LogEncoder) in.OutputLog = p.LogEncoder->IsActive();
  if (p.Basic && p.Basic->Temperature && p.Basic->Tint)
    in.WhiteBalance = p.Basic->Temperature->Value != 0.5f || p.Basic->Tint->Value != 0.5f;  // 0.5: the knobs at zero
  if (p.ChannelMixer) in.Channels = p.ChannelMixer->IsActive();
  if (p.Volume) in.Volume = p.Volume->IsActive();
  if (p.ABGrid) in.AB = p.ABGrid->IsActive();
  if (p.CLGrid) in.CL = p.CLGrid->IsActive();
  // Lights the Curves block only together with AnyCurve: the page switch alone, with no curve on,
  // leaves it dimmed.
  in.Curves = p.CurvesEnabled != nullptr && p.CurvesEnabled->Value != 0;
  if (p.RGBCurves) {
    const bool master = p.RGBCurves->MasterEnabled && p.RGBCurves->MasterEnabled->Value != 0;
    const bool red = p.RGBCurves->RGBEnabled && p.RGBCurves->RGBEnabled->Value != 0;
    in.AnyCurve = master || red;
  }
  if (p.ModelCurves && p.ModelCurves->IsActive()) in.AnyCurve = true;
  if (p.Curves2D) in.Curves2D = p.Curves2D->IsActive();
  if (p.Mask) in.Mask = p.Mask->IsActive();
  if (p.Master) in.Master = p.Master->IsActive();
  return in;
}

// Repaints the whole picture into Bitmap, from the chain or from the fixed layout, and asks the
// control to show it. The first call with a preset creates the control; LayoutStale then asks for
// it to be placed before its size is read.
void TSignalPathPanel::Draw() {
  if (!FDoc.Preset) return;
  try {
    if (FImage == nullptr) {
      // Under the pages, where the pages' layout puts it.
      FImage = new TSignalPathImageWidget(*this, FHost);
      FImage->setObjectName("SignalPathImage");
      FImage->show();
      emit LayoutStale();
    }
    // A control with no width or height yet still gets a bitmap of at least one pixel each way.
    const int w = std::max(1, FImage->width()), h = std::max(1, FImage->height());
    if (Bitmap.Width() != w || Bitmap.Height() != h || Bitmap.PixelFormat() != pf24bit) {
      Bitmap.SetPixelFormat(pf24bit);
      Bitmap.SetSize(w, h);
    }
    if (ChainDrawn()) {
      FDoc.Preset->Chain->DrawSignalPath(Bitmap, HoverId);
    } else {
      const TSignalPathLayout layout = FixedLayout();
      const TLUTEffectChain* chain = FDoc.Preset->Chain;
      // HoverId is a chain id in both pictures. It may be out of date after a deletion, or be an
      // input's id of 100 or more, so it is checked before it is used as an index.
      const bool hovered = chain && HoverId >= 0 && HoverId < chain->BlockCount();
      // The fixed picture has its own block order, so the hovered chain block is found there by
      // its effect type; a type without a box gives -1 and no mark.
      const int32_t highlight = hovered ? layout.IndexOfType(uint8_t(chain->Blocks[size_t(HoverId)].EffectType)) : -1;
      DrawFixedSignalPath(Bitmap, layout, FWindow ? FWindow->font() : QFont(), highlight);
    }
    FImage->update();
  } catch (const std::exception&) {
    // Draw runs inside Qt's event handlers, which an exception must not leave.
    PlainMessageBox("Exception in DrawSignalPath");
  }
}

// The program's diagram flag decides here, not the preset's Mode, so a Mode 1 preset can be shown
// as a chain as well.
bool TSignalPathPanel::ChainDrawn() const { return BlockDiagramMode && FDoc.Preset && FDoc.Preset->Chain; }

TSignalPathLayout TSignalPathPanel::FixedLayout() const { return LayoutFixedSignalPath(Inputs(), &TrStatic); }

// Gives a chain id whichever picture is shown, or -1 off the blocks. In the fixed picture the box
// leads to its effect type and that to a chain block, so the Curves box always stands for the RGB
// curves unit, type 13.
int32_t TSignalPathPanel::IdAt(int x, int y) const {
  if (!FDoc.Preset || !FDoc.Preset->Chain) return -1;
  const TLUTEffectChain& chain = *FDoc.Preset->Chain;
  if (ChainDrawn()) return chain.HitTest(x, y);
  const TSignalPathLayout layout = FixedLayout();
  const int32_t block = FixedSignalPathBlockAt(layout, Bitmap.Width(), FWindow ? FWindow->font() : QFont(), x, y);
  return block < 0 ? -1 : chain.FindBlockOfType(layout.Blocks[size_t(block)].EffectType);
}

// In the diagram a release between blocks still finds the nearest one, while the fixed picture
// needs a direct hit. Callers ask for second inputs only while a whole block is dragged, that is
// for ids below 100.
int32_t TSignalPathPanel::ReleaseTarget(int x, int y, bool withInput2) const {
  if (!FDoc.Preset || !FDoc.Preset->Chain) return -1;
  return ChainDrawn() ? FDoc.Preset->Chain->NearestBlock(x, y, withInput2) : IdAt(x, y);
}

// Remembers the pressed block for the release and for the block menu. A drag starts only in Mode 2
// with the left button; a press beside the blocks stores -1, which means no drag.
void TSignalPathPanel::SignalPathImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  if (!FDoc.Preset || !FDoc.Preset->Chain) return;
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  chain.PressedId = IdAt(x, y);
  // What is pressed is under the mouse, whether or not a move told so.
  HoverId = chain.PressedId;
  if (FDoc.Preset->Mode == 2 && button == Qt::LeftButton) {
    chain.DragSource = chain.PressedId;
    chain.DragX = -1;
    chain.DragY = -1;
  }
  Draw();
}

void TSignalPathPanel::SignalPathImageMouseMove(int x, int y) {
  if (!FDoc.Preset || !FDoc.Preset->Chain) return;
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  if (chain.DragSource < 0) {
    const int32_t hover = IdAt(x, y);
    // Drawn again only when the mark moves: a move over the same block
    // leaves the picture as it is.
    if (hover != HoverId) {
      HoverId = hover;
      Draw();
    }
    return;
  }
  // During a drag the mark follows the place where a release would land, not just the block under
  // the mouse.
  HoverId = ReleaseTarget(x, y, chain.DragSource < 100);
  if (FDoc.Preset->Mode != 2) {
    Draw();
    return;
  }
  // The drag is shown on a copy of the layout; the real chain changes only
  // when the button is released.
  TLUTEffectChain preview(nullptr, nullptr);
  preview.AssignLayout(chain);
  preview.DragX = x;
  preview.DragY = y;
  // The preview applies the same ChangeByUser as the release will, so the user sees the resulting
  // order beforehand. With editing off the picture only follows the pointer.
  if (BlockEditingEnabled && HoverId >= 0) preview.ChangeByUser(chain.DragSource, HoverId);
  preview.DrawSignalPath(Bitmap, chain.DragSource);
  if (FImage) FImage->update();
}

// Ends a press in one of three ways: on the pressed block it is a click, elsewhere it completes a
// drag, and with no target it is dropped. Each way out sets DragSource back to -1, or later moves
// would go on drawing a preview.
void TSignalPathPanel::SignalPathImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
  if (!FDoc.Preset || !FDoc.Preset->Chain) return;
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  if (FDoc.Preset->Mode == 1 && ExperimentalMode) FDoc.Preset->ConvertToV2();
  if (chain.PressedId < 0) {
    chain.DragSource = -1;
    return;
  }
  const int32_t dragged = chain.DragSource;
  const int32_t target = ReleaseTarget(x, y, dragged >= 0 && dragged < 100);
  if (target < 0) {
    chain.DragSource = -1;
    // The bitmap may still show the drag preview; drawing the real chain removes it.
    Draw();
    return;
  }
  // Shift comes before the button, so Shift with a right click switches the unit and opens no
  // menu.
  if (target == chain.PressedId) {
    if (modifiers & Qt::ShiftModifier)
      SignalPathImageDblClick();
    else if (button == Qt::RightButton)
      PopupBlockMenu(x, y);
    else
      BindSelectedBlockPage(target);
  } else if (BlockEditingEnabled && dragged >= 0) {
    std::string name;
    // Ids from 100 up stand for a block's input, with the block in the last two digits: 3 gives
    // "Move" for block 3, and 103 gives "Reconnect ... input" for the same block. The name is read
    // now because the change may give the index to another block.
    const int32_t block = dragged % 100;
    if (block < chain.BlockCount()) name = chain.Blocks[size_t(block)].Name;
    {
      // The calculator stays paused until the chain is changed, its units are bound again and the
      // stages are marked stale. The braces end the pause before the undo step and the image
      // update.
      auto pause = FDoc.PauseCalculator();
      chain.ChangeByUser(dragged, target);
      FDoc.Preset->BindUnits();
      FDoc.InvalidateLutStages(0);
    }
    FDoc.DistributionRedrawPending = true;
    char caption[256];
    // The translated format must keep exactly one %s. The temporary strings behind c_str live
    // until the call ends, and a caption that is too long is cut to 255 bytes.
    std::snprintf(caption, sizeof caption, Tr(dragged < 100 ? "Move %s Block" : "Reconnect %s Block input").c_str(),
                  Tr(name).c_str());
    FDoc.AddUndoStep(caption, false);
    FDoc.UpdateImage(true, false);
  }
  chain.DragSource = -1;
  Draw();
}

// The menu is built once and reused. popup returns at once, so the chosen item works later on
// chain.PressedId, which the mouse release leaves set for it.
void TSignalPathPanel::PopupBlockMenu(int x, int y) {
  if (!FBlockMenu) {
    FBlockMenu = new QMenu(FWindow);
    FBlockMenu->setObjectName("SignalPathBlockMenu");
    FCommands.Add(FBlockMenu, {"SignalPathBlockMenu.Enable", "Enable"});
    FCommands.Add(FBlockMenu, {"SignalPathBlockMenu.Delete", "Delete", {}, false, false, {},
                               [this] { BlockMenuDeleteEffectClick(); }});
  }
  const QPoint at = FImage ? FImage->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  FBlockMenu->popup(at);
}

// Switches the unit under HoverId on or off; a Shift click comes here too. Blocks without a unit
// are ignored.
void TSignalPathPanel::SignalPathImageDblClick() {
  if (!FDoc.Preset || !FDoc.Preset->Chain || HoverId < 0) return;
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  TLUTProcessingUnit* unit = chain.GetUnit(HoverId);
  if (unit == nullptr) return;
  const bool on = !unit->IsActive();
  {
    auto pause = FDoc.PauseCalculator();
    // A unit without a switch of its own (the white balance, the LOG
    // curves) is set by its controls: nothing to switch, nothing to record.
    if (!SwitchUnit(*unit, on)) return;
    // Reached only when the switch took effect, so a unit that cannot be switched causes no
    // recalculation and no undo step.
    chain.InvalidateBlock(HoverId);
    FDoc.InvalidateLutStages(0);
  }
  char caption[256];
  std::snprintf(caption, sizeof caption, Tr(on ? "Switch %s effect On" : "Switch %s effect Off").c_str(),
                Tr(unit->ShortName.empty() ? unit->Name : unit->ShortName).c_str());
  FDoc.AddUndoStep(caption, false);
  FDoc.DistributionRedrawPending = true;
  Draw();
  FDoc.UpdateImage(true, false);
}

// Returns whether the unit really has the wanted state afterwards, which is how the caller
// recognises one without a switch. In Mode 1 a click on the Curves box sets the page switch and
// both curves units together; in Mode 2 each unit is switched alone.
bool TSignalPathPanel::SwitchUnit(TLUTProcessingUnit& unit, bool on) {
  TVantorelPreset& preset = *FDoc.Preset;
  // In the fixed order the curves units follow the Curves page's one switch.
  const bool curves = &unit == preset.RGBCurves || &unit == preset.ModelCurves;
  if (preset.Mode == 1 && curves && preset.CurvesEnabled) {
    preset.CurvesEnabled->SetBoolean(on);
    if (preset.ModelCurves) preset.ModelCurves->SetActive(on);
    if (preset.RGBCurves) preset.RGBCurves->SetActive(on);
  } else {
    unit.SetActive(on);
  }
  return unit.IsActive() == on;
}

// Index 0, the input block, and ids past the last block, such as those of inputs, are refused, so
// callers may pass a click's target or a failed search unchecked.
void TSignalPathPanel::BindSelectedBlockPage(int32_t index) {
  if (!FDoc.Preset || !FDoc.Preset->Chain || index < 1 || index >= FDoc.Preset->Chain->BlockCount()) return;
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  const int32_t type = chain.Blocks[size_t(index)].EffectType;
  if (!HasPage(type)) return;
  // Set before the page signals go out, so that a slot asking for SelectedEffectType already gets
  // the new block.
  chain.ActiveBlock = index;
  BindBlockPage(chain.GetUnit(index));
  emit PageChanged();
}

// Its controls are bound to the unit.
void TSignalPathPanel::BindBlockPage(TLUTProcessingUnit* unit) {
  // The unit's class picks the page, and the page is bound before PageSelected brings it forward.
  // A null or unknown unit matches no cast, so the page stays -1 and nothing is selected.
  int32_t page = -1;
  if (auto* mixer = dynamic_cast<TChannelMixerAdjustments*>(unit)) {
    if (FPages.Channels) FPages.Channels->BindUnit(mixer);
    page = piChannels;
  } else if (auto* volume = dynamic_cast<TVolumeAdjustments*>(unit)) {
    if (FPages.Volume) FPages.Volume->BindUnit(volume);
    page = piVolume;
  } else if (auto* ab = dynamic_cast<TABGridAdjustments*>(unit)) {
    if (FPages.Transform) FPages.Transform->BindABGrid(ab);
    page = piTransform;
  } else if (auto* cl = dynamic_cast<TCLGridAdjustments*>(unit)) {
    if (FPages.CLGrid) FPages.CLGrid->BindUnit(cl);
    page = piCLGrid;
  } else if (auto* model = dynamic_cast<TModelCurvesAdjustments*>(unit)) {
    if (FPages.ModelCurves) BindTableToUnit(FPages.ModelCurves->Bindings(), FDoc.Preset.get(), model);
    page = piCurves;
  } else if (auto* rgb = dynamic_cast<TRGBCurvesAdjustments*>(unit)) {
    if (FPages.RGBCurves) FPages.RGBCurves->BindUnit(*rgb);
    page = piCurves;
  } else if (auto* curves2D = dynamic_cast<T2DCurvesAdjustments*>(unit)) {
    if (FPages.Curves2D) FPages.Curves2D->BindUnit(*curves2D);
    page = piCurves2D;
  } else if (auto* mask = dynamic_cast<TMaskAdjustments*>(unit)) {
    if (FPages.Mask) FPages.Mask->BindUnit(mask);
    page = piMask;
  } else if (auto* master = dynamic_cast<TMasterAdjustments*>(unit)) {
    if (FPages.Master) FPages.Master->BindUnit(master);
    // Mask, Master and the external LUT share one page. For the first two, ToolsPanelSelected then
    // tells which panel is wanted: true for the mask, false for Master.
    page = piMask;
  } else if (auto* external = dynamic_cast<TExternalLUT*>(unit)) {
    if (FPages.ExtLut) FPages.ExtLut->BindUnit(external);
    emit ExtLutInfoStale();
    page = piMask;
  }
  if (page < 0) return;
  emit PageSelected(page);
  const bool mask = dynamic_cast<TMaskAdjustments*>(unit) != nullptr;
  if (mask || dynamic_cast<TMasterAdjustments*>(unit) != nullptr) emit ToolsPanelSelected(mask);
}

void TSignalPathPanel::ChainStructureChanged() {
  // While updates are locked nothing is bound or drawn.
  if (FDoc.UpdateLockCount > 0 || !FDoc.Preset) return;
  FDoc.Preset->BindUnits();
  emit GridBoxReleased();
  Draw();
}

void TSignalPathPanel::ChainEffectActivated() { Draw(); }

// Returns 0 for no selection, and also for presets outside Mode 2, whatever ActiveBlock holds
// there.
uint8_t TSignalPathPanel::SelectedEffectType() const {
  if (!FDoc.Preset || !FDoc.Preset->Chain || FDoc.Preset->Mode != 2) return 0;
  const TLUTEffectChain& chain = *FDoc.Preset->Chain;
  if (chain.ActiveBlock < 0 || chain.ActiveBlock >= chain.BlockCount()) return 0;
  return chain.Blocks[size_t(chain.ActiveBlock)].EffectType;
}

// Deletes the block last pressed, the one the menu was opened on. A Mode 1 preset is at most
// converted, and the user has to choose Delete again.
void TSignalPathPanel::BlockMenuDeleteEffectClick() {
  if (!BlockEditingEnabled) {
    PlainMessageBox(Tr("Sorry, you can't change the block diagram"));
    return;
  }
  if (!FDoc.Preset || !FDoc.Preset->Chain) return;
  if (FDoc.Preset->Mode == 1) {
    if (ExperimentalMode)
      FDoc.Preset->ConvertToV2();
    else
      PlainMessageBox(Tr("Sorry, you can't change the block diagram for Version 1 Preset"));
    return;
  }
  TLUTEffectChain& chain = *FDoc.Preset->Chain;
  const int32_t pressed = chain.PressedId;
  // The input and the output block hold the chain together.
  if (pressed < 1 || pressed >= chain.BlockCount() || pressed == chain.OutputBlockIndex) return;
  // The pages must not stay on a unit about to be freed, so the block feeding the first input is
  // selected first, while the indices are still the old ones.
  if (pressed == chain.ActiveBlock) BindSelectedBlockPage(chain.GetInput1Of(pressed));
  const std::string name = chain.Blocks[size_t(pressed)].Name;
  {
    // The calculator evaluates the chain: it must not run while a block and
    // its unit are freed.
    auto pause = FDoc.PauseCalculator();
    // The pause alone does not show that a running calculation has ended, so the deletion is given
    // up unless the calculator is idle. Returning also ends the pause.
    if (FDoc.LutCalculator && !FDoc.LutCalculator->Idle()) {
      PlainMessageBox(Tr("The LUT is still being calculated; try again"));
      return;
    }
    chain.DeleteEffect(pressed);
    // Deleting shortens the chain: with nine blocks left, an active index of 9 would point past
    // the end.
    if (chain.ActiveBlock >= chain.BlockCount()) chain.ActiveBlock = -1;
    // Another block may now have this index, and a second Delete must not hit it.
    chain.PressedId = -1;
    FDoc.Preset->BindUnits();
    FDoc.InvalidateLutStages(0);
  }
  emit GridBoxReleased();
  Draw();
  FDoc.UpdateImage(true, false);
  char caption[256];
  std::snprintf(caption, sizeof caption, Tr("Delete %s block").c_str(), Tr(name).c_str());
  FDoc.AddUndoStep(caption, false);
}

// Inserts an effect next to the active block. A Mode 1 preset is converted first when the diagram
// is shown, and the insertion goes on at once; without the diagram it is converted only in
// experimental mode and nothing is inserted.
void TSignalPathPanel::MenuAddEffectClick(int32_t effectType) {
  if (!BlockEditingEnabled) {
    PlainMessageBox(Tr("Sorry, you can't change the block diagram"));
    return;
  }
  if (!FDoc.Preset || !FDoc.Preset->Chain) return;
  if (FDoc.Preset->Mode == 1 && BlockDiagramMode) FDoc.Preset->ConvertToV2();
  if (FDoc.Preset->Mode == 2) {
    TLUTEffectChain& chain = *FDoc.Preset->Chain;
    {
      auto pause = FDoc.PauseCalculator();
      if (FDoc.LutCalculator && !FDoc.LutCalculator->Idle()) {
        PlainMessageBox(Tr("The LUT is still being calculated; try again"));
        return;
      }
      // Looks for the block fed by the active one, to insert there. The search gives a negative
      // result when nothing follows, and 999 is passed in its place.
      const int32_t at = chain.FindBlockFeedingFrom(chain.ActiveBlock);
      chain.InsertEffect(effectType, at < 0 ? 999 : at);
      FDoc.Preset->BindUnits();
      FDoc.InvalidateLutStages(0);
    }
    Draw();
    FDoc.UpdateImage(true, false);
    return;
  }
  if (ExperimentalMode)
    FDoc.Preset->ConvertToV2();
  else
    PlainMessageBox(Tr("Sorry, you can't change the block diagram for Version 1 Preset"));
}

void TSignalPathPanel::AddEffectGlyphSwitchClick() {
  // Built on first use. Name forms the command's identifier and Caption the text shown, so a
  // caption can change without changing the command.
  if (!FAddEffectMenu) {
    FAddEffectMenu = new QMenu(FWindow);
    FAddEffectMenu->setObjectName("AddEffectPopupMenu");
    // Each item carries the effect type it inserts.
    struct TEffectItem {
      const char* Name;
      const char* Caption;
      int32_t Type;
    };
    static const TEffectItem items[] = {{"ChannelMixer", "Channel Mixer", 5}, {"AB", "A/B", 7},
                                        {"ModelCurves", "Model Curves", 9},   {"RGBCurves", "RGB Curves", 13},
                                        {"ExtLUT", "Ext. LUT", 16},           {"Mask", "Mask", 17}};
    for (const TEffectItem& item : items) {
      // Copied so that each item's handler captures its own effect type by value.
      const int32_t effect = item.Type;
      QAction* a = FCommands.Add(FAddEffectMenu, {std::string("AddEffectPopupMenu.") + item.Name, item.Caption, {},
                                                  false, false, {}, [this, effect] { MenuAddEffectClick(effect); }});
      a->setData(effect);
    }
  }
  // Opens at the "+" switch, or at the mouse when that switch has not been made.
  const QPoint at = FAddEffectSwitch ? FAddEffectSwitch->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
  FAddEffectMenu->popup(at);
}

// Makes the "+" switch on the first call and only shows it later. The preset is converted before a
// block is selected, because the index must refer to the converted chain.
void TSignalPathPanel::SwitchToBlockDiagramLayout() {
  emit BlockDiagramLayoutWanted();
  if (!FAddEffectSwitch) {
    FAddEffectSwitch = new TGlyphSwitch(FWindow);
    FAddEffectSwitch->setObjectName("AddEffectGlyphSwitch");
    FAddEffectSwitch->SetKind(skButton);
    FAddEffectSwitch->SetCaption("+");
    FAddEffectSwitch->OnClick = [this](TController*) { AddEffectGlyphSwitchClick(); };
  }
  // Beside the signal path; the pages' layout places both.
  FAddEffectSwitch->show();
  if (FDoc.Preset && FDoc.Preset->Mode == 1) {
    // Held to the end of this block, so the calculator is paused for the whole conversion.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    FDoc.Preset->ConvertToV2();
  }
  // The count is checked so that index 7 exists. BindSelectedBlockPage still does nothing if that
  // block's type has no page.
  if (FDoc.Preset && FDoc.Preset->Chain && FDoc.Preset->Chain->BlockCount() > 7) BindSelectedBlockPage(7);
  emit LayoutStale();
  Draw();
}
