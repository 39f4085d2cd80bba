#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/UndoCommands.h"
#include "app/view/WindowMessageSocket.h"
#include "app/document/DocumentLut.h"
#include "app/view/ImageViewFeed.h"
#include "app/MainFormTestSupport.h"
#include "controls/ImageWithZoom.h"
#include "app/commands/MainFormPages.h"
#include "app/document/VantorelDocument.h"
#include "app/VantorelMainForm.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/GuiCalls.h"
#include "support/LutNodeCompare.h"
#include "app/LutViewStandIn.h"

using namespace vantorel::test;

namespace {

using Clock = std::chrono::steady_clock;

// A document whose calculations can be held at their start, with the
// calculator lock taken and their snapshot read, as a slow calculation is.
class TGatedDocument : private TLutViewStandInHolder, public TVantorelDocument {
public:
  TGatedDocument() : TVantorelDocument(View, NoPreviewedLattice) {
    CalculationStartedProbe = [this] { Gate(); };
    CreateCalculator();
    CreateDistributionCalculator();
    CreateUndoLists();
    AllocateBuffers();
    CreateControllersArray();
    CreatePreset();
    CreateImages();
  }
  ~TGatedDocument() override {
    Release();
    EndThreads();
  }
  void Hold() {
    std::lock_guard l(FGate);
    FHold = true;
    FHeld = false;
  }
  void WaitHeld() {
    std::unique_lock l(FGate);
    FChanged.wait(l, [&] { return FHeld; });
  }
  void Release() {
    {
      std::lock_guard l(FGate);
      FHold = false;
    }
    FChanged.notify_all();
  }

private:
  void Gate() {
    std::unique_lock l(FGate);
    if (!FHold) return;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(l, [&] { return !FHold; });
  }

  std::mutex FGate;
  std::condition_variable FChanged;
  bool FHold = false;
  bool FHeld = false;
};

// Serves the GUI calls of the workers until the calculator has run Runs
// times and is idle again.
bool SettleCalculations(TVantorelDocument& doc, uint64_t runs) {
  TLUTCalculator& calc = *doc.LutCalculator;
  return RunGuiCallsUntil([&] { return calc.Calculations() >= runs && calc.Settled(); },
                          Clock::now() + std::chrono::seconds(20));
}

// Serves GUI calls for a while, so a run that should not come would.
void Linger(int ms) {
  RunGuiCallsUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(ms));
}

class RoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetProgramFlags();
    VantorelPreferences().ResetToDefaults();
  }
  void TearDown() override { ResetProgramFlags(); }
  ScopedRecordingSink sink;
};

TEST_F(RoadTest, TwentyRequestsDuringOneCalculationGiveOneMoreAndLockedOnesNone) {
  TGatedDocument doc;
  doc.SetLUTSize(9);
  // Stage LUTs start stale: the first calculation computes them all.
  for (const T3DLut& stage : doc.PresetCalculator->StepLuts) EXPECT_EQ(stage.Computed, 0);
  EXPECT_EQ(doc.PresetCalculator->MaskSourceLut.Computed, 0);
  AppReady = true;
  doc.RendererCreate();
  doc.Hold();
  doc.UpdateImage(true, false);
  doc.WaitHeld();
  for (int i = 0; i < 20; ++i) doc.UpdateImage(true, false);
  doc.Release();
  ASSERT_TRUE(SettleCalculations(doc, 2));
  Linger(100);
  EXPECT_EQ(doc.LutCalculator->Calculations(), 2u);
  // The held one gives way to the newer requests: only the second is
  // published.
  EXPECT_EQ(doc.CalcTimeCount, 1);

  // Under the update lock nothing is asked for, sync or not; the holder's
  // one call after the release does the work once.
  doc.UpdateLockCount = 1;
  for (int i = 0; i < 5; ++i) {
    doc.UpdateImage(true, false);
    doc.UpdateImage(true, true);
  }
  Linger(50);
  EXPECT_EQ(doc.LutCalculator->Calculations(), 2u);
  EXPECT_EQ(doc.CalcTimeCount, 1);
  doc.UpdateLockCount = 0;
  doc.UpdateImage(true, false);
  ASSERT_TRUE(SettleCalculations(doc, 3));
  Linger(50);
  EXPECT_EQ(doc.LutCalculator->Calculations(), 3u);
  EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(RoadTest, ACalculationGivesWayToANewerRequestButNeverTwiceInARow) {
  TGatedDocument doc;
  doc.SetLUTSize(9);
  AppReady = true;
  doc.RendererCreate();
  doc.UpdateImage(true, true);
  int completions = 0;
  QObject::connect(&doc, &TVantorelDocument::LutCalculated, [&] { ++completions; });
  const int32_t publishedBefore = doc.CalcTimeCount;
  // The first three calculations each see a newer request come as they
  // start: the first gives way, the second may not, the third gives way
  // again and the fourth sees none.
  std::atomic<int> started{0};
  doc.CalculationStartedProbe = [&] {
    if (++started <= 3) doc.LutCalculator->Request();
  };
  // An input-stage edit: the calculation that gives way has computed that
  // stage by then, and the next one reads it from the cache.
  doc.Preset->Basic->Temperature->SetValue(0.62f);
  doc.InvalidateLutStages(1);
  doc.UpdateImage(true, false);
  ASSERT_TRUE(SettleCalculations(doc, 4));
  Linger(100);
  doc.CalculationStartedProbe = nullptr;
  EXPECT_EQ(doc.LutCalculator->Calculations(), 4u);
  EXPECT_EQ(doc.CalcTimeCount - publishedBefore, 2) << "the second and the fourth are published";
  EXPECT_EQ(completions, 2) << "one that gives way hands nothing to the GUI thread";
  T3DLut async;
  async.CopyFrom(doc.CurrentLut().get());

  // What the stages that gave way left in the cache gives the LUT a
  // calculation from scratch gives.
  doc.InvalidateLutStages(0);
  doc.UpdateImage(true, true);
  EXPECT_LT(MaxNodeDiff(async, *doc.CurrentLut()), 1e-6);
  EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(RoadTest, AnEditDuringACalculationReachesTheNextOneWithItsStaleStages) {
  TGatedDocument doc;
  doc.SetLUTSize(9);
  AppReady = true;
  doc.RendererCreate();
  doc.UpdateImage(true, true);
  T3DLut identity;
  identity.CopyFrom(doc.CurrentLut().get());

  // The calculation has taken the unedited preset and owns the stages: the
  // white-balance edit and its stale mark must wait for the next one.
  doc.Hold();
  doc.UpdateImage(true, false);
  doc.WaitHeld();
  doc.Preset->Basic->Temperature->SetValue(0.62f);
  doc.InvalidateLutStages(1);
  doc.UpdateImage(true, false);
  EXPECT_EQ(doc.PresetCalculator->Preset, doc.CalcPreset.get()) << "the calculator never reads the window's preset";
  doc.Release();
  ASSERT_TRUE(SettleCalculations(doc, 2));
  T3DLut async;
  async.CopyFrom(doc.CurrentLut().get());
  EXPECT_GT(MaxNodeDiff(async, identity), 1e-3) << "the edit shows";

  // The same document computed from scratch on the GUI thread.
  doc.InvalidateLutStages(0);
  doc.UpdateImage(true, true);
  EXPECT_LT(MaxNodeDiff(async, *doc.CurrentLut()), 1e-6);
  EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(RoadTest, TheEditorsStagesChangeOnlyWhenTheGuiThreadTakesAFinishedCalculation) {
  TGatedDocument doc;
  doc.SetLUTSize(9);
  AppReady = true;
  doc.RendererCreate();
  doc.UpdateImage(true, true);
  const T3DLut& stage = doc.PresetCalculator->StepLuts[3];
  T3DLut before;
  before.CopyFrom(&stage);

  doc.Preset->Basic->Temperature->SetValue(0.62f);
  const std::shared_ptr<const T3DLut> published = doc.CurrentLut();
  doc.UpdateImage(true, false);
  // The calculation publishes its LUT and then waits for the GUI thread;
  // until that thread takes it, the stage the editors read stays whole.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (doc.CurrentLut() == published && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_NE(doc.CurrentLut(), published);
  EXPECT_LT(MaxNodeDiff(stage, before), 1e-9) << "the stage changed before the GUI thread took it";
  ASSERT_TRUE(SettleCalculations(doc, 1));
  EXPECT_GT(MaxNodeDiff(stage, before), 1e-3) << "the finished stage is the editors' now";

  // It is the stage a calculation on the GUI thread gives.
  T3DLut taken;
  taken.CopyFrom(&stage);
  doc.InvalidateLutStages(0);
  doc.UpdateImage(true, true);
  EXPECT_LT(MaxNodeDiff(stage, taken), 1e-9);
  EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(RoadTest, ACalculationTheGuiThreadRunsItselfIsReadAtOnce) {
  TGatedDocument doc;
  doc.SetLUTSize(9);
  AppReady = true;
  doc.RendererCreate();
  doc.UpdateImage(true, true);
  T3DLut before;
  before.CopyFrom(&doc.PresetCalculator->StepLuts[0]);
  // As the matching commands do: the thread paused, a calculation here,
  // then the stages read.
  const auto pause = doc.PauseCalculator();
  doc.Preset->Basic->Temperature->SetValue(0.62f);
  doc.PostCalculationInput();
  doc.CalcLut();
  EXPECT_GT(MaxNodeDiff(doc.PresetCalculator->StepLuts[0], before), 1e-3);
  EXPECT_TRUE(sink->Texts().empty());
}

// ---- the window ----

std::unique_ptr<TVantorelMainForm> SettledForm() {
  auto form = std::make_unique<TVantorelMainForm>();
  form->show();
  SettleCalculations(form->Doc, 1);
  if (form->Doc.LutRenderer) {
    form->Doc.LutRenderer->Pause();
    form->Doc.LutRenderer->Unpause();
  }
  return form;
}

void CloseUnchangedAndWait(TVantorelMainForm& form) {
  form.Doc.DocumentUnchanged = true;
  form.close();
  RunPendingGuiCalls();
}

struct TStageLutCase {
  TEffectStages::TEditorPage Page;
  int32_t Stage;  // 0: none
};

class EffectStageLut : public MainFormTest, public ::testing::WithParamInterface<TStageLutCase> {};

TEST_P(EffectStageLut, FollowsThePageShown) {
  auto form = SettledForm();
  Parts(*form).Stages().ActiveEditorPage = GetParam().Page;
  const T3DLut* lut = Parts(*form).Stages().GetEffectStageLut(nullptr);
  if (GetParam().Stage == 0)
    EXPECT_EQ(lut, nullptr);
  else
    EXPECT_EQ(lut, &form->Doc.PresetCalculator->StepLuts[static_cast<size_t>(GetParam().Stage - 1)]);
  CloseUnchangedAndWait(*form);
}

using F = TEffectStages;
INSTANTIATE_TEST_SUITE_P(Pages, EffectStageLut,
                         ::testing::Values(TStageLutCase{F::epVolume, 0}, TStageLutCase{F::epOther, 0},
                                           TStageLutCase{F::epABGrid, 2}, TStageLutCase{F::epCLGrid, 3},
                                           TStageLutCase{F::epChannelMixer, 2}, TStageLutCase{F::epCurves, 4},
                                           TStageLutCase{F::epTools, 1}));

TEST_F(MainFormTest, InTheGraphTheEditorsStageIsACopyOfTheBlockFeedingTheActiveOne) {
  auto form = SettledForm();
  BlockDiagramMode = true;
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
    form->Doc.Preset->Basic->Temperature->SetValue(0.6f);
  }
  const int32_t active = form->Doc.Preset->Chain->ActiveBlock;
  ASSERT_GT(active, 0);
  form->Doc.UpdateImage(true, false);
  SettleThreads(*form);
  const T3DLut* stage = Parts(*form).Stages().GetEffectStageLut(nullptr);
  ASSERT_NE(stage, nullptr);
  const TLUTEffectChain& own = *form->Doc.CalcPreset->Chain;
  const T3DLut& feeder = *own.Blocks[static_cast<size_t>(own.GetInput1Of(active))].CacheLut;
  EXPECT_NE(stage, &feeder) << "never the calculator's own cache";
  EXPECT_EQ(stage->NodeCount, feeder.NodeCount);
  EXPECT_LT(MaxNodeDiff(*stage, feeder), 1e-9);
  BlockDiagramMode = false;
  CloseUnchangedAndWait(*form);
}

TEST_F(MainFormTest, EffectStageLutOfUnitsNamedByTheEditor) {
  auto form = SettledForm();
  Parts(*form).Stages().ActiveEditorPage = F::epVolume;
  EXPECT_EQ(Parts(*form).Stages().GetCurrentEffect(), static_cast<TLUTProcessingUnit*>(form->Doc.Preset->Volume));
  EXPECT_EQ(Parts(*form).Stages().GetEffectStageLut(form->Doc.Preset->Curves2D),
            &form->Doc.PresetCalculator->StepLuts[4]);
  EXPECT_EQ(Parts(*form).Stages().GetEffectStageLut(form->Doc.Preset->RGBCurves),
            &form->Doc.PresetCalculator->StepLuts[3]);
  CloseUnchangedAndWait(*form);
}

TEST_F(MainFormTest, CompileLutMatchesTheRoadAndItsMaskStageIgnoresWhiteBalance) {
  auto form = SettledForm();
  form->Doc.SetLUTSize(9);
  form->Doc.Preset->Basic->Temperature->SetValue(0.6f);
  form->Doc.InvalidateLutStages(0);
  form->Doc.UpdateImage(true, true);

  const auto whole = CompileDocumentLut(form->Doc, 9, false, false);
  ASSERT_NE(whole, nullptr);
  EXPECT_LT(MaxNodeDiff(*whole, *form->Doc.CurrentLut()), 1e-5);
  ASSERT_NE(whole->Settings, nullptr);
  EXPECT_EQ(whole->Settings->str(), form->Doc.PresetSnapshot(false));
  EXPECT_EQ(form->Doc.PresetCalculator->StepLuts[0].NumLevels, 9) << "the calculator's stages are untouched";

  const auto mask = CompileDocumentLut(form->Doc, 9, true, true);
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(mask->Settings, nullptr);
  EXPECT_EQ(mask->Settings->str(), form->Doc.PresetSnapshot(true));
  EXPECT_LT(MaxNodeDiff(*mask, form->Doc.PresetCalculator->MaskStepLut), 1e-6) << "the mask stage alone";
  form->Doc.Preset->Basic->Temperature->SetValue(0.4f);
  const auto mask2 = CompileDocumentLut(form->Doc, 9, false, true);
  const auto whole2 = CompileDocumentLut(form->Doc, 9, false, false);
  ASSERT_NE(mask2, nullptr);
  ASSERT_NE(whole2, nullptr);
  EXPECT_LT(MaxNodeDiff(*mask, *mask2), 1e-6) << "the mask key measures the input without white balance";
  EXPECT_GT(MaxNodeDiff(*whole, *whole2), 1e-3);

  const auto big = CompileDocumentLut(form->Doc, 33, false, false);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->NumLevels, 33);
  CloseUnchangedAndWait(*form);
}

TEST_F(MainFormTest, OnlyUpdatesThatShowTheResultLeaveTheBeforeView) {
  auto form = SettledForm();
  QAction* before = Parts(*form).Navigation()->MenuViewShowBefore1;
  before->setChecked(true);
  Parts(*form).Navigation()->MenuViewShowBefore1Click();
  form->Doc.UpdateImage(false, false);
  EXPECT_TRUE(before->isChecked());
  EXPECT_TRUE(Parts(*form).ViewFeed()->ImageView()->ShowBefore());
  form->Doc.UpdateImage(true, false);
  EXPECT_FALSE(before->isChecked());
  EXPECT_TRUE(Parts(*form).Navigation()->ShowResult1->isChecked());
  EXPECT_FALSE(Parts(*form).ViewFeed()->ImageView()->ShowBefore()) << "the view follows the items";
  before->setChecked(true);
  Parts(*form).Navigation()->MenuViewShowBefore1Click();
  form->Doc.UpdateLockCount = 1;
  form->Doc.UpdateImage(true, true);
  EXPECT_TRUE(before->isChecked()) << "a locked update does nothing at all";
  form->Doc.UpdateLockCount = 0;
  SettleCalculations(form->Doc, form->Doc.LutCalculator->Calculations());
  CloseUnchangedAndWait(*form);
}

// The chart, the exchanges and the dialogs switch the show modes as a click
// on the View items would: the items, the view and the read-outs follow.
TEST_F(MainFormTest, ShowModesSwitchedByOtherPartsActAsTheViewItems) {
  auto form = SettledForm();
  TMainFormPages& pages = *Parts(*form).Navigation();
  TImageWithZoom& view = *Parts(*form).ViewFeed()->ImageView();
  Parts(*form).ViewFeed()->SetShowBefore(true);
  EXPECT_TRUE(pages.MenuViewShowBefore1->isChecked());
  EXPECT_FALSE(pages.ShowResult1->isChecked());
  EXPECT_TRUE(view.ShowBefore());
  Parts(*form).ViewFeed()->SetShowReference(true);
  EXPECT_TRUE(view.ShowReference());
  EXPECT_FALSE(pages.MenuViewShowBefore1->isChecked()) << "the reference takes the place of the before view";
  EXPECT_TRUE(Parts(*form).ViewFeed()->ShowingReference());
  pages.Compare1->setChecked(true);
  EXPECT_TRUE(Parts(*form).ViewFeed()->CompareViewOn());
  EXPECT_FALSE(Parts(*form).ViewFeed()->ShowingReference())
      << "compared, the reference is beside the result, not instead";
  pages.Compare1->setChecked(false);
  Parts(*form).ViewFeed()->SetShowReference(false);
  EXPECT_FALSE(view.ShowReference());
  EXPECT_TRUE(pages.ShowResult1->isChecked());
  EXPECT_FALSE(Parts(*form).ViewFeed()->ShowingReference());
  CloseUnchangedAndWait(*form);
}

int SendCommand(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const ssize_t sent =
      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::close(fd);
  return static_cast<int>(sent);
}

TEST_F(MainFormTest, TheSocketCommandsRecomputeAndRepaintForTheUserOnly) {
  auto form = SettledForm();
  const std::filesystem::path path = Parts(*form).ViewFeed()->Messages().Path();
  ASSERT_FALSE(path.empty());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // No pass refreshes anything meanwhile: the refresh is the command's. Each
  // refresh of the analyzer window takes the transforms it shows anew.
  form->Doc.LutRenderer->Pause();
  QCoreApplication::processEvents();
  const void* shown = Parts(*form).AnalyzerHost().TransformsInUse();
  const uint64_t before = form->Doc.LutCalculator->Calculations();
  ASSERT_EQ(SendCommand(path, "17"), 2);
  ASSERT_EQ(SendCommand(path, "99"), 2);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Parts(*form).AnalyzerHost().TransformsInUse() == shown && Clock::now() < deadline)
    QCoreApplication::processEvents();
  EXPECT_NE(Parts(*form).AnalyzerHost().TransformsInUse(), shown) << "17 refreshes the analyzer and the view";
  EXPECT_EQ(form->Doc.LutCalculator->Calculations(), before) << "17 and an unknown command compute nothing";
  ASSERT_EQ(SendCommand(path, "16\n"), 3);
  while (form->Doc.LutCalculator->Calculations() == before && Clock::now() < deadline) {
    QCoreApplication::processEvents();
    RunPendingGuiCalls();
  }
  EXPECT_EQ(form->Doc.LutCalculator->Calculations(), before + 1);
  SettleCalculations(form->Doc, before + 1);
  form->Doc.LutRenderer->Unpause();
  CloseUnchangedAndWait(*form);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with the window";
}

// A 16-bit work image with a ramp in each channel.
void MakeWorkImage(TVantorelMainForm& form, int32_t w, int32_t h) {
  TImageVBPP::Dispose(&form.Doc.SourceImage);
  form.Doc.SourceImage.Realloc(w, h, true);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      TRGBAPixel64& p = form.Doc.SourceImage.Image64.Data[y * w + x];
      p.R = static_cast<uint16_t>(x * 65535 / (w - 1));
      p.G = static_cast<uint16_t>(y * 65535 / (h - 1));
      p.B = 20000;
      p.A = 65535;
    }
}

// Every calculation asked for and the render pass it asked for have ended.
void SettlePass(TVantorelMainForm& form) {
  SettleCalculations(form.Doc, form.Doc.LutCalculator->Calculations());
  TLutRenderer& renderer = *form.Doc.LutRenderer;
  RunGuiCallsUntil([&] { return renderer.Settled(); }, Clock::now() + std::chrono::seconds(20));
}

TEST_F(MainFormTest, ANewWorkImageIsRenderedThroughTheCurrentLut) {
  auto form = SettledForm();
  MakeWorkImage(*form, 40, 24);
  Parts(*form).ViewFeed()->SourceImageChanged();
  EXPECT_EQ(form->Doc.SourceImageSize[0], 40);
  EXPECT_EQ(form->Doc.SourceImageSize[1], 24);
  // The renderer processes the visible part at the view's resolution.
  const TImageWithZoom* view = Parts(*form).ViewFeed()->ImageView();
  ASSERT_NE(view, nullptr);
  const int32_t w = view->VisiblePart.Width, h = view->VisiblePart.Height;
  ASSERT_GT(w, 10);
  EXPECT_EQ(form->Doc.ProcessingImage().GetWidth(), w);
  EXPECT_EQ(form->Doc.ProcessingImage().GetHeight(), h);
  SettleCalculations(form->Doc, form->Doc.LutCalculator->Calculations() + 1);
  SettlePass(*form);
  ASSERT_EQ(form->Doc.ProcessedImage().Width, w);
  ASSERT_EQ(form->Doc.ProcessedImage().Height, h);
  // The default preset is the identity: the result is the visible part at
  // 8 bits (the centre lies on the image).
  const int64_t centre = int64_t(h / 2) * w + w / 2;
  const uint32_t px = form->Doc.ProcessedImage().Data[centre];
  const TRGBAPixel64 seen = view->VisiblePart.Data[centre];
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), seen.R / 257, 2);
  EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), seen.G / 257, 2);

  // An edit goes the whole road to the rendered pixels.
  const uint64_t runs = form->Doc.LutCalculator->Calculations();
  form->Doc.Preset->Basic->Temperature->SetValue(0.7f);
  form->Doc.InvalidateLutStages(1);
  form->Doc.UpdateImage(true, false);
  ASSERT_TRUE(SettleCalculations(form->Doc, runs + 1));
  SettlePass(*form);
  EXPECT_NE(form->Doc.ProcessedImage().Data[centre], px);
  CloseUnchangedAndWait(*form);
}

// Edits, undo steps, undos and loads while calculations and render passes
// run: under ThreadSanitizer this shows any access the threads share
// without order.
TEST_F(MainFormTest, EditingUndoingAndLoadingDuringCalculationsAndPasses) {
  auto form = SettledForm();
  MakeWorkImage(*form, 64, 48);
  Parts(*form).ViewFeed()->SourceImageChanged();
  for (int i = 0; i < 24; ++i) {
    form->Doc.Preset->Basic->Temperature->SetValue(0.4f + 0.01f * static_cast<float>(i));
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][2].X += 7;
    form->Doc.InvalidateLutStages(i % 2 == 0 ? 1 : 3);
    form->Doc.UpdateImage(true, false);
    form->Doc.AddUndoStep("Step " + std::to_string(i), false);
    if (i % 4 == 3) Parts(*form).UndoHistory()->MenuEditUndoClick();
    if (i % 7 == 6) Parts(*form).PresetSession()->LoadPresetSnapshot(form->Doc.DefaultPresetStream, "Default");
    if (i % 5 == 4) form->Doc.SetLUTSize(i % 10 == 4 ? 17 : 25);
    RunPendingGuiCalls();
  }
  SettlePass(*form);
  form->Doc.LutCalculator->Pause();
  form->Doc.LutCalculator->Unpause();
  // The last calculation saw the document as it is now.
  T3DLut last;
  last.CopyFrom(form->Doc.CurrentLut().get());
  form->Doc.InvalidateLutStages(0);
  form->Doc.UpdateImage(true, true);
  EXPECT_LT(MaxNodeDiff(last, *form->Doc.CurrentLut()), 1e-6);
  EXPECT_TRUE(sink->Texts().empty());
  CloseUnchangedAndWait(*form);
}

}  // namespace
