// The main window's Curves page: both halves made in the Curves sheet and
// their signals connected, the page's layout on resize (the halves, the
// target tools and the command buttons the window owns), and the window's
// calls into the halves.

#include <QEvent>

#include <algorithm>

#include "app/commands/CurveFileCommands.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/WindowLayout.h"
#include "controls/ColorWheelController.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/MultiRangeScrollBar.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/VantorelPreset.h"

namespace {

// Lays the page out whenever the sheet changes size.
class TSheetResizeFilter : public QObject {
public:
  TSheetResizeFilter(TVantorelMainForm& form, QObject* parent) : QObject(parent), F(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == F.CurvesTabSheet && event->type() == QEvent::Resize) F.CurvesTabSheetResize();
    return false;
  }

private:
  TVantorelMainForm& F;
};

void Place(QWidget* w, const TLayoutRect& r, int32_t dx, int32_t dy) {
  if (w) w->setGeometry(r.Left - dx, r.Top - dy, std::max(r.Width, 1), std::max(r.Height, 1));
}

void Move(QWidget* w, int32_t left, int32_t top) {
  if (w) w->move(left, top);
}

}  // namespace

// ---------------------------------------------------------------- making the page

namespace {

// The target tools and their companions.
void CreateCurvesTargetTools(TVantorelMainForm& f, QWidget* sheet) {
  auto* tat = new TQelRadioGroup(sheet);
  tat->setObjectName("CurvesTATTypeRadioGroup");
  // One row of named tools: a face with no name says nothing to the user.
  tat->SetColumns(5);
  tat->SetItems({"Grey", "Exact", "Color", "Hue", "Sat"});
  tat->SetItemIndex(-1);
  tat->hide();
  tat->OnChange = [&f](TController*) { f.CurvesTATTypeRadioGroupChange(); };
  tat->OnClick = [&f](TController*) { f.CurvesTATTypeRadioGroupChange(); };
  f.EditorTools.CurvesTATTypeRadioGroup = tat;
  f.EditorTools.ModelCurvesTATTypeRadioGroup = f.ModelCurvesPage->ModelCurvesTATTypeRadioGroup;
  f.BrushColor = new TQelColorWatch(sheet);
  f.BrushColor->setObjectName("BrushColor");
  f.BrushColor->setToolTip(QString::fromStdString(Tr("Reference color used for replace color tools")));
  f.BrushColor->hide();
  f.CurvesPickerColorShape = new TQelColorPlateShape(sheet);
  f.CurvesPickerColorShape->setObjectName("CurvesPickerColorShape");
  f.CurvesPickerColorShape->SetFillColor(11192550);
  f.CurvesPickerColorShape->hide();
  auto button = [&](const char* name, const char* caption) {
    auto* b = new TGlyphSwitch(sheet);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->hide();
    return b;
  };
  f.CurvesColorLMinusGlyphSwitch = button("CurvesColorLMinusGlyphSwitch", "L-");
  f.CurvesColorLPlusGlyphSwitch = button("CurvesColorLPlusGlyphSwitch", "L+");
  f.CurvesColorLMinusGlyphSwitch->OnClick = [&f](TController*) { f.CurvesColorLMinusGlyphSwitchChange(false); };
  f.CurvesColorLPlusGlyphSwitch->OnClick = [&f](TController*) { f.CurvesColorLMinusGlyphSwitchChange(true); };
  TGlyphSwitch* picker = button("CurvesColorPickerGlyphSwitch", "P");
  picker->OnClick = [&f](TController*) { f.CurvesColorPickerGlyphSwitchChange(); };
  f.EditorTools.CurvesColorPickerGlyphSwitch = picker;
}

}  // namespace

namespace {

// The picker companions of the RGB curves' target tools ("P", L-, L+).
void ShowPickerCompanions(TVantorelMainForm& f, bool visible) {
  if (f.CurvesPickerColorShape) f.CurvesPickerColorShape->setVisible(visible);
  if (f.CurvesColorLMinusGlyphSwitch) f.CurvesColorLMinusGlyphSwitch->setVisible(visible);
  if (f.CurvesColorLPlusGlyphSwitch) f.CurvesColorLPlusGlyphSwitch->setVisible(visible);
  if (TGlyphSwitch* p = f.EditorTools.CurvesColorPickerGlyphSwitch) {
    p->setVisible(visible);
    p->SetState(false);
  }
}

void ConnectModelCurvesPage(TVantorelMainForm& f, TModelCurvesPage* page) {
  QObject::connect(page, &TModelCurvesPage::CurvesPageSwitchSet, &f, [&f](bool on) { f.SetPageSwitch(piCurves, on); });
  QObject::connect(page, &TModelCurvesPage::ABPageSwitchSet, &f, [&f](bool on) { f.SetPageSwitch(piTransform, on); });
  QObject::connect(page, &TModelCurvesPage::HistogramsStale, &f, [&f] { f.UpdateModelCurvesHistograms(); });
  QObject::connect(page, &TModelCurvesPage::ABGridsChanged, &f, [&f] {
    for (TDisplacementGridBox* box : {f.ABGridBox(0), f.ABGridBox(1)})
      if (box) box->update();
  });
  QObject::connect(page, &TModelCurvesPage::CurveBoxActivated, &f,
                   [&f](TEnvelopeGraphBox* box) { f.ActiveCurveBox = box; });
  QObject::connect(page, &TModelCurvesPage::TargetToolChanged, &f, [&f](int item) {
    ShowPickerCompanions(f, item > 0);
    if (item == -1) {
      f.SelectToolForPage();
    } else {
      // A model tool parks the general tool selector and clears the RGB one.
      TEditorToolControls& t = f.EditorTools;
      if (t.ToolQelRadioGroup) t.ToolQelRadioGroup->SetItemIndex(ParkedItem(t.ToolQelRadioGroup->ItemIndex()));
      if (t.CurvesTATTypeRadioGroup) t.CurvesTATTypeRadioGroup->SetItemIndex(-1);
    }
    f.UpdateToolCursors();
  });
  QObject::connect(page, &TModelCurvesPage::FilmCurveSwitched, &f, [&f] { f.PageControl1Change(); });
  QObject::connect(page, &TModelCurvesPage::SignalPathStale, &f, [&f] { f.DrawSignalPath(); });
  QObject::connect(page, &TModelCurvesPage::LoadSingleCurveRequested, &f,
                   [&f] { f.CurveFiles->Loadsinglecurve1Click(); });
  QObject::connect(page, &TModelCurvesPage::SaveSingleCurveRequested, &f,
                   [&f] { f.CurveFiles->Savesinglecurve1Click(); });
}

void ConnectRGBCurvesPage(TVantorelMainForm& f, TRGBCurvesPage* page) {
  QObject::connect(page, &TRGBCurvesPage::CurvesPageSwitchSet, &f, [&f](bool on) { f.SetPageSwitch(piCurves, on); });
  // The Curves page to the front, as choosing its item does.
  QObject::connect(page, &TRGBCurvesPage::ShowPageRequested, &f, [&f] {
    if (!f.Pages || f.Pages->PageIndex() == piCurves) return;
    f.Pages->SelectPage(piCurves);
    f.Pages->PagesRadioGroupChange(f.Pages->PagesRadioGroup);
  });
  QObject::connect(page, &TRGBCurvesPage::ModeChanged, &f, [&f] { f.PageControl1Change(); });
  QObject::connect(page, &TRGBCurvesPage::ResetModelCurvesRequested, &f, [&f] {
    if (f.ModelCurvesPage) f.ModelCurvesPage->ResetModelCurves();
  });
  QObject::connect(page, &TRGBCurvesPage::EditLuminanceCurveRequested, &f, [&f] {
    if (f.ModelCurvesPage) f.ModelCurvesPage->EditLuminanceCurve();
  });
  QObject::connect(page, &TRGBCurvesPage::LoadCurvesRequested, &f,
                   [&f] { f.CurveFiles->LoadRGBCurvesMenuItemClick(); });
  QObject::connect(page, &TRGBCurvesPage::SaveCurvesRequested, &f,
                   [&f] { f.CurveFiles->SaveRGBCurvesMenuItemClick(); });
  page->SetImageView(f.ImageView());
  page->SetBlockEditing(f.SignalPath && f.SignalPath->BlockEditingEnabled);
}

}  // namespace

void TVantorelMainForm::CreateCurvesPages(QWidget* sheet) {
  if (!sheet || ModelCurvesPage) return;
  CurvesTabSheet = sheet;
  ModelCurvesPage = new TModelCurvesPage(PageContext(), sheet);
  ModelCurvesPage->setObjectName("ModelCurvesPage");
  ConnectModelCurvesPage(*this, ModelCurvesPage);
  RGBCurvesPage = new TRGBCurvesPage(PageContext(), sheet);
  RGBCurvesPage->setObjectName("RGBCurvesPage");
  ConnectRGBCurvesPage(*this, RGBCurvesPage);
  CreateCurvesTargetTools(*this, sheet);

  ActiveCurveBox = RGBCurvesPage->CurvesMRGBGraphBox;
  sheet->installEventFilter(new TSheetResizeFilter(*this, sheet));
  CurvesTabSheetResize();
}

// ---------------------------------------------------------------- layout

namespace {

// Which halves the page shows: both while the preset is fixed, else the one
// the selected effect edits. False when the selected effect has no half here
// (the page keeps its places).
bool ShownCurvesHalves(const TVantorelMainForm& f, bool& model, bool& rgb) {
  model = rgb = true;
  const bool fixed = !f.Doc.Preset || f.Doc.Preset->Mode == 1 || !(f.SignalPath && f.SignalPath->BlockEditingEnabled);
  if (fixed) return true;
  const uint8_t type = f.GetSelectedEffectType();
  if (type == 9) {
    rgb = false;
  } else if (type == 13) {
    model = false;
  } else {
    return false;
  }
  return true;
}

// The command buttons stand under the RGB box, right of the method and of
// the target tools, then in rows of their own: the boxes give up whole rows
// until every button has its place.
TCurvesPageLayout FittedCurvesLayout(const TVantorelMainForm& f, int32_t W, int32_t H, bool model, bool rgb,
                                     int32_t methodRowUsed) {
  std::vector<int32_t> widths;
  for (const TGlyphSwitch* b : f.CurvesCommandButtons) widths.push_back(editorpage::CommandButtonWidth(*b));
  const auto fits = [&](const TCurvesPageLayout& layout) {
    for (const QRect& placed : FlowOnShelves(CurvesCommandShelves(layout, methodRowUsed, H), widths))
      if (placed.isEmpty()) return false;
    return true;
  };
  TCurvesPageLayout l = CurvesPageLayout(W, H, model, rgb);
  for (int32_t rows = 1; rgb && !fits(l) && rows <= static_cast<int32_t>(widths.size()); ++rows)
    l = CurvesPageLayout(W, H, model, rgb, rows);
  return l;
}

void PlaceModelHalf(TModelCurvesPage& m, const TCurvesPageLayout& l, int32_t W, int32_t H, bool model, bool rgb) {
  m.setGeometry(0, 0, rgb && !l.Stacked ? std::max(l.RGBArea.Left, 1) : std::max(W, 1),
                rgb && l.Stacked ? std::max(l.RGBArea.Top, 1) : std::max(H, 1));
  m.setVisible(model);
  Move(m.CurvesSaturationLuminocityResetButton, l.ModelResetLeft, l.ModelTop);
  // A selector never runs under its half's menu switch.
  m.SatLumRadioGroup->setGeometry(
      l.ModelSelectorLeft, l.ModelTop,
      std::max(std::min(CurvesSelectorWidth, l.ModelMenuLeft - 4 - l.ModelSelectorLeft), 40), CurvesSelectorHeight);
  Move(m.CurvesPopupMenuGlyphSwitch, l.ModelMenuLeft, l.ModelTop);
  Place(m.CurvesSaturationLuminanceGraphBox, l.ModelBox, 0, 0);
}

// The RGB half at its area, its controls in the half's own coordinates.
void PlaceRGBHalf(TRGBCurvesPage& r, const TCurvesPageLayout& l, int32_t W, int32_t H, bool rgb) {
  const int32_t L = l.RGBArea.Left, T = l.RGBArea.Top;
  r.setGeometry(L, T, std::max(W - L, 1), std::max(H - T, 1));
  r.setVisible(rgb);
  Move(r.CurvesMRGBResetGlyphSwitch, l.RGBResetLeft - L, l.RGBTop - T);
  r.CurvesMRGBRadioGroup->setGeometry(
      l.RGBSelectorLeft - L, l.RGBTop - T,
      std::max(std::min(CurvesRGBSelectorWidth, l.RGBMenuLeft - 8 - CurvesDepthMinWidth - l.RGBSelectorLeft), 40), 24);
  if (auto* menu = r.findChild<QWidget*>("MRGBCurvesPopupMenuGlyphSwitch")) Move(menu, l.RGBMenuLeft - L, l.RGBTop - T);
  Move(r.CurvesMasterBeforeAfterGlyphSwitch, l.BeforeAfter.Left - L, l.BeforeAfter.Top - T);
  Place(r.CurvesMRGBGraphBox, l.RGBBox, L, T);
  Place(r.CurvesMasterModeGlyphSwitch, l.ModeSwitch, L, T);
  const std::array<TColorWheelController*, 3> wheels{r.ColorWheelOffset, r.ColorWheelGamma, r.ColorWheelGain};
  for (size_t k = 0; k < 3; ++k) Place(wheels[k], l.Wheels[k], L, T);
  Place(r.RingsMultiRangeScrollBar, l.Rings, L, T);
  // The controls the layout leaves alone go under the box.
  const int32_t below = l.RGBBox.Top + l.RGBBox.Height + CurvesMethodRowOffset - T;
  Move(r.CurvesExtractorMethodComboBox, l.RGBBox.Left - L, below);
  Move(r.DegradeMaskedSwitch, l.RGBBox.Left - L + r.CurvesExtractorMethodComboBox->width() + 4, below);
}

// The target tools and their companions, under the RGB half's box.
void PlaceCurvesTools(TVantorelMainForm& f, const TCurvesPageLayout& l, bool rgb) {
  const int32_t toolsLeft = l.RGBBox.Left, toolsTop = l.RGBBox.Top + l.RGBBox.Height + CurvesToolsRowOffset;
  if (TQelRadioGroup* tat = f.EditorTools.CurvesTATTypeRadioGroup) {
    tat->setGeometry(toolsLeft, toolsTop, CurvesTATWidth, 20);
    tat->setVisible(rgb);
  }
  // The replace tools' colour stands in the tools panel's picker strip.
  int32_t x = toolsLeft + CurvesTATWidth + 4;
  for (QWidget* w :
       std::initializer_list<QWidget*>{f.EditorTools.CurvesColorPickerGlyphSwitch, f.CurvesPickerColorShape,
                                       f.CurvesColorLMinusGlyphSwitch, f.CurvesColorLPlusGlyphSwitch}) {
    if (w) w->setGeometry(x, toolsTop, 24, 20);
    x += CurvesToolCompanionPitch;
  }
}

// The depth slider fills what the selector leaves before the menu switch;
// the command buttons go on the shelves.
void PlaceDepthAndCommands(TVantorelMainForm& f, const TCurvesPageLayout& l, int32_t H, int32_t methodRowUsed) {
  TRGBCurvesPage& r = *f.RGBCurvesPage;
  const int32_t L = l.RGBArea.Left, T = l.RGBArea.Top;
  const int32_t depthLeft = r.CurvesMRGBRadioGroup->x() + r.CurvesMRGBRadioGroup->width() + 4;
  r.CurvesRGBDepthGlyphScrollBar->setGeometry(depthLeft, l.DepthTop - T,
                                              std::max(l.RGBMenuLeft - L - 4 - depthLeft, CurvesDepthMinWidth), 18);
  // The shelves are in the page's coordinates, the buttons on the RGB half.
  std::vector<QRect> shelves = CurvesCommandShelves(l, methodRowUsed, H);
  for (QRect& shelf : shelves) shelf.translate(-L, -T);
  editorpage::PlaceOnShelves(f.CurvesCommandButtons, shelves);
}

}  // namespace

void TVantorelMainForm::CurvesTabSheetResize() {
  if (!CurvesTabSheet || !ModelCurvesPage || !RGBCurvesPage) return;
  bool model = true, rgb = true;
  if (!ShownCurvesHalves(*this, model, rgb)) return;
  const int32_t W = CurvesTabSheet->width(), H = CurvesTabSheet->height();
  TRGBCurvesPage& r = *RGBCurvesPage;
  const int32_t methodRowUsed = r.CurvesExtractorMethodComboBox->width() + 4 + r.DegradeMaskedSwitch->width();
  const TCurvesPageLayout l = FittedCurvesLayout(*this, W, H, model, rgb, methodRowUsed);
  PlaceModelHalf(*ModelCurvesPage, l, W, H, model, rgb);
  PlaceRGBHalf(r, l, W, H, rgb);
  r.UpdateWheelsVisibility(rgb);
  PlaceCurvesTools(*this, l, rgb);
  PlaceDepthAndCommands(*this, l, H, methodRowUsed);
  UpdateModelCurvesHistograms();
  UpdateRGBCurvesHistograms();
}

// ---------------------------------------------------------------- film curve, luminance curve

void TVantorelMainForm::FilmCurveComboBoxControllerChange(TController* sender) {
  // The selector's Tag is the first stage it feeds.
  const auto* control = dynamic_cast<const TControlWidget*>(sender);
  if (ModelCurvesPage) ModelCurvesPage->FilmCurveComboBoxControllerChange(control ? control->Tag : 1);
}

void TVantorelMainForm::MakeLightnessCurveGlyphSwitchClick() {
  if (ModelCurvesPage) ModelCurvesPage->MakeLightnessCurveGlyphSwitchClick();
}

// ---------------------------------------------------------------- the hooks

void TVantorelMainForm::RandomizeCurvesPage() {
  if (RGBCurvesPage) RGBCurvesPage->Randomizecurves1Click();
}

void TVantorelMainForm::ShowExtractedRGBCurves() {
  if (RGBCurvesPage) RGBCurvesPage->ShowExtractedCurves();
}
