// The window's side of its dialogs: where each dialog is made, handed the
// document and what else it reads, and where the window connects what the
// dialog tells it; the menu commands that open them and keep or drop what
// they did.

#include "app/VantorelMainFormDialogs.h"

#include <QAction>
#include <QMenu>

#include <sstream>

#include "app/VantorelMainForm.h"
#include "app/commands/CommandTable.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelColorMatrixDlg.h"
#include "app/dialogs/VantorelGradientMatchingDlg.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/view/DisplayColor.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "platform/PlatformMessages.h"

// ---- matching colours to the reference ----

TVantorelColorMatchDlg* TVantorelMainForm::ColorMatchDlg() {
  if (!FColorMatchDlg) FColorMatchDlg = MakeColorMatchDlg();
  // The monitor profile may have changed since the dialog last showed.
  FColorMatchDlg->SetDisplayTransforms(DisplayTransformsNow());
  return FColorMatchDlg;
}

TVantorelColorMatchDlg* TVantorelMainForm::MakeColorMatchDlg() {
  auto* dialog = new TVantorelColorMatchDlg(Doc, ReferenceImage, this);
  connect(dialog, &TVantorelColorMatchDlg::ShowBeforeRequested, this, [this](bool before) { SetShowBefore(before); });
  connect(dialog, &TVantorelColorMatchDlg::ShowReferenceRequested, this, [this](bool on) { SetShowReference(on); });
  connect(dialog, &TVantorelColorMatchDlg::GridShapeChanged, this, [this] { DrawABDistribution(true); });
  connect(dialog, &TVantorelColorMatchDlg::ColorModelChanged, this, [this] {
    DrawABDistribution(true);
    PageControl1Change();
  });
  connect(dialog, &TVantorelColorMatchDlg::NextReferenceRequested, this,
          [this](bool next) { MenuFileLoadNextReferenceFileClick(next); });
  return dialog;
}

void TVantorelMainForm::CreateColorMatchCommands() {
  MenuEdit = Commands->Menu("Edit");
  MenuEditAutoMatchcolorstoReference1 = MenuEdit->addAction("Match colors to reference...");
  MenuEditAutoMatchcolorstoReference1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  connect(MenuEditAutoMatchcolorstoReference1, &QAction::triggered, this,
          [this] { MenuEditAutoMatchcolorstoReference1Click(); });
  // "Equalize Hue", "Equalize A/B" and "Match A/B to Reference" are items
  // of the A/B page's pop-up menu (the command table places them).
}

void TVantorelMainForm::MenuEditAutoMatchcolorstoReference1Click() {
  TVantorelColorMatchDlg* dialog = ColorMatchDlg();
  if (dialog->isVisible()) {
    dialog->activateWindow();
    dialog->raise();
    return;
  }
  if (Doc.SourceImage.IsEmpty() || Doc.SourceImage.GetWidth() < 2 || Doc.SourceImage.GetHeight() < 2) {
    PlainMessageBox("To use color match function, please load the image first.");
    return;
  }
  if (!ReferenceImage->Data || ReferenceImage->Width < 2 || ReferenceImage->Height < 2) {
    PlainMessageBox("To match colors to the reference image, please load the reference image first.");
    return;
  }
  if (ShowingReference()) SetShowReference(false);
  dialog->SetShowingReference(ShowingReference());
  if (!dialog->PrepareSourceImages()) return;
  const int result = RunColorMatchDialog(*dialog);
  dialog->FormClose();
  dialog->FreeSourceImages();
  if (result == QDialog::Accepted) {
    if (Doc.Preset && Doc.Preset->ABGrid) {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      Doc.Preset->ABGrid->Highlights->Lattice->InterpolateAndFix();
    }
    Doc.AddUndoStep(Tr("Match colors to reference"), false);
    Doc.UpdateImage(true, false);
  } else if (Doc.ActiveUndoList) {
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    if (Doc.ActiveUndoList->CurrentToStream(stream)) LoadPresetFromStream(stream.str(), "CancelPreset", false);
  }
  setEnabled(true);
}

// ---- matching the swatches' gradient to the reference ----

void TVantorelMainForm::MenuEditAutoMatchcolorgradienttoReferenceClick() {
  if (!GradientMatchingDlg) {
    GradientMatchingDlg = std::make_unique<TVantorelGradientMatchingDlg>(Doc, this);
    TVantorelGradientMatchingDlg* dialog = GradientMatchingDlg.get();
    connect(dialog, &TVantorelGradientMatchingDlg::ShowBeforeRequested, this,
            [this](bool before) { SetShowBefore(before); });
    connect(dialog, &TVantorelGradientMatchingDlg::ShowReferenceRequested, this,
            [this](bool on) { SetShowReference(on); });
    connect(dialog, &TVantorelGradientMatchingDlg::CurvesChanged, this, [this] { PageControl1Change(); });
  }
  TVantorelGradientMatchingDlg& dlg = *GradientMatchingDlg;
  TImage128Holder source, reference;
  BuildGradientFromSwatches(SwatchList, *source, *reference);
  dlg.SetSwatches(std::move(source), std::move(reference));
  dlg.PrepareGradients();
  const std::string refusal = GradientMatchingRefusal(dlg.SourceGradient, dlg.ReferenceGradient);
  if (!refusal.empty()) {
    PlainMessageBox(Tr(refusal));
    return;
  }
  if (dlg.exec() == QDialog::Accepted) {
    Doc.AddUndoStep(Tr("Match color gradient to reference"), false);
    Doc.UpdateImage(true, false);
    return;
  }
  // Everything the dialog changed goes: the snapshot before it is read back
  // whole, or, when it cannot be read, the document stays as it is.
  if (Doc.ActiveUndoList && Doc.ActiveUndoList->Count() > 0) {
    std::stringstream stream;
    if (Doc.ActiveUndoList->CurrentToStream(stream)) {
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        LoadPresetFromStream(stream.str(), "Cancel preset", false);
        Doc.InvalidateLutStages(0);
      }
      PageControl1Change();
      Doc.UpdateImage(true, false);
    }
  }
}

// ---- the channel mixer's command ----

void TVantorelMainForm::Createcolorspacetransformmatrix1Click(bool shift) {
  if (!Doc.Preset || !Doc.Preset->ChannelMixer) return;
  TChannelMixerAdjustments& mixer = *Doc.Preset->ChannelMixer;
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  TMixerMatrix current;
  MatrixIdentity(current);
  mixer.ApplyWheel(current);
  if (shift)
    dlg.StoredMatrix = current;
  else
    MatrixZero(dlg.StoredMatrix);
  if (RunModal(dlg) != QDialog::Accepted) return;
  TMixerMatrix c = current;
  std::string error;
  if (!ColorSpaceTransformMatrix(dlg.Primaries(0), dlg.White(0), dlg.Primaries(1), dlg.White(1), c, error)) {
    // A white with y = 0 or primaries on one line give no matrix: the
    // mixer stays as it was.
    PlainMessageBox(Tr("Can't create the color space transform matrix: ") + Tr(error));
    return;
  }
  if (shift) {
    TMixerMatrix followed = current;
    PremultiplyMatrix(followed, c);
    c = followed;
  }
  {
    auto pause = Doc.PauseCalculator();
    mixer.LoadGridDots(c);
    Doc.InvalidateLutStages(0);
  }
  Doc.UpdateImage(true, false);
  Doc.AddUndoStep(Tr("Create color space transform matrix"), false);
}

// ---- smoothing the external LUT ----

bool SmoothExternalLutCommand(TVantorelMainForm& form) {
  TVantorelSmoothDlg& dlg = VantorelSmoothDlg(form.Doc);
  const T3DLut* stage = dlg.StageLut();
  if (!stage || stage->NumLevels < 2) return false;
  T3DLut before;
  before.SetSize(stage->NumLevels);
  before.CopyFrom(stage);
  const QMetaObject::Connection drawn =
      QObject::connect(&dlg, &TVantorelSmoothDlg::StageChanged, &form, [&form] { form.DrawSignalPath(); });
  const bool ok = RunModal(dlg) == QDialog::Accepted;
  dlg.FormClose();
  if (ok)
    form.Doc.AddUndoStep(Tr("Smooth Ext. LUT"), false);
  else
    dlg.PutIntoStage(before);
  QObject::disconnect(drawn);
  return ok;
}
