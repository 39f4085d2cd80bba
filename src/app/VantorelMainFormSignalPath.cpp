// The signal path under the pages: the picture of the fixed pipeline or of
// the block diagram, and the mouse editing of the diagram.

#include <QMenu>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/pages/ChannelsPage.h"
#include "app/pages/VolumePage.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "base/ShowMessageUniversal.h"
#include "controls/GlyphSwitch.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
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
#include "app/pages/MaskPage.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

// Size the picture has until the pages' layout resizes it; DrawSignalPath reads the widget's real
// width and height on every call.
constexpr int kDefaultWidth = 785;
constexpr int kDefaultHeight = 88;

// Effect types with an editor page.
bool HasPage(int32_t type) {
  // Types 5 to 9 and 13 to 17 pass; any other, 10 to 12 included, returns false, and
  // BindSelectedBlockPage then leaves the active block and the shown page as they are.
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

// Gives DrawSignalPath a plain function whose address it can hand to LayoutFixedSignalPath.
std::string TrStatic(const std::string& s) { return Tr(s); }

// The control that shows the picture and hands the mouse to the window.
class TSignalPathImageWidget : public QWidget {
public:
  TSignalPathImageWidget(TVantorelMainForm& form, QWidget* parent) : QWidget(parent), FForm(form) {
    // Without tracking, Qt sends moves only while a button is held, and the block under the
    // pointer would not be followed before a press.
    setMouseTracking(true);
    resize(kDefaultWidth, kDefaultHeight);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The bitmap is empty until DrawSignalPath has run once; a paint before that draws nothing.
    if (!FForm.SignalPathBitmap.Image().isNull()) p.drawImage(0, 0, FForm.SignalPathBitmap.Image());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Qt gives fractional positions; the cast cuts them to whole pixels, so 7.9 becomes 7.
    FForm.SignalPathImageMouseDown(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    FForm.SignalPathImageMouseMove(int(e->position().x()), int(e->position().y()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    FForm.SignalPathImageMouseUp(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  }
  // Qt sends this in place of the second press, so the first click has already gone through press
  // and release, and PressedId still holds its value.
  void mouseDoubleClickEvent(QMouseEvent*) override { FForm.SignalPathImageDblClick(); }

private:
  TVantorelMainForm& FForm;
};

// Splits a colour that keeps red in its lowest byte: 0x664422 gives red 34, green 68 and blue 102.
QColor Gdi(uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

// Paints the fixed pipeline's layout over the whole bitmap: background and frame first, then
// links, then blocks. It needs no clearing beforehand, since the filled rectangle covers the
// previous picture.
void DrawLayout(TBitmap& bitmap, const TSignalPathLayout& layout, const QFont& font) {
  TBitmapCanvas surface(bitmap);
  if (!surface.Valid()) return;
  QPainter& c = surface.Painter();
  c.setRenderHint(QPainter::Antialiasing, false);
  QFont f = font;
  f.setPixelSize(11);
  c.setFont(f);
  c.setPen(Gdi(0x505050));
  c.setBrush(Gdi(0x303030));
  // Qt's one-pixel outline falls one pixel beyond the given width and height. With a width of 785
  // the rectangle is 784 wide and its right edge lies on column 784, the last one.
  c.drawRect(0, 0, bitmap.Width() - 1, bitmap.Height() - 1);
  // Links come before blocks, so that a block covers the link ends that reach under it.
  for (const TSignalPathLink& l : layout.Links)
    DrawDiagramLink(c, l.FromCol, l.FromRow, l.ToCol, l.ToRow, l.Kind, diagram::LinkColor);
  for (const TSignalPathBlock& b : layout.Blocks) {
    const uint32_t label = b.Bright ? 0xFFFFFF : 0x666666;
    if (b.Tall)
      DrawDiagramBlockWrapped(c, b.Col, b.Row, b.Label, b.Border, label, b.Fill);
    else
      DrawDiagramBlock(c, b.Col, b.Row, b.Label, b.Border, label, b.Fill);
  }
}

}  // namespace

// Collects from the preset's units what LayoutFixedSignalPath needs to know. Each unit or
// parameter is tested for null first, and a missing one leaves the default of its field; without a
// preset the whole result is the default.
TSignalPathInputs TVantorelMainForm::SignalPathInputs() const {
  TSignalPathInputs in;
  if (!Doc.Preset) return in;
  const TVantorelPreset& p = *Doc.Preset;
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
  // The switch for all curves is kept apart from AnyCurve, which tells whether at least one kind
  // of curve is on. Curves can thus be true while AnyCurve is not.
  in.Curves = p.CurvesEnabled != nullptr && p.CurvesEnabled->Value != 0;
  if (p.RGBCurves) {
    const bool master = p.RGBCurves->MasterEnabled && p.RGBCurves->MasterEnabled->Value != 0;
    const bool red = p.RGBCurves->RGBEnabled && p.RGBCurves->RGBEnabled->Value != 0;
    // With MasterEnabled at 0 and RGBEnabled at 1 this gives true. The model curves below can only
    // add a true, never take one away.
    in.AnyCurve = master || red;
  }
  if (p.ModelCurves && p.ModelCurves->IsActive()) in.AnyCurve = true;
  if (p.Curves2D) in.Curves2D = p.Curves2D->IsActive();
  if (p.Mask) in.Mask = p.Mask->IsActive();
  if (p.Master) in.Master = p.Master->IsActive();
  return in;
}

// Renders into SignalPathBitmap and asks the widget to repaint; the widget itself only copies the
// bitmap. The widget is made on the first call that finds a preset, so calls before that do
// nothing.
void TVantorelMainForm::DrawSignalPath() {
  if (!Doc.Preset) return;
  try {
    if (SignalPathImage == nullptr) {
      // Under the pages, where the pages' layout puts it.
      SignalPathImage = new TSignalPathImageWidget(*this, Pages ? static_cast<QWidget*>(Pages->ToolsPanel) : this);
      SignalPathImage->setObjectName("SignalPathImage");
      SignalPathImage->show();
      // The layout runs before the size is read below, so the first bitmap already fits the place
      // the widget was given.
      if (Pages) Pages->FormResize();
    }
    // A widget squeezed to zero still gets a bitmap of one pixel.
    const int w = std::max(1, SignalPathImage->width()), h = std::max(1, SignalPathImage->height());
    // The bitmap is set up again only when its size or format differs; otherwise each redraw
    // reuses it.
    if (SignalPathBitmap.Width() != w || SignalPathBitmap.Height() != h || SignalPathBitmap.PixelFormat() != pf24bit) {
      SignalPathBitmap.SetPixelFormat(pf24bit);
      SignalPathBitmap.SetSize(w, h);
    }
    if (BlockDiagramMode && Doc.Preset->Chain) {
      Doc.Preset->Chain->DrawSignalPath(SignalPathBitmap, SignalPathHoverId);
    } else {
      DrawLayout(SignalPathBitmap, LayoutFixedSignalPath(SignalPathInputs(), &TrStatic), font());
    }
    // Only schedules the repaint; paintEvent runs later from the event loop.
    SignalPathImage->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in DrawSignalPath");
  }
}

// Remembers what lies under the pointer for the steps that follow: MouseUp compares its target
// with PressedId, and the popup menu's Delete acts on it. It is set for every button and mode,
// while a drag starts only with the left button in Mode 2.
void TVantorelMainForm::SignalPathImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  if (!Doc.Preset || !Doc.Preset->Chain) return;
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  chain.PressedId = chain.HitTest(x, y);
  if (Doc.Preset->Mode == 2 && button == Qt::LeftButton) {
    chain.DragSource = chain.PressedId;
    // No drag position yet; the moves put theirs on a preview chain, not on this one.
    chain.DragX = -1;
    chain.DragY = -1;
  }
  DrawSignalPath();
}

// Without a drag it only follows the block under the pointer. During one it shows what the diagram
// would become if the button were released here.
void TVantorelMainForm::SignalPathImageMouseMove(int x, int y) {
  if (!Doc.Preset || !Doc.Preset->Chain) return;
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  if (chain.DragSource < 0) {
    SignalPathHoverId = chain.HitTest(x, y);
    DrawSignalPath();
    return;
  }
  // Ids below 100 stand for a block, ids from 100 for a block's input. Dragging 3 passes true and
  // dragging 103 passes false, the same test MouseUp makes for its target.
  SignalPathHoverId = chain.NearestBlock(x, y, chain.DragSource < 100);
  if (Doc.Preset->Mode != 2) {
    DrawSignalPath();
    return;
  }
  // The drag is shown on a copy of the layout; the real chain changes only
  // when the button is released.
  TLUTEffectChain preview(nullptr, nullptr);
  preview.AssignLayout(chain);
  preview.DragX = x;
  preview.DragY = y;
  // The same ChangeByUser call that MouseUp makes on the real chain, so the preview matches the
  // outcome. With editing disabled or no block near, the layout is drawn unchanged.
  if (BlockEditingEnabled && SignalPathHoverId >= 0) preview.ChangeByUser(chain.DragSource, SignalPathHoverId);
  // This overwrites the shared bitmap; the next DrawSignalPath puts the real chain back, which is
  // why MouseUp ends its drags with one.
  preview.DrawSignalPath(SignalPathBitmap, chain.DragSource);
  if (SignalPathImage) SignalPathImage->update();
}

// Decides between a click and a drag by comparing the block nearest the release with the one
// pressed. The same block means a click: Shift switches the effect, the right button opens the
// menu, anything else shows its page. A different block means a move or a reconnection, if editing
// is enabled.
void TVantorelMainForm::SignalPathImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
  if (!Doc.Preset || !Doc.Preset->Chain) return;
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  if (Doc.Preset->Mode == 1 && ExperimentalMode) Doc.Preset->ConvertToV2();
  // The press hit nothing, so there is neither a click nor a drag to finish.
  if (chain.PressedId < 0) {
    chain.DragSource = -1;
    return;
  }
  const int32_t dragged = chain.DragSource;
  const int32_t target = chain.NearestBlock(x, y, dragged >= 0 && dragged < 100);
  // Released away from every block: the drag is dropped, and the redraw removes its preview.
  if (target < 0) {
    chain.DragSource = -1;
    DrawSignalPath();
    return;
  }
  if (target == chain.PressedId) {
    if (modifiers & Qt::ShiftModifier)
      SignalPathImageDblClick();
    else if (button == Qt::RightButton)
      PopupBlockMenu(x, y);
    else
      BindSelectedBlockPage(target);
  } else if (BlockEditingEnabled && dragged >= 0) {
    std::string name;
    // Both kinds of id lead to the block's index: 3 and 103 both give 3. The name is read before
    // the change, while the index still means the block that was dragged.
    const int32_t block = dragged % 100;
    if (block < chain.BlockCount()) name = chain.Blocks[size_t(block)].Name;
    {
      // The calculator is held while the chain is rearranged and the preset's units are bound
      // anew. The pause ends with this scope, before UpdateImage asks for a new picture.
      auto pause = Doc.PauseCalculator();
      chain.ChangeByUser(dragged, target);
      Doc.Preset->BindUnits();
      Doc.InvalidateLutStages(0);
    }
    Doc.DistributionRedrawPending = true;
    char caption[256];
    std::snprintf(caption, sizeof caption, Tr(dragged < 100 ? "Move %s Block" : "Reconnect %s Block input").c_str(),
                  Tr(name).c_str());
    Doc.AddUndoStep(caption, false);
    Doc.UpdateImage(true, false);
  }
  chain.DragSource = -1;
  DrawSignalPath();
}

// The menu is built on first use and kept. popup() returns at once, so Delete runs later and finds
// its block through PressedId, which the press stored.
void TVantorelMainForm::PopupBlockMenu(int x, int y) {
  if (!BlockDiagramPopupMenu) {
    BlockDiagramPopupMenu = new QMenu(this);
    BlockDiagramPopupMenu->addAction(QString::fromStdString(Tr("Enable")));
    QAction* del = BlockDiagramPopupMenu->addAction(QString::fromStdString(Tr("Delete")));
    connect(del, &QAction::triggered, this, [this] { BlockMenuDeleteEffectClick(); });
  }
  const QPoint at = SignalPathImage ? SignalPathImage->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  BlockDiagramPopupMenu->popup(at);
}

// Switches the effect of the block in SignalPathHoverId, which the last mouse move set, and
// records it as an undo step. Shift with a click comes here too. A block without a unit has
// nothing to switch.
void TVantorelMainForm::SignalPathImageDblClick() {
  if (!Doc.Preset || !Doc.Preset->Chain || SignalPathHoverId < 0) return;
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  TLUTProcessingUnit* unit = chain.GetUnit(SignalPathHoverId);
  if (unit == nullptr) return;
  const bool on = !unit->IsActive();
  {
    auto pause = Doc.PauseCalculator();
    unit->SetActive(on);
    chain.InvalidateBlock(SignalPathHoverId);
    Doc.InvalidateLutStages(0);
  }
  char caption[256];
  std::snprintf(caption, sizeof caption, Tr(on ? "Switch %s effect On" : "Switch %s effect Off").c_str(),
                Tr(unit->ShortName.empty() ? unit->Name : unit->ShortName).c_str());
  Doc.AddUndoStep(caption, false);
  Doc.DistributionRedrawPending = true;
  Doc.UpdateImage(true, false);
}

// Makes a block the active one and shows its page. Index 0, the input block, and indexes past the
// end are refused, so callers may pass a search result unchecked.
void TVantorelMainForm::BindSelectedBlockPage(int32_t index) {
  if (!Doc.Preset || !Doc.Preset->Chain || index < 1 || index >= Doc.Preset->Chain->BlockCount()) return;
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  const int32_t type = chain.Blocks[size_t(index)].EffectType;
  if (!HasPage(type)) return;
  chain.ActiveBlock = index;
  BindBlockPage(chain.GetUnit(index));
  PageControl1Change();
}

// The page of a block's unit shows that unit: its controls are bound to it.
void TVantorelMainForm::BindBlockPage(TLUTProcessingUnit* unit) {
  // Stays -1 for a null unit or a type not listed below, and the shown page is then left alone.
  // Several units share a page: both kinds of curves use piCurves; mask, master and external LUT
  // use piMask.
  int32_t page = -1;
  if (auto* mixer = dynamic_cast<TChannelMixerAdjustments*>(unit)) {
    if (ChannelsPage) ChannelsPage->BindUnit(mixer);
    page = piChannels;
  } else if (auto* volume = dynamic_cast<TVolumeAdjustments*>(unit)) {
    if (VolumePage) VolumePage->BindUnit(volume);
    page = piVolume;
  } else if (auto* ab = dynamic_cast<TABGridAdjustments*>(unit)) {
    if (Pages && Pages->Transform) Pages->Transform->BindABGrid(ab);
    page = piTransform;
  } else if (auto* cl = dynamic_cast<TCLGridAdjustments*>(unit)) {
    if (CLGridPage) CLGridPage->BindUnit(cl);
    page = piCLGrid;
  } else if (auto* model = dynamic_cast<TModelCurvesAdjustments*>(unit)) {
    if (ModelCurvesPage) BindTableToUnit(ModelCurvesPage->Bindings(), Doc.Preset.get(), model);
    page = piCurves;
  } else if (auto* rgb = dynamic_cast<TRGBCurvesAdjustments*>(unit)) {
    if (RGBCurvesPage) RGBCurvesPage->BindUnit(*rgb);
    page = piCurves;
  } else if (auto* curves2D = dynamic_cast<T2DCurvesAdjustments*>(unit)) {
    if (Curves2DPage) Curves2DPage->BindUnit(*curves2D);
    page = piCurves2D;
  } else if (auto* mask = dynamic_cast<TMaskAdjustments*>(unit)) {
    MaskPage->BindUnit(mask);
    page = piMask;
  } else if (auto* master = dynamic_cast<TMasterAdjustments*>(unit)) {
    MasterPage->BindUnit(master);
    page = piMask;
  } else if (auto* external = dynamic_cast<TExternalLUT*>(unit)) {
    ExtLutPanel->BindUnit(external);
    UpdateExtLutInfo();
    page = piMask;
  }
  if (page < 0) return;
  if (Pages) Pages->SelectPage(page);
  if (page == piCurves) CurvesTabSheetResize();
}

// While updates are locked the news is ignored. Otherwise the preset's units are found again and
// the active grid box is forgotten, as it may belong to a unit the new structure no longer has.
void TVantorelMainForm::OnChainStructureChanged() {
  if (Doc.UpdateLockCount > 0 || !Doc.Preset) return;
  Doc.Preset->BindUnits();
  ActiveGridBox = nullptr;
  DrawSignalPath();
}

void TVantorelMainForm::OnChainEffectActivated() { DrawSignalPath(); }

// Returns 0 when no effect is selected: no chain, a preset not in Mode 2, or an ActiveBlock
// outside the list.
uint8_t TVantorelMainForm::GetSelectedEffectType() const {
  if (!Doc.Preset || !Doc.Preset->Chain || Doc.Preset->Mode != 2) return 0;
  const TLUTEffectChain& chain = *Doc.Preset->Chain;
  if (chain.ActiveBlock < 0 || chain.ActiveBlock >= chain.BlockCount()) return 0;
  return chain.Blocks[size_t(chain.ActiveBlock)].EffectType;
}

void TVantorelMainForm::BlockMenuDeleteEffectClick() {
  if (!BlockEditingEnabled) {
    PlainMessageBox(Tr("Sorry, you can't change the block diagram"));
    return;
  }
  if (!Doc.Preset || !Doc.Preset->Chain) return;
  // A Mode 1 preset is at most converted by this click; no block is deleted.
  if (Doc.Preset->Mode == 1) {
    if (ExperimentalMode)
      Doc.Preset->ConvertToV2();
    else
      PlainMessageBox(Tr("Sorry, you can't change the block diagram for Version 1 Preset"));
    return;
  }
  TLUTEffectChain& chain = *Doc.Preset->Chain;
  const int32_t pressed = chain.PressedId;
  // The input and the output block hold the chain together.
  if (pressed < 1 || pressed >= chain.BlockCount() || pressed == chain.OutputBlockIndex) return;
  // Done while the block still exists: the page moves to the block feeding its first input, if
  // that one has a page.
  if (pressed == chain.ActiveBlock) BindSelectedBlockPage(chain.GetInput1Of(pressed));
  // A copy, because the caption is made after the block is gone.
  const std::string name = chain.Blocks[size_t(pressed)].Name;
  {
    // The calculator evaluates the chain: it must not run while a block and
    // its unit are freed.
    auto pause = Doc.PauseCalculator();
    // Even under the pause, a calculation still under way stops the deletion. Returning ends the
    // pause as well.
    if (Doc.LutCalculator && !Doc.LutCalculator->Idle()) {
      PlainMessageBox(Tr("The LUT is still being calculated; try again"));
      return;
    }
    chain.DeleteEffect(pressed);
    // An index left past the end becomes -1, which GetSelectedEffectType reads as no selection.
    if (chain.ActiveBlock >= chain.BlockCount()) chain.ActiveBlock = -1;
    // Forgets the deleted block, so that a further Delete without a new press does nothing.
    chain.PressedId = -1;
    Doc.Preset->BindUnits();
    Doc.InvalidateLutStages(0);
  }
  ActiveGridBox = nullptr;
  DrawSignalPath();
  Doc.UpdateImage(true, false);
  char caption[256];
  std::snprintf(caption, sizeof caption, Tr("Delete %s block").c_str(), Tr(name).c_str());
  Doc.AddUndoStep(caption, false);
}

// Inserts an effect relative to the active block. In block diagram mode a Mode 1 preset is
// converted first and the insertion goes on in the same click; outside it, the click converts the
// preset or shows a message.
void TVantorelMainForm::MenuAddEffectClick(int32_t effectType) {
  if (!BlockEditingEnabled) {
    PlainMessageBox(Tr("Sorry, you can't change the block diagram"));
    return;
  }
  if (!Doc.Preset || !Doc.Preset->Chain) return;
  if (Doc.Preset->Mode == 1 && BlockDiagramMode) Doc.Preset->ConvertToV2();
  if (Doc.Preset->Mode == 2) {
    TLUTEffectChain& chain = *Doc.Preset->Chain;
    {
      auto pause = Doc.PauseCalculator();
      if (Doc.LutCalculator && !Doc.LutCalculator->Idle()) {
        PlainMessageBox(Tr("The LUT is still being calculated; try again"));
        return;
      }
      // Looks for the block that takes its input from the active one; when there is none, 999 is
      // passed as the position.
      const int32_t at = chain.FindBlockFeedingFrom(chain.ActiveBlock);
      chain.InsertEffect(effectType, at < 0 ? 999 : at);
      Doc.Preset->BindUnits();
      Doc.InvalidateLutStages(0);
    }
    DrawSignalPath();
    Doc.UpdateImage(true, false);
    return;
  }
  if (ExperimentalMode)
    Doc.Preset->ConvertToV2();
  else
    PlainMessageBox(Tr("Sorry, you can't change the block diagram for Version 1 Preset"));
}

void TVantorelMainForm::AddEffectGlyphSwitchClick() {
  if (!AddEffectPopupMenu) {
    AddEffectPopupMenu = new QMenu(this);
    AddEffectPopupMenu->setObjectName("AddEffectPopupMenu");
    // Each item carries the effect type it inserts.
    static const std::pair<const char*, int32_t> items[] = {{"Channel Mixer", 5}, {"A/B", 7},       {"Model Curves", 9},
                                                            {"RGB Curves", 13},   {"Ext. LUT", 16}, {"Mask", 17}};
    for (const auto& [caption, type] : items) {
      QAction* a = AddEffectPopupMenu->addAction(QString::fromStdString(Tr(caption)));
      a->setData(type);
      // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
      const int32_t effect = type;
      connect(a, &QAction::triggered, this, [this, effect] { MenuAddEffectClick(effect); });
    }
  }
  // Without the button the menu opens at the mouse pointer.
  const QPoint at = AddEffectGlyphSwitch ? AddEffectGlyphSwitch->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
  AddEffectPopupMenu->popup(at);
}

// May be called again: the button is made only once, and only a Mode 1 preset is converted. The
// conversion comes before the page is chosen, because block 7 is looked up in the converted chain,
// and the layout runs before the drawing so that the picture gets its new size.
void TVantorelMainForm::SwitchToBlockDiagramLayout() {
  if (Pages) {
    Pages->BottomPanelHeight = 120;
    Pages->TopPanelHeight = 170;
  }
  SignalPathMargin = 10;
  if (!AddEffectGlyphSwitch) {
    AddEffectGlyphSwitch = new TGlyphSwitch(this);
    AddEffectGlyphSwitch->setObjectName("AddEffectGlyphSwitch");
    AddEffectGlyphSwitch->SetKind(skButton);
    AddEffectGlyphSwitch->SetCaption("+");
    AddEffectGlyphSwitch->OnClick = [this](TController*) { AddEffectGlyphSwitchClick(); };
  }
  // Beside the signal path; the pages' layout places both.
  AddEffectGlyphSwitch->show();
  if (Doc.Preset && Doc.Preset->Mode == 1) {
    // Held only for the conversion; the page binding and drawing below run without the pause.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.Preset->ConvertToV2();
  }
  if (Doc.Preset && Doc.Preset->Chain && Doc.Preset->Chain->BlockCount() > 7) BindSelectedBlockPage(7);
  if (Pages) Pages->FormResize();
  DrawSignalPath();
}
