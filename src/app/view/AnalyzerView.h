#pragma once
// The analyzer window's side of the program: the View items of its pages,
// the options handed to the passes, the refresh of the window from the
// published buffers, the colour swatches, the palette made from the image,
// the palette LUT of "Discrete Colors" and the gradient analyzer.
//
// The window builds it with the document and what it reads of the window's
// own state, hands it the menu, the view and the analyzer window as they are
// made, and hears from it by its signals. It reaches nothing above itself.

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/view/AnalyzerPass.h"
#include "base/Images.h"
#include "controls/AnalyzerHost.h"
#include "matching/GradientAnalyzer.h"
#include "matching/PaletteLut.h"

class QAction;
class QMenu;
class TCommandTable;
class QWidget;
class TAnalyzerSwatch;
class TAnalyzerSwatches;
class TImageWithZoom;
class THistogram3D;
class TVantorelAnalyzerForm;
class TVantorelDocument;
struct TEditorPatternState;

class TAnalyzerView : public QObject, public TAnalyzerHost {
  Q_OBJECT

public:
  // Closing: the window's flag, read while options are handed over (a pass
  // asked for while the window closes computes nothing).
  TAnalyzerView(TVantorelDocument& doc, const TEditorPatternState& editor, const bool& closing);
  ~TAnalyzerView() override;

  // ---- what the window hands over as it builds its parts ----
  // View > "Analyzer window", the page items and "Swatches points", made
  // in Menu (as actions of Owner without one).
  void CreateMenuItems(TCommandTable& commands, QMenu* menu, QWidget* owner);
  // View > "Show Before", the image view (its reference pane is the
  // reference source) and the viewer panel (its width).
  void SetViewControls(QAction* showBefore, TImageWithZoom* view, QWidget* viewer);
  // The colour wheel and the histogram picture.
  void CreateBuffers();
  // The analyzer window, made by the window over this host.
  TVantorelAnalyzerForm* CreateWindow(QWidget* parent);
  // The analyzer window going: it must no longer be reached.
  void ForgetWindow();
  TVantorelAnalyzerForm* Window() const { return FWindow; }
  TAnalyzerSwatches* Swatches() const { return FSwatches; }

  // ---- the passes and the refresh ----
  // The passes and their published buffers.
  TAnalyzerPass Pass;
  // GUI thread: the analyzer window's options as the next passes read them.
  void HandAnalyzerOptions();
  // A new calculation may have changed the mask: the next options copy it.
  void MaskChanged();
  // Either thread.
  bool RunAnalyzerPass(bool vectorscopeOnly);
  // GUI thread.
  void RefreshAnalyzerWindow();
  // GUI thread: the refresh, unless the last one showed the latest set.
  void RefreshNewSet();
  // What the watches read through since the last refresh (each takes them anew).
  const void* TransformsInUse() const { return FTransformsInUse.get(); }
  void ViewAnalyzerwindowClick();
  // The analyzer window came up: the passes see it, and a render pass is
  // asked for.
  void AnalyzerWindowShown();
  // The page switches and View items from the pages' settings, without
  // showing the window.
  void SyncAnalyzerPanelSwitches();
  void MenuViewSwatchesOnVectorscopeClick();
  void UpdateAnalyzerHistogram();
  void ShowAnalyzerLutCurves();
  void DrawVectorscopeMarks();
  // Analyzer > "3DLUT statistics" of the external LUT.
  void LUTStatistics1Click();

  QAction* ViewAnalyzerwindow = nullptr;
  std::array<QAction*, AnalyzerPanelCount> MenuViewAnalyzerPages{};
  QAction* MenuViewSwatchesOnVectorscope = nullptr;

  // ---- swatches, palette and gradient ----
  void AddSwatchColors(const TImage32& palette);
  void Clearcolorwatches1Click();
  void SetSwatchDisplay(TAnalyzerSwatch& swatch);
  // The palette LUT of Settings into the current LUT (Only: one colour, -1
  // all of them).
  void CalcLutKuler(const TPaletteLutSettings& settings, int32_t only);
  void MenuEditCreateColorPaletteFromImageClick();
  TDoubleGradientAnalyzer GradientAnalyzer;
  const TGradientAnalyzerView& GradientAnalyzerView() const { return *FGradientView; }

  // ---- TAnalyzerHost ----
  bool CalcAnalyzer(int vectorscopeOnly) override;
  void UpdateAnalyzerWindow() override;
  void UpdateGradientAnalyzer() override;
  int32_t UpdateLockCount() const override;
  void UpdateToolCursors() override;
  bool ViewPanel(TAnalyzerPanel panel) const override;
  void SetViewPanel(TAnalyzerPanel panel, bool checked) override;
  bool ViewAnalyzerWindow() const override { return FViewWindow; }
  // The window shows or not: "Analyzer window" says so too.
  void SetViewAnalyzerWindow(bool checked) override;
  void MenuViewAveragesClick() override;
  bool ShowBefore() const override;
  TImage32& Picture(TAnalyzerPicture picture) override;
  void SetVectorscopeSize(int32_t width, int32_t height) override;
  uint32_t PickedColor() const override { return PickedColorValue; }
  int32_t PickedX() const override { return PickedXValue; }
  int32_t ViewerWidth() const override;
  bool SortByHue() const override { return FSortByHue; }
  void SetSortByHue(bool value) override { FSortByHue = value; }
  void ColorSourceMouseDown(uint32_t color, int button, int shift, int x, int y, bool reference) override;
  void ColorSourceMouseMove(uint32_t color, int shift, int x, int y) override;
  void ColorSourceMouseUp(uint32_t color, int shift) override;
  void ShowAnalyzerSwatch(uint32_t color, bool reference) override;
  void ClearColorWatches() override;
  int32_t DefaultPickerMode() const override;
  void SwatchStatusChanged(TAnalyzerSwatch& swatch) override;
  void ColorSwatchColorMouseDown(TAnalyzerSwatch& swatch, int button, int x, int y) override;
  void ColorSwatchColorMouseMove(TAnalyzerSwatch& swatch, int x, int y) override;
  void ColorSwatchColorMouseUp(TAnalyzerSwatch& swatch, int button, int x, int y) override;
  void AddRecentSwatchFile(const std::string& fileName) override;
  // The colour dialog, starting from the colour chosen last.
  bool ChooseColor(uint32_t& color) override;
  std::string AskOpenFileName(const std::string& filter) override;
  std::string AskSaveFileName(const std::string& filter) override;
  int AskYesNoCancel(const std::string& caption, const std::string& text) override;

  uint32_t PickedColorValue = 0;
  int32_t PickedXValue = -1;
  int32_t VectorscopeWidth = 0, VectorscopeHeight = 0;

signals:
  // A colour picked on the analyzer's pictures or swatches; IsTarget: the
  // reference side, taken through no stage; Screen: where the press was.
  void ColorSourcePressed(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys, bool isTarget, int x,
                          int y, QPoint screen);
  void ColorSourceMoved(uint32_t color, Qt::KeyboardModifiers keys, bool isTarget, int x, int y);
  void ColorSourceReleased(uint32_t color, Qt::KeyboardModifiers keys);
  void SwatchColorPressed(QObject* swatch, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x, int y);
  void SwatchColorMoved(QObject* swatch, Qt::KeyboardModifiers keys, int x, int y);
  void SwatchColorReleased(QObject* swatch, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x, int y);
  // The swatches changed what the on-image tools offer.
  void ToolCursorsStale();
  // A swatch's status changed: the picker's read-out follows.
  void PickerStale();
  // The swatches were cleared: the current page redraws its distributions.
  void SwatchesCleared();
  // "Swatches points" changed: the distributions mark the swatches anew.
  void SwatchMarksChanged();
  // A palette was made from the image: the caption follows.
  void PaletteMade();
  // A swatch file was read or written: it joins the recent list.
  void RecentSwatchFileAdded(const std::string& fileName);

private:
  void ShowAnalyzerLayout(const TAnalyzerResults& r, void* imageToLab);
  void ShowAnalyzerScopes(const TAnalyzerResults& r);
  void ShowAnalyzerColorCircle(const TAnalyzerResults& r);
  void ShowAnalyzerGradient(const TAnalyzerResults& r);
  void ShowAnalyzerLutPages(const TAnalyzerResults& r);
  void ShowAnalyzerSwatches();

  TVantorelDocument& Doc;
  const TEditorPatternState& Editor;
  const bool& Closing;
  TVantorelAnalyzerForm* FWindow = nullptr;
  uint32_t FLastCustomColor = 0;
  TAnalyzerSwatches* FSwatches = nullptr;
  QAction* FShowBefore = nullptr;
  TImageWithZoom* FView = nullptr;
  QWidget* FViewer = nullptr;
  std::array<bool, AnalyzerPanelCount> FPanels{};
  bool FViewWindow = false;
  bool FSortByHue = false;
  std::array<TImage32, 8> FPictures{};
  // The mask LUT the "Inside" and "Outside" modes read, copied after each
  // calculation while one of them is chosen.
  std::shared_ptr<const T3DLut> FMaskLut;
  uint64_t FGradientGeneration = 0;
  // The set the last refresh showed.
  uint64_t FShownGeneration = 0;
  // The window came up: a render pass is to be asked for as soon as no
  // update lock keeps it from starting.
  bool FRenderWanted = false;
  void AskRenderPassIfWanted();
  // The watches keep raw handles: the transforms live while they are shown.
  std::shared_ptr<const void> FTransformsInUse;
  std::unique_ptr<THistogram3D> FHistogram3D;
  std::unique_ptr<TGradientAnalyzerView> FGradientView;
};

// The swatches' first colours, 0..1: the "L" swatches into List1, the "G"
// ones into List2 (both empty without swatches).
void BuildGradientFromSwatches(const TAnalyzerSwatches* swatches, TImage128& list1, TImage128& list2);
