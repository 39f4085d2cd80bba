// The windows the main window opens beside itself: the batch window (Ctrl+B
// and .lub files), the look manager (F3, dropped folders), the separate
// image window (F4), and the analyzer's swatches filled from .aco files.

#include <QAction>
#include <QVBoxLayout>

#include <filesystem>

#include "app/view/DisplayColor.h"
#include "app/document/ProgramFlags.h"
#include "app/dialogs/VantorelAboutForm.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/WindowLayout.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ImageWithZoom.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

// ---- batch processing ----

TVantorelBatchProcessingForm& TVantorelMainForm::BatchWindow() {
  if (!FBatchWindow) {
    FBatchWindow = new TVantorelBatchProcessingForm(Services(), this);
    FBatchWindow->setWindowFlag(Qt::Window, true);
    FBatchWindow->setWindowModality(Qt::ApplicationModal);
  }
  return *FBatchWindow;
}

void TVantorelMainForm::ShowBatchProcessing() {
  TVantorelBatchProcessingForm& batch = BatchWindow();
  batch.show();
  batch.raise();
  batch.activateWindow();
}

bool TVantorelMainForm::OpenBatchFile(const std::filesystem::path& fileName) {
  if (!BatchWindow().LoadBatchFile(fileName)) return false;
  ShowBatchProcessing();
  return true;
}

// ---- the look manager ----

TVantorelLutManagerForm& TVantorelMainForm::LookManager() {
  if (!FLookManager) {
    FLookManager = new TVantorelLutManagerForm(LutBrowserHost(), this);
    // A tool window of the main window: above it, never above its dialogs.
    FLookManager->setWindowFlags(Qt::Tool);
    FLookManager->SetImage(Doc.SourceImage.Image64);
  }
  return *FLookManager;
}

void TVantorelMainForm::MenuLookmanagerClick() {
  const bool show = Pages->MenuLookmanager->isChecked();
  if (!show) {
    if (FLookManager) FLookManager->hide();
    return;
  }
  TVantorelLutManagerForm& manager = LookManager();
  if (FLookManagerStale) {
    manager.SetImage(Doc.SourceImage.Image64);
    FLookManagerStale = false;
  }
  manager.show();
  manager.raise();
  manager.ArrangeImages(false);
}

void TVantorelMainForm::OpenLookManagerFolder(const std::filesystem::path& folder) {
  Pages->MenuLookmanager->setChecked(true);
  MenuLookmanagerClick();
  // A dropped folder may end in a separator; the browser keeps plain paths.
  std::string path = folder.string();
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  LookManager().SetFolder(path);
}

void TVantorelMainForm::LookManagerImageChanged() {
  // A hidden look manager renders its thumbnails again only once shown.
  if (FLookManager && FLookManager->isVisible()) {
    FLookManager->SetImage(Doc.SourceImage.Image64);
    FLookManager->ArrangeImages(true);
  } else {
    FLookManagerStale = true;
  }
}

// ---- the separate image window ----

void TVantorelMainForm::MenuViewSeparateimageWindowClick() {
  const bool separate = Pages->MenuViewSeparateimageWindow->isChecked();
  const bool inWindow = ImagePanel && ImagePanel->window() != this;
  if (!ImagePanel || separate == inWindow) return;
  if (separate) {
    if (!FImageWindow) {
      FImageWindow = new TVantorelImageWindowForm(this);
      connect(FImageWindow, &TVantorelImageWindowForm::Hidden, this, [this] { SeparateImageWindowHidden(); });
      connect(FImageWindow, &TVantorelImageWindowForm::Settled, this,
              [this] { ::ManageColorProfile(*this, false, false); });
      FImageWindow->setWindowTitle("Vantorel Pro image window");
      new QVBoxLayout(FImageWindow);
      FImageWindow->layout()->setContentsMargins(0, 0, 0, 0);
    }
    takeCentralWidget();
    FImageWindow->layout()->addWidget(ImagePanel);
    ImagePanel->show();
    FImageWindow->show();
    // The tools fill the window; the image has a window of its own.
    Pages->ToolsPanel->setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumSize(MainWindowMinimumSize(true));
  } else {
    if (FImageWindow) {
      FImageWindow->layout()->removeWidget(ImagePanel);
      FImageWindow->hide();
    }
    setCentralWidget(ImagePanel);
    ImagePanel->show();
    Pages->ToolsPanel->setMaximumWidth(TWindowMetrics::ToolsMaxWidth);
    setMinimumSize(MainWindowMinimumSize(false));
  }
  CreateFileDropTargets();
  Pages->ImagePanelResize();
  ::ManageColorProfile(*this, false, false);
}

void TVantorelMainForm::SeparateImageWindowHidden() {
  if (!Pages->MenuViewSeparateimageWindow->isChecked()) return;
  Pages->MenuViewSeparateimageWindow->setChecked(false);
  MenuViewSeparateimageWindowClick();
}

// ---- swatches ----

bool TVantorelMainForm::LoadColorSwatches(const std::filesystem::path& fileName) {
  if (!SwatchList) return false;
  // Each colour of the palette would otherwise start a recalculation.
  ++Doc.UpdateLockCount;
  SwatchList->LoadColorSwatches(fileName.string());
  --Doc.UpdateLockCount;
  CalcAnalyzer(false);
  UpdateAnalyzerWindow();
  Doc.UpdateImage(true, false);
  return true;
}
