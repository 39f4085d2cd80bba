/*
 * Wraps a reference to the main window in a small struct whose members hand each request on to the
 * window. Parts builds one from a window, even a const one, and the result is cheap enough to make
 * anew for each expression. The accessors for parts and neighbouring windows call the window's
 * functions of the same name. The state accessors return references to the fields themselves, so
 * an assignment through them changes the window directly and runs no setter or repaint. The struct
 * stores nothing but the reference, so the window has to outlive it and whatever it returns.
 */
#pragma once
// The one door the tests and the benchmarks take into the main window: the
// parts and the state the window keeps to itself, reached as
// Parts(form).Navigation(), Parts(form).ChartTable() and so on. The
// program's own code never comes through here; it asks the window by what
// it does.

#include "app/VantorelMainForm.h"

// An aggregate with one reference member, which is why Parts can return it from a braced list. The
// members can be const and still give write access because constness of the struct does not carry
// over to the object a reference names. A copy refers to the same window.
struct TMainFormAccess {
  TVantorelMainForm& F;

  // ---- the parts (null before a part is made) ----
  TMainFormPages* Navigation() const { return F.Navigation(); }
  TFileCommands* FileOpening() const { return F.FileOpening(); }
  TChartCommands* ColorChart() const { return F.ColorChart(); }
  TEditorCommands* Editing() const { return F.Editing(); }
  TSignalPathPanel* SignalPathPanel() const { return F.SignalPathPanel(); }
  TUndoCommands* UndoHistory() const { return F.UndoHistory(); }
  TExtLutCommands* ExternalLut() const { return F.ExternalLut(); }
  TImageToolCommands* OnImageTools() const { return F.OnImageTools(); }
  TImageViewFeed* ViewFeed() const { return F.ViewFeed(); }
  TDisplayColour* ColourManagement() const { return F.ColourManagement(); }
  TDistributionView* DistributionView() const { return F.DistributionView(); }
  TAnalyzerSwatches* AnalyzerSwatchList() const { return F.AnalyzerSwatchList(); }
  TChartPanel* ChartBar() const { return F.ChartBar(); }
  TRGBCurvesPage* RGBCurvesEditor() const { return F.RGBCurvesEditor(); }
  TVantorelAnalyzerForm* AnalyzerForm() const { return F.AnalyzerForm(); }
  TPresetSession* PresetSession() const { return F.PresetSession(); }
  TCommandTable* CommandTable() const { return F.CommandTable(); }
  TCurveFileCommands* CurveFileCommands() const { return F.CurveFileCommands(); }
  TExchangeCommands* ExchangeCommands() const { return F.ExchangeCommands(); }
  TModelCurvesPage* ModelCurvesEditor() const { return F.ModelCurvesEditor(); }
  TPresetFileCommands* PresetFileCommands() const { return F.PresetFileCommands(); }
  TDecomposeCommands* Decomposition() const { return F.Decomposition(); }
  TCLGridPage* CLGridEditor() const { return F.CLGridEditor(); }
  TABGridMatchCommands* ABGridMatchCommands() const { return F.ABGridMatchCommands(); }
  TExtLutPanel* ExternalLutPanel() const { return F.ExternalLutPanel(); }
  TMaskPage* MaskEditor() const { return F.MaskEditor(); }
  TChannelsPage* ChannelsEditor() const { return F.ChannelsEditor(); }
  TMasterPage* GrandMasterPage() const { return F.GrandMasterPage(); }
  TCurves2DPage* Curves2DEditor() const { return F.Curves2DEditor(); }
  TLogPanel* LogGroup() const { return F.LogGroup(); }
  TVolumePage* VolumeEditor() const { return F.VolumeEditor(); }

  // ---- the windows beside it and what the lower layers see of it ----
  TMainFormLutBrowserHost& LutBrowserHost() const { return F.LutBrowserHost(); }
  // These come back as references, so unlike the pointer accessors they cannot report a missing
  // object.
  TAnalyzerView& AnalyzerHost() const { return F.AnalyzerHost(); }
  TVantorelPreferencesForm* PreferencesForm() const { return F.PreferencesForm(); }
  TVantorelColorMatchDlg* ColorMatchDlg() const { return F.ColorMatchDlg(); }
  TVantorelBatchProcessingForm& BatchWindow() const { return F.BatchWindow(); }
  TVantorelLutManagerForm& LookManager() const { return F.LookManager(); }
  // Returned by value: replacing a member of the result changes the caller's object and not the
  // window.
  TPageContext PageContext() const { return F.PageContext(); }
  void ConnectPage(TPage& page, TDisplacementGridBox* gridBox) const { F.ConnectPage(page, gridBox); }
  TEffectStages& Stages() const { return F.Stages(); }

  // ---- its state ----
  double& LastUpdateCheck() const { return F.LastUpdateCheck; }
  // The type is deduced from the field, so this header need not spell it out and follows a change
  // of the declaration.
  auto& FileDrops() const { return F.FileDrops; }
  bool& Closing() const { return F.Closing; }
  // A reference to the pointer, not only the pointer: a test can put another box here or set it to
  // null. The same holds for the other accessors below that return a pointer by reference.
  TDisplacementGridBox*& ActiveGridBox() const { return F.ActiveGridBox; }
  auto& RecentLists() const { return F.RecentLists; }
  int32_t& SignalPathMargin() const { return F.SignalPathMargin; }
  TTessellonTable& ChartTable() const { return F.ChartTable; }
  TQelComboBoxController*& BasicLutModeSelector() const { return F.BasicLutModeSelector; }
  std::vector<TGlyphSwitch*>& CurvesCommandButtons() const { return F.CurvesCommandButtons; }
  TGlyphSwitch*& CurvesImportInvertedGlyphSwitch() const { return F.CurvesImportInvertedGlyphSwitch; }
  std::vector<TGlyphSwitch*>& MainButtons() const { return F.MainButtons; }
  QMenu*& MenuFile() const { return F.MenuFile; }
  QAction*& MenuFileNew1() const { return F.MenuFileNew1; }
  QAction*& MenuExit() const { return F.MenuExit; }
  QWidget*& ImagePanel() const { return F.ImagePanel; }
  std::string& WorkFileName() const { return F.WorkFileName; }
  std::string& SourceFileName() const { return F.SourceFileName; }
  std::string& ReferenceFileName() const { return F.ReferenceFileName; }
  TImage64Holder& ReferenceImage() const { return F.ReferenceImage; }
  // Reading through this reference adds no owner. Copy the shared_ptr to keep the bitmap alive
  // past the moment the window replaces it.
  std::shared_ptr<FIBITMAP>& MetadataBitmap() const { return F.MetadataBitmap; }
  TEditorToolControls& EditorTools() const { return F.EditorTools; }
  TEditorPatternState& EditorState() const { return F.EditorState; }
  // The window stays the owner. Resetting this through the reference destroys the dialog, and
  // moving from it leaves the window with null.
  std::unique_ptr<TVantorelGradientMatchingDlg>& GradientMatchingDlg() const { return F.GradientMatchingDlg; }
  QAction*& Import3DLFileexperimental1() const { return F.Import3DLFileexperimental1; }
  QWidget*& CurvesTabSheet() const { return F.CurvesTabSheet; }
  TCurveTargetToolState& CurveTools() const { return F.CurveTools; }
  TChartMatchCommands*& ChartMatch() const { return F.ChartMatch; }
  TOnImageToolControls& ToolControls() const { return F.ToolControls; }
  TOnImageToolState& ToolState() const { return F.ToolState; }
  TMasterControls& MasterControls() const { return F.MasterControls; }
};

// A const window opens the same door: the tests read and set what they need.
inline TMainFormAccess Parts(const TVantorelMainForm& form) { return {const_cast<TVantorelMainForm&>(form)}; }
