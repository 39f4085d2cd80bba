#include "app/commands/ImageToolCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/LutViewStandIn.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPattern.h"
#include "app/view/AnalyzerView.h"
#include "app/view/EffectStages.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "platform/PlatformMessages.h"
#include "support/QtApplicationForTests.h"

namespace {

uint32_t Bgra(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The tools made the way the window makes them, over a document without a
// window and without pages: what they need of the window's other handlers
// must reach them by the part's signals alone.
class ImageToolCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetProgramFlags();
    vantorel::test::EnsureApplication<QApplication>();
    doc.CreateCalculator();
    doc.CreateUndoLists();
    doc.AllocateBuffers();
    doc.CreateControllersArray();
    doc.CreatePreset();
    doc.CreateImages();
    const TImageToolPages pages{nullptr, nullptr,  nullptr, nullptr, nullptr,     nullptr,  channels,
                                mask,    curves2D, clGrid,  log,     modelCurves, rgbCurves};
    const TImageToolState state{editorTools,   editorState,      toolState, toolControls, curveTools,
                                activeGridBox, pickerTransforms, useAlpha,  blockEditing, commandButtons};
    tools = std::make_unique<TImageToolCommands>(doc, pages, state, analyzer, stages);
  }
  void TearDown() override {
    tools.reset();
    ResetProgramFlags();
  }

  ScopedRecordingSink sink;
  vantorel::test::TLutViewStandIn standIn;
  TVantorelDocument doc{standIn, vantorel::test::NoPreviewedLattice};
  TEditorToolControls editorTools;
  TEditorPatternState editorState;
  TOnImageToolState toolState;
  TOnImageToolControls toolControls;
  TCurveTargetToolState curveTools;
  TDisplacementGridBox* activeGridBox = nullptr;
  std::shared_ptr<const void> pickerTransforms;
  bool useAlpha = false, blockEditing = false, closing = false;
  std::vector<TGlyphSwitch*> commandButtons;
  TChannelsPage* channels = nullptr;
  TMaskPage* mask = nullptr;
  TCurves2DPage* curves2D = nullptr;
  TCLGridPage* clGrid = nullptr;
  TLogPanel* log = nullptr;
  TModelCurvesPage* modelCurves = nullptr;
  TRGBCurvesPage* rgbCurves = nullptr;
  TAnalyzerView analyzer{doc, editorState, closing};
  TEffectStages stages{doc};
  std::unique_ptr<TImageToolCommands> tools;
};

// With the white balance picker on, a press on the image sets the unit's
// temperature and tint itself (no page knob to go through), records one
// step and asks for the A/B plot anew; a point too dark to be neutral
// changes nothing and asks for nothing.
TEST_F(ImageToolCommandsTest, WhiteBalancePickWorksOnTheUnitAndAsksForThePlotBySignal) {
  TGlyphSwitch picker;
  picker.SetState(true);
  editorTools.WhiteBalancePickerGlyphSwitch = &picker;
  struct TCase {
    uint32_t Color;
    bool Picked;
  };
  const TCase cases[] = {{Bgra(200, 150, 100), true}, {Bgra(3, 3, 3), false}};
  for (const TCase& c : cases) {
    TBasicAdjustments& basic = *doc.Preset->Basic;
    basic.Temperature->SetValue(0.5f);
    basic.Tint->SetValue(0.5f);
    QSignalSpy plot(tools.get(), &TImageToolCommands::ABDistributionStale);
    std::vector<std::string> steps;
    const QMetaObject::Connection recording = QObject::connect(
        &doc, &TVantorelDocument::UndoStepAdded, [&](const std::string& caption, bool) { steps.push_back(caption); });
    tools->ColorSourceMouseDown(c.Color, Qt::LeftButton, Qt::NoModifier, false, 10, 12, QPoint(10, 12));
    EXPECT_EQ(plot.count(), c.Picked ? 1 : 0) << std::hex << c.Color;
    QObject::disconnect(recording);
    EXPECT_EQ(steps, c.Picked ? std::vector<std::string>{"White balance pick"} : std::vector<std::string>{});
    if (c.Picked) {
      EXPECT_NE(basic.Temperature->Value, 0.5f);
    } else {
      EXPECT_EQ(basic.Temperature->Value, 0.5f);
      EXPECT_EQ(basic.Tint->Value, 0.5f);
    }
    // The press was kept for the drag.
    EXPECT_EQ(toolState.PressX, 10);
    EXPECT_EQ(toolState.PressY, 12);
  }
}

}  // namespace
