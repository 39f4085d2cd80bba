#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/document/DocumentLut.h"
#include "app/FormsTestSupport.h"
#include "app/LutViewStandIn.h"
#include "app/commands/CommandTable.h"
#include "app/commands/ImageEditCommands.h"
#include "app/document/ProgramFlags.h"
#include "lut/Lib3DLUT.h"
#include "support/ImageWorkersScope.h"

using namespace vantorel::test;

namespace {

void MakeWorkImage(TVantorelMainForm& form, int w, int h) {
  form.Doc.SourceImage.Realloc(w, h, true);
  TImage64& im = form.Doc.SourceImage.Image64;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TRGBAPixel64& p = im.Data[size_t(y) * size_t(w) + size_t(x)];
      p.R = uint16_t(x * 65535 / (w - 1));
      p.G = uint16_t(y * 65535 / (h - 1));
      p.B = uint16_t((x * y) % 65536);
      p.A = uint16_t(x < w / 2 ? 65535 : 0x4000);
    }
}

std::vector<TRGBAPixel64> Pixels(const TImage64& im) { return {im.Data, im.Data + im.Size}; }

bool Same(const std::vector<TRGBAPixel64>& a, const TImage64& im) {
  if (int64_t(a.size()) != im.Size) return false;
  for (int64_t i = 0; i < im.Size; ++i)
    if (a[size_t(i)].R != im.Data[i].R || a[size_t(i)].G != im.Data[i].G || a[size_t(i)].B != im.Data[i].B ||
        a[size_t(i)].A != im.Data[i].A)
      return false;
  return true;
}

}  // namespace

TEST_F(MainFormTest, FlipsTwiceRestoreAndAlphaEditsActOnSixteenBits) {
  auto form = StartedForm();
  MakeWorkImage(*form, 31, 17);
  const auto original = Pixels(form->Doc.SourceImage.Image64);
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FlipVertical1"));
  EXPECT_FALSE(Same(original, form->Doc.SourceImage.Image64));
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[0].G, 65535);
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FlipVertical1"));
  EXPECT_TRUE(Same(original, form->Doc.SourceImage.Image64));
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FlipHorizontal1"));
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FlipHorizontal1"));
  EXPECT_TRUE(Same(original, form->Doc.SourceImage.Image64));

  ASSERT_TRUE(Parts(*form).CommandTable()->Run("InvertAlphaChannel1"));
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[0].A, 0);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[30].A, 65535 - 0x4000);
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FillAlphaChannel1"));
  for (int64_t i = 0; i < form->Doc.SourceImage.Image64.Size; ++i)
    ASSERT_EQ(form->Doc.SourceImage.Image64.Data[i].A, 65535);

  // Cancelling the reduction leaves the image alone; OK halves it.
  answer = false;
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("Resizeimageto501"));
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 31);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Are you sure you want to reduce image size? This is not undoable!");
  answer = true;
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("Resizeimageto501"));
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 15);
  EXPECT_EQ(form->Doc.SourceImage.GetHeight(), 8);
  // No undo steps from any of these.
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
  CloseAndWait(*form);
}

TEST_F(MainFormTest, EightBitImagesIgnoreTheAlphaEdits) {
  auto form = StartedForm();
  form->Doc.SourceImage.Realloc(4, 4, false);
  for (int64_t i = 0; i < form->Doc.SourceImage.Image32.Size; ++i) form->Doc.SourceImage.Image32.Data[i] = 0x10203040u;
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FillAlphaChannel1"));
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("InvertAlphaChannel1"));
  for (int64_t i = 0; i < form->Doc.SourceImage.Image32.Size; ++i)
    EXPECT_EQ(form->Doc.SourceImage.Image32.Data[i], 0x10203040u);
  form->Doc.SourceImage.Image32.Data[0] = 0x11111111u;
  ASSERT_TRUE(Parts(*form).CommandTable()->Run("FlipVertical1"));
  EXPECT_EQ(form->Doc.SourceImage.Image32.Data[12], 0x11111111u);
  CloseAndWait(*form);
}

// "Use Alpha Channel", checked as the program starts, lets the alpha
// channel mask the bake: the transparent half keeps its colours. Unchecked,
// the whole image is baked.
TEST_F(MainFormTest, BakingTheLutKeepsTheLookAndStartsANewPreset) {
  VantorelPreferences().SetChecked("AlwaysSave64CheckBox", false);
  for (const bool useAlpha : {true, false}) {
    auto form = StartedForm();
    QAction* useAlphaItem = Parts(*form).Navigation()->MenuImageUseAlphaChannel;
    ASSERT_TRUE(useAlphaItem->isChecked());
    if (!useAlpha) useAlphaItem->trigger();
    MakeWorkImage(*form, 40, 30);
    GradePreset(*form);
    ASSERT_EQ(ExportLutSize(form->Doc), form->Doc.LutSize);
    const auto lut = CompileDocumentLut(form->Doc, form->Doc.LutSize);
    ASSERT_NE(lut, nullptr);
    TImage64Holder expected(40, 30);
    lut->ProcessImage64(form->Doc.SourceImage.Image64, expected.I, useAlpha);
    const int32_t steps = form->Doc.ActiveUndoList->Count();

    {
      // The work image is shared among the workers however small it is
      // here, so the bake runs in parts as it does on a photo.
      const vantorel::test::ScopedImageWorkers split(0, 1);
      ASSERT_TRUE(Parts(*form).CommandTable()->Run("ProcessimagewithcurrentLUTandresetsettings1"));
    }

    int worst = 0;
    for (int64_t i = 0; i < expected.I.Size; ++i) {
      const TRGBAPixel64 &a = expected.I.Data[i], &b = form->Doc.SourceImage.Image64.Data[i];
      for (auto [u, v] : {std::pair{a.R, b.R}, {a.G, b.G}, {a.B, b.B}})
        worst = std::max(worst, std::abs(int(std::lround(u / 257.0)) - int(std::lround(v / 257.0))));
    }
    EXPECT_LE(worst, 1) << "Use Alpha Channel " << useAlpha;
    // Every tool back at its default.
    EXPECT_EQ(form->Doc.PresetSnapshot(true), form->Doc.DefaultPresetStream);
    ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
    EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Start new preset");
    CloseAndWait(*form);
  }
}

namespace {

// The edits on a document without a window: what each one tells the view.
struct TEditCase {
  const char* Name;
  std::function<void(TImageEditCommands&)> Edit;
  const char* Told;
};

class ImageEditSignals : public ::testing::TestWithParam<TEditCase> {};

}  // namespace

TEST_P(ImageEditSignals, EachEditTellsTheViewWhatChanged) {
  ResetProgramFlags();
  vantorel::test::TLutViewStandIn view;
  TVantorelDocument doc{view, vantorel::test::NoPreviewedLattice};
  doc.SourceImage.Realloc(6, 4, true);
  const bool useAlphaChannel = true;
  TImageEditCommands edits(doc, useAlphaChannel);
  std::string told;
  QObject::connect(&edits, &TImageEditCommands::ViewPixelsChanged, [&](bool size) { told += size ? "A" : "B"; });
  QObject::connect(&edits, &TImageEditCommands::ProcessingPictureStale, [&] { told += "P"; });
  QObject::connect(&edits, &TImageEditCommands::WorkImageReplaced, [&] { told += "W"; });
  QObject::connect(&edits, &TImageEditCommands::LookBakedIn, [&] { told += "L"; });
  GetParam().Edit(edits);
  EXPECT_EQ(told, GetParam().Told);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ImageEditSignals,
    ::testing::Values(
        TEditCase{"FlipVertical", &TImageEditCommands::FlipVertical1Click, "AP"},
        TEditCase{"FlipHorizontal", &TImageEditCommands::FlipHorizontal1Click, "AP"},
        TEditCase{"FillTransparent", &TImageEditCommands::Filltransparentareas1Click, "AP"},
        TEditCase{"FillAlpha", &TImageEditCommands::FillAlphaChannel1Click, "BP"},
        TEditCase{"InvertAlpha", &TImageEditCommands::InvertAlphaChannel1Click, "BP"},
        TEditCase{"Median", &TImageEditCommands::MedianFilter1Click, "BP"},
        TEditCase{"ShrinkAlpha", &TImageEditCommands::MenuImageShrinkAlphaChannelSelection1Click, "W"},
        TEditCase{"ExpandAlpha", &TImageEditCommands::MenuImageExpandAlphaChannelSelection1Click, "W"},
        // Without a preset there is nothing to bake or to mask.
        TEditCase{"BakeWithoutPreset", &TImageEditCommands::ProcessimagewithcurrentLUTandresetsettings1Click, ""},
        TEditCase{"AlphaFromMaskWithoutPreset", &TImageEditCommands::CreateAlphaChannelfromMask1Click, ""}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return std::string(info.param.Name); });
