// The mask controls of the Tools page on the window: their handlers, the 3D
// mask commands, the HSL picture and the random mask (the rules they apply
// live in MaskPage.cpp).

#include <QEvent>
#include <QResizeEvent>
#include <QMenu>

#include <cmath>
#include <exception>
#include <numbers>

#include "app/pages/ChannelsPage.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/MaskPage.h"
#include "app/pages/WindowLayout.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
#include "app/pages/VolumePage.h"
#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/HSLMaskPreview.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "platform/PlatformKeys.h"
#include "platform/TBitmap.h"

namespace {

using TFlag = TVantorelDistributionCalculator::TFlag;
namespace ep = editorpage;

void Raise(TVantorelMainForm& form, TFlag flag) {
  if (form.Doc.DistributionCalculator) form.Doc.DistributionCalculator->Set(flag, true);
}

void Park(TQelRadioGroup* g) {
  if (g && g->ItemIndex() >= 0) g->SetItemIndex(ParkedItem(g->ItemIndex()));
}

}  // namespace

// ---- creation ----

TMaskPage::TMaskPage(TVantorelMainForm& form, QWidget* parent) : QWidget(parent), FForm(form) {
  setObjectName("MaskPage");
  CreateControls();
  Connect();
}

TMaskPage::~TMaskPage() {
  TPresetControls& c = FForm.PresetControls;
  if (c.Mask1ChannelComboBoxController == Mask1ChannelComboBoxController) {
    c.MaskCurveEnvelopeGraphBoxes = {};
    c.MaskEnableCurveGlyphSwitches = {};
    c.Mask1ChannelComboBoxController = c.MaskPreviewGlyphSwitch = c.MaskInvertGlyphSwitch = nullptr;
    c.ToolsMask1ColorShape = c.MaskMethodComboBox = c.MaskDestinationComboBox = nullptr;
  }
  if (FForm.EditorTools.ToolsMask1ColorPickerButton == ToolsMask1ColorPickerButton)
    FForm.EditorTools.ToolsMask1ColorPickerButton = nullptr;
}

namespace {

// A named control at a fixed place of the page.
TGlyphSwitch* PlacedSwitch(QWidget* parent, const char* name, TSwitchKind kind, const char* caption, int32_t x,
                           int32_t y, int32_t w) {
  auto* s = ep::Named(new TGlyphSwitch(parent), name);
  s->SetKind(kind);
  s->SetCaption(caption);
  s->setGeometry(x, y, w, 20);
  return s;
}

TQelComboBoxController* PlacedCombo(QWidget* parent, const char* name, const char* items, int32_t x, int32_t w) {
  auto* c = ep::Named(new TQelComboBoxController(parent), name);
  c->SetCaption(items);
  c->setGeometry(x, 4, w, 20);
  return c;
}

}  // namespace

void TMaskPage::CreateControls() {
  CreateSelectors();
  CreateSwitchRows();
  CreateCurveBoxes();
  CreateHSLControls();
  CreateMenu();
}

// The top row: the mask's channel, its method and where it applies.
void TMaskPage::CreateSelectors() {
  Mask1ChannelComboBoxController =
      PlacedCombo(this, "Mask1ChannelComboBoxController",
                  "Red;Green;Blue;CMYK Cyan;CMYK Magenta;CMYK Yellow;CMYK K;RGBW White;Luminance;Hue;Saturation;Warmth;"
                  "LAB AB distance;LAB LAB distance;HSPe AB distance;A HSP sat;A HSP phase;RGB distance;Difference;"
                  "Color difference;HSP;LCH;3D HSL",
                  4, 150);
  ++Mask1ChannelComboBoxController->ChangeLock;
  Mask1ChannelComboBoxController->SetSelectorPosition(8);
  --Mask1ChannelComboBoxController->ChangeLock;
  MaskMethodLabel = new QWidget(this);
  MaskMethodLabel->setObjectName("MaskMethodLabel");
  MaskMethodLabel->setGeometry(158, 4, 4, 20);
  MaskMethodComboBox = PlacedCombo(this, "MaskMethodComboBox", "Fade;Limit;Fit", 164, 80);
  MaskDestinationComboBox = PlacedCombo(
      this, "MaskDestinationComboBox",
      "All;Channel mixer;CM+Vol;CM-CL;CM-Curves;Curves;All except ExtLUT;To Image Input;To Image Output", 248, 150);
}

// The switch row under the selectors and the colour row under it.
void TMaskPage::CreateSwitchRows() {
  MaskPreviewGlyphSwitch = PlacedSwitch(this, "MaskPreviewGlyphSwitch", skTumbler, "Preview", 4, 28, 70);
  MaskInvertGlyphSwitch = PlacedSwitch(this, "MaskInvertGlyphSwitch", skTumbler, "Invert", 78, 28, 70);
  MaskRandomizeGlyphSwitch = PlacedSwitch(this, "MaskRandomizeGlyphSwitch", skButton, "Randomize", 152, 28, 80);
  MaskCurveResetGlyphSwitch = PlacedSwitch(this, "MaskCurveResetGlyphSwitch", skButton, "", 236, 28, 20);
  ToolsMaskEnableGlyphSwitch = PlacedSwitch(this, "ToolsMaskEnableGlyphSwitch", skTumbler, "Mask", 260, 28, 60);
  ToolsMaskEnableGlyphSwitch->hide();
  ToolsMask1ColorShape = ep::Named(new TQelColorPlate(this), "ToolsMask1ColorShape");
  ToolsMask1ColorShape->setGeometry(4, 52, 40, 20);
  ToolsMask1ColorPickerButton = PlacedSwitch(this, "ToolsMask1ColorPickerButton", skTumbler, "P", 48, 52, 20);
  MaskHueMinusGlyphSwitch = PlacedSwitch(this, "MaskHueMinusGlyphSwitch", skButton, "H-", 72, 52, 30);
  MaskHuePlusGlyphSwitch = PlacedSwitch(this, "MaskHuePlusGlyphSwitch", skButton, "H+", 104, 52, 30);
  MaskSatMinusGlyphSwitch = PlacedSwitch(this, "MaskSatMinusGlyphSwitch", skButton, "S-", 136, 52, 30);
  MaskSatPlusGlyphSwitch = PlacedSwitch(this, "MaskSatPlusGlyphSwitch", skButton, "S+", 168, 52, 30);
}

// The three mask curves, each with its switch on the left.
void TMaskPage::CreateCurveBoxes() {
  const char* boxNames[3] = {"Mask1CurveEnvelopeGraphBox", "Mask2CurveEnvelopeGraphBox", "Mask3CurveEnvelopeGraphBox"};
  const char* enableNames[3] = {"Mask1EnableCurveGlyphSwitch", "Mask2EnableCurveGlyphSwitch",
                                "Mask3EnableCurveGlyphSwitch"};
  for (int k = 0; k < 3; ++k) {
    auto* box = new TEnvelopeGraphBox(this);
    box->setObjectName(boxNames[k]);
    box->setGeometry(28, 80 + 84 * k, 400, k == 0 ? 230 : 80);
    MaskCurveEnvelopeGraphBoxes[static_cast<size_t>(k)] = box;
    MaskEnableCurveGlyphSwitches[static_cast<size_t>(k)] =
        PlacedSwitch(this, enableNames[k], skTumbler, "", 4, 80 + 84 * k, 20);
  }
}

// The 3D HSL mask's commands and its picture.
void TMaskPage::CreateHSLControls() {
  Mask3DPanel = new QWidget(this);
  Mask3DPanel->setObjectName("Mask3DPanel");
  // Beside the HSL picture.
  Mask3DPanel->setGeometry(268, 80, 280, 48);
  const char* captions[7] = {"Invert", "Smooth", "Sharpen", "Clear", "Fill", "Expand", "Contract"};
  const char* names[7] = {"Mask3DInvertGlyphSwitch", "Mask3DSmoothGlyphSwitch", "Mask3DSharpenGlyphSwitch",
                          "Mask3DClearGlyphSwitch",  "Mask3DFillGlyphSwitch",   "Mask3DExpandGlyphSwitch",
                          "Mask3DContractGlyphSwitch"};
  for (int k = 0; k < 7; ++k)
    Mask3DSwitches[static_cast<size_t>(k)] =
        PlacedSwitch(Mask3DPanel, names[k], skButton, captions[k], (k % 4) * 70, (k / 4) * 24, 66);
  LutHSLMaskImage = new TQelImageDraggable(this);
  LutHSLMaskImage->setObjectName("LutHSLMaskImage");
  LutHSLMaskImage->setGeometry(4, 80, 256, 256);
  LutHSLMaskImage->YMin = 0;
  LutHSLMaskImage->YMax = 300;
}

// The page's menu, two of its items also in the window's menus, and the
// switch that opens it.
void TMaskPage::CreateMenu() {
  ShowMaskPreview1 = new QAction(QString::fromStdString(Tr("Show mask preview")), this);
  ShowMaskPreview1->setCheckable(true);
  Create3DHSLMaskfromAlphaSelection1 =
      new QAction(QString::fromStdString(Tr("Create 3DHSL Mask from Alpha Selection")), this);
  MenuMaskSavePagePresetToFile = new QAction(QString::fromStdString(Tr("Save Tab preset to file...")), this);
  ResetTab1 = new QAction(QString::fromStdString(Tr("Reset Mask")), this);
  MaskMenu = new QMenu(this);
  MaskMenu->setObjectName("MaskMenu");
  MaskMenu->addAction(ResetTab1);
  MaskMenu->addAction(ShowMaskPreview1);
  MaskMenu->addAction(Create3DHSLMaskfromAlphaSelection1);
  MaskMenu->addAction(MenuMaskSavePagePresetToFile);
  if (FForm.Pages && FForm.Pages->MenuView) FForm.Pages->MenuView->addAction(ShowMaskPreview1);
  if (FForm.Pages && FForm.Pages->MenuEdit) FForm.Pages->MenuEdit->addAction(Create3DHSLMaskfromAlphaSelection1);
  // The page's menu switch keeps to the sheet's right edge.
  MasksPopupMenuGlyphSwitch =
      PlacedSwitch(this, "MasksPopupMenuGlyphSwitch", skButton, "", std::max(0, width() - 27), 2, 24);
}

void TMaskPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (MasksPopupMenuGlyphSwitch) MasksPopupMenuGlyphSwitch->move(std::max(0, width() - 27), 2);
  for (TEnvelopeGraphBox* box : MaskCurveEnvelopeGraphBoxes)
    if (box) box->resize(std::max(MaskCurveWidth(width()), 40), box->height());
}

void TMaskPage::Connect() {
  for (TQelComboBoxController* c : {Mask1ChannelComboBoxController, MaskMethodComboBox, MaskDestinationComboBox})
    c->OnChange = [this](TController* s) { Mask1ChannelComboBoxControllerChange(s); };
  for (size_t k = 0; k < 3; ++k) {
    TEnvelopeGraphBox* box = MaskCurveEnvelopeGraphBoxes[k];
    box->OnChange = [this](TEnvelopeGraphBox*) {
      FForm.InvalidateMaskStage();
      if (FForm.Doc.UpdateLockCount == 0) ep::UpdateImage(FForm);
    };
    box->OnChangeEnd = [this](TEnvelopeGraphBox*) { MaskCurveChangeEnd(); };
    MaskEnableCurveGlyphSwitches[k]->OnClick = [this](TController* s) { MaskEnableCurveGlyphSwitchClick(s); };
  }
  MaskCurveResetGlyphSwitch->OnClick = [this](TController*) { MaskCurveResetGlyphSwitchClick(); };
  MaskPreviewGlyphSwitch->OnChange = [this](TController*) { MaskPreviewGlyphSwitchChange(); };
  MaskPreviewGlyphSwitch->OnClick = [this](TController*) { MaskPreviewGlyphSwitchClick(); };
  MaskInvertGlyphSwitch->OnClick = [this](TController*) { MaskInvertGlyphSwitchClick(); };
  ToolsMaskEnableGlyphSwitch->OnClick = [this](TController*) { ToolsMaskEnableGlyphSwitchClick(); };
  ToolsMaskEnableGlyphSwitch->OnChange = [this](TController*) {
    FForm.DrawSignalPath();
  };
  ToolsMask1ColorShape->OnChange = [this](TController*) { ToolsMask1ColorShapeChange(); };
  for (TGlyphSwitch* s : {MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch, MaskSatMinusGlyphSwitch,
                          MaskSatPlusGlyphSwitch})
    s->OnClick = [this](TController* c) { MaskHueMinusGlyphSwitchChange(c); };
  ToolsMask1ColorPickerButton->OnChange = [this](TController*) { ToolsMask1ColorPickerButtonChange(); };
  for (size_t k = 0; k < Mask3DSwitches.size(); ++k) {
    const auto command = static_cast<TMask3DCommand>(k);
    Mask3DSwitches[k]->OnClick = [this, command](TController*) { Mask3DExpandGlyphSwitchClick(command); };
  }
  MaskRandomizeGlyphSwitch->OnClick = [this](TController*) { MaskRandomizeGlyphSwitchClick(); };
  MaskCurveEnvelopeGraphBoxes[0]->installEventFilter(this);
  LutHSLMaskImage->OnDragged = [this](TQelImage*) { LutHSLMaskImageDragged(); };
  connect(ShowMaskPreview1, &QAction::triggered, this, [this] { Showmaskpreview1Click(); });
  connect(ResetTab1, &QAction::triggered, this, [this] { FForm.ResetTab1Click(); });
  MasksPopupMenuGlyphSwitch->OnClick = [this](TController*) { MasksPopupMenuGlyphSwitchClick(); };
  connect(Create3DHSLMaskfromAlphaSelection1, &QAction::triggered, this,
          [this] { Create3DHSLMaskfromAlphaSelection1Click(); });
  connect(MenuMaskSavePagePresetToFile, &QAction::triggered, this,
          [this] { SavePagePresetToFile(FForm, TPagePresetKind::Mask); });
}

bool TMaskPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MaskCurveEnvelopeGraphBoxes[0] && event->type() == QEvent::Resize)
    Raise(FForm, TVantorelDistributionCalculator::dfToolsPageMaskCurves);
  return QWidget::eventFilter(watched, event);
}

// ---- the unit ----

TMaskAdjustments* TMaskPage::Unit() const { return FForm.Doc.Preset ? FForm.Doc.Preset->Mask : nullptr; }

void TMaskPage::MarkMaskLutStale() {
  if (!FForm.Doc.PresetCalculator) return;
  const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
  FForm.Doc.PresetCalculator->MaskWorkLut.Computed = 0;
  FForm.Doc.PresetCalculator->MaskStepLut.Computed = 0;
}

void TMaskPage::UnitChanged() {
  if (FForm.Doc.Preset && FForm.Doc.Preset->Chain && Unit()) FForm.Doc.Preset->Chain->ResetCache(Unit());
}

void TMaskPage::ApplyLayout() {
  const int32_t channel = Mask1ChannelComboBoxController->SelectorPosition();
  const int32_t destination = MaskDestinationComboBox->SelectorPosition();
  const TMaskPageLayout l = MaskPageLayout(channel, destination);
  MaskMethodLabel->setVisible(l.MethodVisible);
  MaskMethodComboBox->setVisible(l.MethodVisible);
  if (TMaskAdjustments* u = Unit()) u->Curve1->Dots->SetCyclic(l.Curve1Cyclic);
  ToolsMask1ColorShape->setVisible(l.ReferenceVisible);
  if (!l.ReferenceVisible && ToolsMask1ColorPickerButton->State()) ToolsMask1ColorPickerButton->SetState(false);
  for (TGlyphSwitch* s : {ToolsMask1ColorPickerButton, MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch,
                          MaskSatMinusGlyphSwitch, MaskSatPlusGlyphSwitch})
    s->setVisible(l.ReferenceVisible);
  Mask3DPanel->setVisible(l.Panel3DVisible);
  LutHSLMaskImage->setVisible(l.Panel3DVisible);
  TEnvelopeGraphBox* first = MaskCurveEnvelopeGraphBoxes[0];
  first->setVisible(l.Curve1Visible);
  first->resize(first->width(), l.Curve1Height);
  for (size_t k = 1; k < 3; ++k) MaskCurveEnvelopeGraphBoxes[k]->setVisible(l.Curves23Visible);
  for (TGlyphSwitch* s : MaskEnableCurveGlyphSwitches) s->setVisible(l.Curves23Visible);
  first->update();
}

// ---- channel, method and destination ----

void TMaskPage::Mask1ChannelComboBoxControllerChange(TController*) {
  try {
    MarkMaskLutStale();
    if (FForm.Doc.UpdateLockCount == 0) {
      ep::SetPageSwitch(FForm, piMask, true);
      FForm.ImageChanged();
    }
    ApplyLayout();
    UnitChanged();
    ep::Invalidate(FForm, StageMaskKey);
    ep::RaiseDistributions(FForm);
    if (FForm.Doc.Preset) {
      const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
      FForm.Doc.Preset->Rebuild();
    }
    if (FForm.Doc.UpdateLockCount <= 0) {
      FForm.InvalidateMaskStage();
      if (FForm.Pages) FForm.Pages->PagesRadioGroupChange(nullptr);
      ep::UpdateImage(FForm);
      FForm.AddUndoStep(Tr("Switch Mask channel"), false);
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in Mask1ChannelComboBoxControllerChange");
  }
}

// ---- curves ----

void TMaskPage::MaskCurveChangeEnd() {
  if (FForm.Doc.UpdateLockCount == 0) FForm.AddUndoStep(Tr("Mask curve change"), false);
}

void TMaskPage::MaskEnableCurveGlyphSwitchClick(TController* sender) {
  MaskCurveEnvelopeGraphBoxes[0]->update();
  UnitChanged();
  FForm.InvalidateMaskStage();
  ep::UpdateImage(FForm);
  const auto* s = dynamic_cast<TGlyphSwitch*>(sender);
  FForm.AddUndoStep(Tr(s && s->State() ? "Switch mask curve On" : "Switch mask curve Off"), false);
}

void TMaskPage::MaskCurveResetGlyphSwitchClick() {
  UnitChanged();
  FForm.ResetMask("Reset Mask curve");
  DrawHSLMaskImage();
}

// ---- preview, invert and the page's switch ----

void TMaskPage::MaskPreviewGlyphSwitchChange() {
  if (FForm.Doc.UpdateLockCount > 0) return;
  if (MaskPreviewGlyphSwitch->State()) ShowMaskPreview1->setChecked(true);
  ep::SetPageSwitch(FForm, piMask, true);
  UnitChanged();
  FForm.InvalidateMaskStage();
  FForm.UpdateImageStateLabel();
  ep::UpdateImage(FForm);
  FForm.AddUndoStep(Tr("Toggle Mask Preview"), false);
}

void TMaskPage::MaskPreviewGlyphSwitchClick() {
  FForm.DrawSignalPath();
}

void TMaskPage::MasksPopupMenuGlyphSwitchClick() {
  MaskMenu->popup(MasksPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
}

void TMaskPage::ShowMaskPreview1Click() {
  if (TMainFormPages* p = FForm.Pages) {
    if (!ShowMaskPreview1->isChecked() && p->ShowResult1) p->ShowResult1->setChecked(true);
  }
  MaskPreviewGlyphSwitch->SetState(!MaskPreviewGlyphSwitch->State());
  if (FForm.Pages) FForm.Pages->UpdateShowModeMenus();
}

void TMaskPage::MaskInvertGlyphSwitchClick() {
  UnitChanged();
  FForm.InvalidateMaskStage();
  ep::UpdateImage(FForm);
  FForm.AddUndoStep(Tr("Change Mask Invert"), false);
}

void TMaskPage::ToolsMaskEnableGlyphSwitchClick() {
  if (KeyStateDown(VK_CONTROL)) {
    ToolsMaskEnableGlyphSwitch->SetStateSilent(!ToolsMaskEnableGlyphSwitch->State());
    return;
  }
  FForm.AddUndoStep(Tr("Switch Mask"), false);
  ep::UpdateImage(FForm);
  if (MaskDestinationComboBox->SelectorPosition() != 0) {
    Raise(FForm, TVantorelDistributionCalculator::dfABPage);
    Raise(FForm, TVantorelDistributionCalculator::dfCLPage);
  }
  FForm.DrawSignalPath();
}

// ---- the reference colour ----

void TMaskPage::ToolsMask1ColorShapeChange() {
  // The bound parameter echoes every colour back through the plate while it
  // writes it; the plate's own report follows, and only that one counts.
  if (!AppReady || ToolsMask1ColorShape->ChangeLock > 0) return;
  MarkMaskLutStale();
  UnitChanged();
  FForm.InvalidateMaskStage();
  int32_t lo = 0, hi = 255;
  FForm.MaskHistogramRange(lo, hi);
  if (FForm.Doc.UpdateLockCount == 0) {
    FForm.AddUndoStep(Tr("Change Mask Reference color"), false);
    ep::UpdateImage(FForm);
  }
}

void TMaskPage::MaskHueMinusGlyphSwitchChange(TController* sender) {
  TReferenceNudge nudge = TReferenceNudge::HueMinus;
  if (sender == MaskHuePlusGlyphSwitch) nudge = TReferenceNudge::HuePlus;
  if (sender == MaskSatMinusGlyphSwitch) nudge = TReferenceNudge::SatMinus;
  if (sender == MaskSatPlusGlyphSwitch) nudge = TReferenceNudge::SatPlus;
  const uint32_t color = NudgeMaskReferenceColor(ToolsMask1ColorShape->GetColor() & 0xFFFFFFu, nudge);
  ToolsMask1ColorShape->SetColor(color);
  MarkMaskLutStale();
  UnitChanged();
  FForm.InvalidateMaskStage();
  ep::UpdateImage(FForm);
}

void TMaskPage::ToolsMask1ColorPickerButtonChange() {
  TEditorToolControls& t = FForm.EditorTools;
  if (ToolsMask1ColorPickerButton->State()) {
    Park(t.ToolQelRadioGroup);
    Park(t.ABGridTATTypeRadioGroup);
    Park(t.CurvesTATTypeRadioGroup);
  } else {
    FForm.SelectToolForPage();
  }
  FForm.UpdateToolCursors();
}

// ---- the 3D mask ----

void TMaskPage::Mask3DExpandGlyphSwitchClick(TMask3DCommand command) {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  MarkMaskLutStale();
  {
    const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
    ApplyMask3DCommand(u->Mask3D, command);
    UnitChanged();
  }
  DrawHSLMaskImage();
  FForm.InvalidateMaskStage();
  ep::UpdateImage(FForm);
  FForm.AddUndoStep(Tr(Mask3DCommandCaption(command)), false);
}

void TMaskPage::DrawHSLMaskImage() {
  TMaskAdjustments* u = Unit();
  if (!u || FForm.Doc.UpdateLockCount > 0) return;
  const int32_t w = std::max(1, LutHSLMaskImage->width()), h = std::max(1, LutHSLMaskImage->height());
  TImage32Holder image;
  if (!TImage32::Alloc(image.I, w, h)) return;
  const double angle = (((HSLMaskRotation % 360) + 360) % 360) * std::numbers::pi / 180.0;
  Draw3DLUTHSLMask(image.I, u->Mask3D, LutHSLMaskImage->YShift() / 100.0, angle);
  TBitmap bitmap(w, h, pf32bit);
  TImage32::CopyTo(image.I, bitmap);
  LutHSLMaskImage->SetBackground(bitmap);
  LutHSLMaskImage->update();
}

void TMaskPage::LutHSLMaskImageDragged() {
  HSLMaskRotation = LutHSLMaskImage->DragX();
  DrawHSLMaskImage();
}

void TMaskPage::Create3DHSLMaskfromAlphaSelection1Click() {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  ++FForm.Doc.UpdateLockCount;
  Mask1ChannelComboBoxController->SetSelectorPosition(MaskChannel3DHSL);
  --FForm.Doc.UpdateLockCount;
  const TImage64* source = nullptr;
  if (TImageWithZoom* view = FForm.EditorTools.ImageWithZoom1; view && view->Source.Is16())
    source = &view->Source.Image64;
  else if (FForm.Doc.SourceImage.Is16())
    source = &FForm.Doc.SourceImage.Image64;
  if (!source) return;
  ++FForm.Doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
    Build3DLUTHSLMaskFromSelection(*source, u->Mask3D);
    UnitChanged();
  }
  --FForm.Doc.UpdateLockCount;
  MarkMaskLutStale();
  DrawHSLMaskImage();
  FForm.AddUndoStep(Tr("Create 3DHSL Mask from Alpha Selection"), false);
  FForm.InvalidateMaskStage();
  ep::UpdateImage(FForm);
}

// ---- randomize ----

void TMaskPage::MaskRandomizeGlyphSwitchClick() {
  TMaskAdjustments* u = Unit();
  if (!u) return;
  try {
    ++FForm.Doc.UpdateLockCount;
    ep::SetPageSwitch(FForm, piMask, true);
    Mask1ChannelComboBoxController->SetSelectorPosition(RandomBelow(Uniform, 8));
    --FForm.Doc.UpdateLockCount;
  } catch (const std::exception&) {
    FForm.Doc.UpdateLockCount = std::max(0, FForm.Doc.UpdateLockCount - 1);
    ShowMessageLogged("Vantorel Pro: Exception in MaskRandomize 1");
    return;
  }
  try {
    int32_t lo = 0, hi = 255;
    FForm.MaskHistogramRange(lo, hi);
    ApplyLayout();
    if (FForm.Pages) FForm.Pages->PagesRadioGroupChange(nullptr);
    {
      const TVantorelDocument::TCalculatorPause pause = FForm.Doc.PauseCalculator();
      RandomizeMaskCurve(*u->Curve1->Dots, lo, hi, Uniform);
      UnitChanged();
    }
    FForm.InvalidateMaskStage();
    MaskCurveEnvelopeGraphBoxes[0]->update();
    FForm.AddUndoStep(Tr("Randomize mask"), true);
    ep::UpdateImage(FForm);
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in MaskRandomize 2");
  }
}

// ---- the window's side ----

void TVantorelMainForm::CreateMaskPage() {
  MaskPage = new TMaskPage(*this, Pages->TabSheets[piMask]);
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  TPresetControls& c = PresetControls;
  for (size_t k = 0; k < 3; ++k) {
    c.MaskCurveEnvelopeGraphBoxes[k] = MaskPage->MaskCurveEnvelopeGraphBoxes[k];
    c.MaskEnableCurveGlyphSwitches[k] = MaskPage->MaskEnableCurveGlyphSwitches[k];
  }
  c.Mask1ChannelComboBoxController = MaskPage->Mask1ChannelComboBoxController;
  c.MaskPreviewGlyphSwitch = MaskPage->MaskPreviewGlyphSwitch;
  c.MaskInvertGlyphSwitch = MaskPage->MaskInvertGlyphSwitch;
  c.ToolsMask1ColorShape = MaskPage->ToolsMask1ColorShape;
  c.MaskMethodComboBox = MaskPage->MaskMethodComboBox;
  c.MaskDestinationComboBox = MaskPage->MaskDestinationComboBox;
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  if (Doc.Preset) {
    BindMaskControls(c, Doc.Preset->Mask);
    if (Doc.Preset->MaskDestination)
      MaskPage->MaskDestinationComboBox->ConnectToParameter(Doc.Preset->MaskDestination, true);
  }
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

void TVantorelMainForm::RedrawMaskImage() { MaskPage->DrawHSLMaskImage(); }

void TVantorelMainForm::ShowMaskPreviewKey() {
  MaskPage->ShowMaskPreview1->setChecked(!MaskPage->ShowMaskPreview1->isChecked());
  MaskPage->ShowMaskPreview1Click();
}
