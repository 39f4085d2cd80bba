/*
 * Previews smoothing on the document's external LUT. Showing the dialog copies the stage's LUT;
 * each change of a setting smooths that untouched copy into a second LUT, and one of the two is
 * then copied into the stage, depending on "Show effect". Both copies are released when the dialog
 * finishes, and without them the smoothing steps do nothing. One dialog instance is kept between
 * uses, so its method, iterations and protect switches carry over to the next showing.
 */
#include "app/dialogs/VantorelSmoothDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

#include <algorithm>

#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "controls/ToolWindowPlacement.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

namespace {

std::unique_ptr<TVantorelSmoothDlg> Instance;

}  // namespace

// Points into the stage's own LUT, so writes through it change the document. A null result stands
// for either a missing preset or a missing external LUT unit.
T3DLut* TVantorelSmoothDlg::StageLut() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return nullptr;
  return &FDoc.Preset->ExternalLUT->Lut;
}

// The stage takes a copy; the calculator must not read it meanwhile.
void TVantorelSmoothDlg::PutIntoStage(const T3DLut& lut) {
  T3DLut* stage = StageLut();
  // Past this check FDoc.Preset and its ExternalLUT are known to be non-null, which the ResetCache
  // line relies on.
  if (!stage) return;
  {
    // The pause lasts as long as this guard, so the block's closing brace ends it; the resize, the
    // copy and the invalidation must stay inside.
    auto pause = FDoc.PauseCalculator();
    if (stage->NumLevels != lut.NumLevels) stage->SetSize(lut.NumLevels);
    stage->CopyFrom(&lut);
    FDoc.InvalidateLutStages(0);
  }
  // A preset may have no chain; the LUT is still stored and announced then.
  if (FDoc.Preset->Chain) FDoc.Preset->Chain->ResetCache(FDoc.Preset->ExternalLUT);
  emit StageChanged();
  FDoc.UpdateImage(true, false);
}

TVantorelSmoothDlg::TVantorelSmoothDlg(TVantorelDocument& doc, QWidget* parent) : QDialog(parent), FDoc(doc) {
  setWindowTitle(QString::fromStdString(Tr("3DLUT Smoothing")));
  MarkPreviewDialog(*this);
  setFixedSize(360, 200);
  auto* methodLabel = new QLabel(QString::fromStdString(Tr("Method")), this);
  methodLabel->setGeometry(8, 10, 80, 20);
  LutSmoothingMethodComboBox = new QComboBox(this);
  LutSmoothingMethodComboBox->setGeometry(96, 8, 256, 24);
  // The item's position becomes Settings().Method, so the order matters: "Only noise" is 2, for
  // example. Only the shown text is translated.
  for (const char* item : {"Smooth All", "Only tensions", "Only noise", "Only midtones", "Only luminance",
                           "Neutral to Saturated", "Hue/Lum SXY", "Hue/Lum HSL"})
    LutSmoothingMethodComboBox->addItem(QString::fromStdString(Tr(item)));
  LutSmoothingMethodComboBox->setCurrentIndex(0);
  auto* iterLabel = new QLabel(QString::fromStdString(Tr("Iterations")), this);
  iterLabel->setGeometry(8, 42, 80, 20);
  SmoothIterationsScrollBar = new QSlider(Qt::Horizontal, this);
  SmoothIterationsScrollBar->setGeometry(96, 40, 256, 24);
  SmoothIterationsScrollBar->setRange(1, 20);
  SmoothIterationsScrollBar->setValue(1);
  SmoothIterationsScrollBar->setToolTip(
      QString::fromStdString(Tr("Number of smoothing iterations. Increase to get more smooting.")));
  ProtectNeutralsGlyphSwitch = new QCheckBox(QString::fromStdString(Tr("Protect neutrals")), this);
  ProtectNeutralsGlyphSwitch->setGeometry(8, 76, 170, 22);
  ProtectNeutralsGlyphSwitch->setToolTip(QString::fromStdString(Tr("Lock neutral colors of 3DLUT from smoothing")));
  ProtectBlacksGlyphSwitch = new QCheckBox(QString::fromStdString(Tr("Protect blacks")), this);
  ProtectBlacksGlyphSwitch->setGeometry(182, 76, 170, 22);
  ProtectBlacksGlyphSwitch->setToolTip(QString::fromStdString(Tr("Lock dark colors of 3DLUT from smoothing")));
  ShowEffectCheckBox = new QCheckBox(QString::fromStdString(Tr("Show effect")), this);
  ShowEffectCheckBox->setGeometry(8, 110, 170, 22);
  ShowEffectCheckBox->setChecked(true);
  MatchOKButton = new QPushButton(QString::fromStdString(Tr("OK")), this);
  MatchOKButton->setGeometry(164, 160, 90, 26);
  MatchOKButton->setDefault(true);
  MatchCancelButton = new QPushButton(QString::fromStdString(Tr("Cancel")), this);
  MatchCancelButton->setGeometry(262, 160, 90, 26);

  // Connected after the initial values are set, so construction starts no smoothing.
  connect(LutSmoothingMethodComboBox, &QComboBox::currentIndexChanged, this, [this](int) { ApplySmoothing(); });
  connect(ProtectNeutralsGlyphSwitch, &QCheckBox::toggled, this, [this](bool) { ApplySmoothing(); });
  connect(ProtectBlacksGlyphSwitch, &QCheckBox::toggled, this, [this](bool) { ApplySmoothing(); });
  // The end of a change of "Iterations": a release, or a keyboard step.
  connect(SmoothIterationsScrollBar, &QSlider::sliderReleased, this, [this] { ApplySmoothing(); });
  // During a drag the slider is down and the intermediate values are skipped: dragging from 1 to 7
  // smooths once, on release, with 7. A key press changes the value with the slider up and smooths
  // at once.
  connect(SmoothIterationsScrollBar, &QSlider::valueChanged, this, [this](int) {
    if (!SmoothIterationsScrollBar->isSliderDown()) ApplySmoothing();
  });
  // Unlike toggled, clicked is not emitted by setChecked, so only the user's action gets here.
  connect(ShowEffectCheckBox, &QCheckBox::clicked, this, [this] { ShowSmoothingResult(); });
  connect(MatchOKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(MatchCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TVantorelSmoothDlg::~TVantorelSmoothDlg() = default;

TSmoothingSettings TVantorelSmoothDlg::Settings() const {
  TSmoothingSettings s;
  s.Method = LutSmoothingMethodComboBox->currentIndex();
  s.Iterations = SmoothIterationsScrollBar->value();
  s.ProtectNeutrals = ProtectNeutralsGlyphSwitch->isChecked();
  s.ProtectBlacks = ProtectBlacksGlyphSwitch->isChecked();
  // Alt is read at the moment of the call, so it must be held while a change triggers the
  // smoothing.
  s.ShowMask = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  return s;
}

void TVantorelSmoothDlg::FormShow() {
  SavedLut.reset();
  WorkLut.reset();
  const T3DLut* stage = StageLut();
  // With no LUT, or fewer than two levels, both copies stay null and later control changes have no
  // effect.
  if (!stage || stage->NumLevels < 2) return;
  SavedLut = std::make_unique<T3DLut>();
  SavedLut->SetSize(stage->NumLevels);
  SavedLut->CopyFrom(stage);
  WorkLut = std::make_unique<T3DLut>();
  // FBusy makes ApplySmoothing return early, so it must be back at zero before the call below.
  ++FBusy;
  ShowEffectCheckBox->setChecked(true);
  --FBusy;
  ApplySmoothing();
}

void TVantorelSmoothDlg::FormClose() {
  SavedLut.reset();
  WorkLut.reset();
}

void TVantorelSmoothDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window.
  // Running FormShow then would take the already smoothed stage LUT as the original.
  if (!event->spontaneous()) FormShow();
}

void TVantorelSmoothDlg::done(int result) {
  // The base call emits finished and accepted or rejected, so directly connected slots still find
  // both LUTs; they are gone once done returns.
  QDialog::done(result);
  FormClose();
}

void TVantorelSmoothDlg::ApplySmoothing() {
  if (!SavedLut || !WorkLut || FBusy > 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Starting from SavedLut each time keeps runs from adding up: 3 iterations followed by a change
  // to 5 gives 5, not 8.
  ApplySmoothingTo(*SavedLut, *WorkLut, Settings());
  QApplication::restoreOverrideCursor();
  ShowSmoothingResult();
}

void TVantorelSmoothDlg::ShowSmoothingResult() {
  if (!SavedLut || !WorkLut || FBusy > 0) return;
  PutIntoStage(ShowEffectCheckBox->isChecked() ? *WorkLut : *SavedLut);
}

// The document counts only when the dialog is created; later calls return the existing one, still
// bound to the first document, which must outlive it.
TVantorelSmoothDlg& VantorelSmoothDlg(TVantorelDocument& doc) {
  if (!Instance) Instance = std::make_unique<TVantorelSmoothDlg>(doc, nullptr);
  return *Instance;
}

// Invalidates references returned earlier; the next request builds a new dialog with default
// settings.
void FreeSmoothDlg() { Instance.reset(); }
