#pragma once
// A started window with its chart panel and the chart tool selected, and a
// work image painted with one colour under each dot of the lattice, so that
// sampling finds exactly the colours a test chose.

#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/ChartPanel.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/ChartCommands.h"
#include "controls/QelRadioGroup.h"
#include "app/view/DisplayColor.h"
#include "app/MainFormTestSupport.h"
#include "base/ShowMessageUniversal.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/Envelope2DDots.h"

namespace vantorel::test {

class ChartWindowTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetChartInputProc([this](const std::string& caption, const std::string&, const std::string&) {
      inputs.push_back(caption);
      if (inputAnswers.empty()) return std::optional<std::string>();
      std::optional<std::string> a = inputAnswers.front();
      inputAnswers.erase(inputAnswers.begin());
      return a;
    });
    ChartReports().clear();
    previousReport = SetShowMessageProc([](const std::string& t) { ChartReports().push_back(t); });
    form = StartedForm();
    panel = Parts(*form).ChartBar();
    ASSERT_NE(panel, nullptr);
    Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  }
  void TearDown() override {
    SetChartInputProc({});
    SetShowMessageProc(previousReport);
    SetFileDialogRoutine({});
    form->Doc.DocumentUnchanged = true;
    form->close();
    form.reset();
    MainFormTest::TearDown();
  }

  // A black 16-bit work image of W x H, the overlay over it and the grid
  // laid out regularly.
  void StartChart(int32_t w = 600, int32_t h = 400) {
    form->Doc.SourceImage.Realloc(w, h, true);
    TImage64& im = form->Doc.SourceImage.Image64;
    for (int64_t i = 0; i < im.Size; ++i) im.Data[i] = TRGBAPixel64{0, 0, 0, 65535};
    Parts(*form).ViewFeed()->SourceImageChanged();
    if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdateChartOverlayControls();
    if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->ColorCheckerGridEditResetGlyphSwitchClick(false);
  }

  // Patch i painted in Colours[i] (0..1), a square well inside its cell.
  void PaintPatches(const std::vector<TBGRAPixel128>& colours) {
    T2DEnvelopeDots& l = panel->Lattice();
    TImage64& im = form->Doc.SourceImage.Image64;
    const int32_t half = std::max(2, l.MinNeighbourDistance() / 3);
    for (size_t i = 0; i < colours.size() && int32_t(i) < l.Cols * l.Rows; ++i) {
      const TDotPoint& d = l.Dots[i % size_t(l.Cols)][i / size_t(l.Cols)];
      auto q = [](float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
      const TRGBAPixel64 p{q(colours[i].R), q(colours[i].G), q(colours[i].B), 65535};
      for (int32_t y = d.Y - half; y <= d.Y + half; ++y)
        for (int32_t x = d.X - half; x <= d.X + half; ++x)
          if (x >= 0 && y >= 0 && x < im.Width && y < im.Height) im.Data[int64_t(y) * im.Width + x] = p;
    }
  }

  // The references of the table's patches as working RGB.
  std::vector<TBGRAPixel128> References() {
    const TChartColourSpace& c = panel->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    std::vector<TBGRAPixel128> refs;
    for (const TTessellonPatch& p : Parts(*form).ChartTable().Patches) {
      TBGRAPixel128 rgb{};
      c.LabToRGB(p.LabL, p.LabA, p.LabB, rgb);
      refs.push_back(rgb);
    }
    return refs;
  }

  void SelectType(int32_t index) { panel->ColorCheckerTypeComboBox->setCurrentIndex(index); }
  int32_t TypeCount() const { return panel->ColorCheckerTypeComboBox->count(); }
  std::string LastCaption() const {
    const TUndoRedoList& list = *form->Doc.ActiveUndoList;
    return list.Caption(list.Count() - 1);
  }

  // Reports of the matching layer that contain Part.
  int Reported(const std::string& part) const {
    int n = 0;
    for (const std::string& r : ChartReports()) n += r.find(part) != std::string::npos;
    return n;
  }

  std::unique_ptr<TVantorelMainForm> form;
  TChartPanel* panel = nullptr;
  TShowMessageProc previousReport = nullptr;
  // The reports procedure is a plain function: it writes here.
  static std::vector<std::string>& ChartReports() {
    static std::vector<std::string> reports;
    return reports;
  }
  std::vector<std::string> inputs;
  std::vector<std::optional<std::string>> inputAnswers;
};

}  // namespace vantorel::test
