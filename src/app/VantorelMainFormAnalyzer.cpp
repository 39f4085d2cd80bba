// The window's side of the analyzer: it hands the analyzer part its menu,
// view and window as they are made, and hears from it by its signals.

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/MasterPage.h"
#include "app/view/AnalyzerView.h"
#include "controls/AnalyzerForm.h"
#include "controls/ImageWithZoom.h"
#include "pipeline/RecentFiles.h"
#include "platform/widgets/QtListViews.h"

void TVantorelMainForm::CreateAnalyzerMenuItems() {
  TAnalyzerView& analyzer = AnalyzerHost();
  analyzer.CreateMenuItems(Pages ? Pages->MenuView : nullptr, this);
  analyzer.SetViewControls(Pages ? Pages->MenuViewShowBefore1 : nullptr, Pages ? Pages->ImageWithZoom1 : nullptr,
                           ImagePanel);
  connect(&analyzer, &TAnalyzerView::ColorSourcePressed, this, &TVantorelMainForm::ColorSourceMouseDown);
  connect(&analyzer, &TAnalyzerView::ColorSourceMoved, this, &TVantorelMainForm::ColorSourceMouseMove);
  connect(&analyzer, &TAnalyzerView::ColorSourceReleased, this, &TVantorelMainForm::ColorSourceMouseUp);
  connect(&analyzer, &TAnalyzerView::SwatchColorPressed, this, &TVantorelMainForm::ColorSwatchColorMouseDown);
  connect(&analyzer, &TAnalyzerView::SwatchColorMoved, this, &TVantorelMainForm::ColorSwatchColorMouseMove);
  connect(&analyzer, &TAnalyzerView::SwatchColorReleased, this, &TVantorelMainForm::ColorSwatchColorMouseUp);
  connect(&analyzer, &TAnalyzerView::ToolCursorsStale, this, &TVantorelMainForm::UpdateToolCursors);
  connect(&analyzer, &TAnalyzerView::PickerStale, this, &TVantorelMainForm::UpdatePicker);
  connect(&analyzer, &TAnalyzerView::SwatchesCleared, this, &TVantorelMainForm::PageControl1Change);
  connect(&analyzer, &TAnalyzerView::PaletteMade, this, &TVantorelMainForm::UpdateCaption);
  connect(&analyzer, &TAnalyzerView::SwatchMarksChanged, this, [this] {
    DrawABDistribution(true);
    DrawCLDistribution(true);
  });
  connect(&analyzer, &TAnalyzerView::RecentSwatchFileAdded, this, [this](const std::string& fileName) {
    if (TRecentFiles* list = RecentLists[RecentColorSwatches].get()) list->Add(fileName);
    FillRecentSwatchesMenu();
  });
}

void TVantorelMainForm::CreateAnalyzerBuffers() { AnalyzerHost().CreateBuffers(); }

void TVantorelMainForm::CreateAnalyzerWindow() {
  AnalyzerWindow = AnalyzerHost().CreateWindow(this);
  SwatchList = &AnalyzerWindow->Swatches();
}

void TVantorelMainForm::FreeAnalyzerWindow() {
  // The analyzer goes before the main window. Its hiding, while it is
  // destroyed, reaches the handlers: they must no longer find it.
  SwatchList = nullptr;
  TVantorelAnalyzerForm* going = AnalyzerWindow;
  AnalyzerWindow = nullptr;
  AnalyzerHost().ForgetWindow();
  delete going;
}

void TVantorelMainForm::FillRecentSwatchesMenu() {
  QMenu* menu = AnalyzerWindow ? AnalyzerWindow->RecentSwatchesMenu() : nullptr;
  TRecentFiles* list = RecentLists[RecentColorSwatches].get();
  if (!menu || !list) return;
  // The menu's items call back through the view they were made with.
  if (menu != RecentSwatchesMenu) {
    RecentSwatchesView = std::make_shared<TQtMenuView>(menu);
    RecentSwatchesMenu = menu;
  }
  list->FillMenu(*RecentSwatchesView);
}

void TVantorelMainForm::CalcLutKuler(int32_t only) {
  AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(MasterControls), only);
}

void TVantorelMainForm::MenuEditCreateColorPaletteFromImageClick() {
  AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
}

void TVantorelMainForm::LUTStatistics1Click() { AnalyzerHost().LUTStatistics1Click(); }
