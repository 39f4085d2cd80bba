/*
 * Answers the host interface from plain public fields, so a test sets a field and then drives the
 * window or the swatches against it. Calls is one log shared by several callbacks, which lets a
 * test check the order between them. Swatch requests go on to the object in Swatches once a test
 * has set it, so adding and clearing really happen there. The dialog methods open nothing and hand
 * back the prepared fields.
 */
#pragma once
// A main window stand-in for the analyzer window and swatch tests: records
// the calls it gets in order and keeps the View items and pictures.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "controls/AnalyzerHost.h"
#include "controls/AnalyzerSwatches.h"

namespace vantorel::test {

class FakeAnalyzerHost : public TAnalyzerHost {
public:
  // Not a full trace: setters, mouse moves, added swatches and the file name and colour dialogs
  // leave no entry here.
  std::vector<std::string> Calls;
  // Value-initialised, so the panels start unchecked. The panel's enum value is the index and must
  // be below AnalyzerPanelCount.
  std::array<bool, AnalyzerPanelCount> View{};
  bool WindowItem = true;
  int32_t Lock = 0;
  std::map<TAnalyzerPicture, TImage32Holder> Pictures;
  bool HueSort = false;
  uint32_t Picked = 0;
  // Swatches land here through ShowAnalyzerSwatch.
  TAnalyzerSwatches* Swatches = nullptr;
  std::vector<std::string> RecentFiles;
  std::string OpenName, SaveName;
  int Answer = 2;
  uint32_t DialogColor = 0;
  bool DialogOk = false;

  bool CalcAnalyzer(int vectorscopeOnly) override {
    Calls.push_back("CalcAnalyzer(" + std::to_string(vectorscopeOnly) + ")");
    return true;
  }
  void UpdateAnalyzerWindow() override { Calls.push_back("UpdateAnalyzerWindow"); }
  void UpdateGradientAnalyzer() override { Calls.push_back("UpdateGradientAnalyzer"); }
  int32_t UpdateLockCount() const override { return Lock; }
  void UpdateToolCursors() override { Calls.push_back("UpdateToolCursors"); }
  bool ViewPanel(TAnalyzerPanel panel) const override { return View[static_cast<size_t>(panel)]; }
  void SetViewPanel(TAnalyzerPanel panel, bool checked) override { View[static_cast<size_t>(panel)] = checked; }
  bool ViewAnalyzerWindow() const override { return WindowItem; }
  void SetViewAnalyzerWindow(bool checked) override { WindowItem = checked; }
  void MenuViewAveragesClick() override { Calls.push_back("MenuViewAveragesClick"); }
  bool ShowBefore() const override { return false; }
  // The first request for a picture creates its entry. A std::map leaves its entries in place as
  // others are added, so the reference stays usable.
  TImage32& Picture(TAnalyzerPicture picture) override { return Pictures[picture].I; }
  void SetVectorscopeSize(int32_t, int32_t) override {}
  uint32_t PickedColor() const override { return Picked; }
  int32_t PickedX() const override { return 0; }
  int32_t ViewerWidth() const override { return 1; }
  bool SortByHue() const override { return HueSort; }
  void SetSortByHue(bool value) override { HueSort = value; }
  std::vector<uint32_t> PickedColors;
  bool PickedReference = false;
  void ColorSourceMouseDown(uint32_t color, int, int, int, int, bool reference) override {
    Calls.push_back("ColorSourceMouseDown");
    PickedColors.push_back(color);
    PickedReference = reference;
  }
  void ColorSourceMouseMove(uint32_t, int, int, int) override {}
  void ColorSourceMouseUp(uint32_t, int) override { Calls.push_back("ColorSourceMouseUp"); }
  // The prefix passed on tells the two kinds apart, "G" for global and "L" otherwise. Without
  // Swatches the colour is dropped.
  void ShowAnalyzerSwatch(uint32_t color, bool global) override {
    if (Swatches) Swatches->AddColorSwatch(global ? "G" : "L", color);
  }
  // Logged even without Swatches, and before Clear runs, so anything Clear reports back here comes
  // later in Calls.
  void ClearColorWatches() override {
    Calls.push_back("ClearColorWatches");
    if (Swatches) Swatches->Clear();
  }
  int32_t DefaultPickerMode() const override { return 3; }
  void SwatchStatusChanged(TAnalyzerSwatch&) override { Calls.push_back("SwatchStatusChanged"); }
  void ColorSwatchColorMouseDown(TAnalyzerSwatch&, int, int, int) override {}
  void ColorSwatchColorMouseMove(TAnalyzerSwatch&, int, int) override {}
  void ColorSwatchColorMouseUp(TAnalyzerSwatch&, int, int, int) override {}
  void AddRecentSwatchFile(const std::string& fileName) override { RecentFiles.push_back(fileName); }
  // The colour is written even when DialogOk is false, so a caller that ignores the result shows
  // up in a test.
  bool ChooseColor(uint32_t& color) override {
    color = DialogColor;
    return DialogOk;
  }
  std::string AskOpenFileName(const std::string&) override { return OpenName; }
  std::string AskSaveFileName(const std::string&) override { return SaveName; }
  int AskYesNoCancel(const std::string&, const std::string&) override {
    Calls.push_back("AskYesNoCancel");
    return Answer;
  }
};

}  // namespace vantorel::test
