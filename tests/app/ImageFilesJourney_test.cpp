// Image files opened from the File menu of the started program: a JPEG with
// halved chroma becomes the work image libjpeg's standard decode gives,
// within a code (a LUT made on it then gives the same edges elsewhere), a
// TGA whose header contradicts itself is refused, saying why, with the work
// image left as it was, and a grade with unsaved edits carried to the next
// photo is still asked about on quitting.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/TransformPage.h"
#include "base/ImageHolder.h"
#include "controls/Knob.h"
#include "io/Images_FreeImage.h"
#include "support/JpegReference.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

class ImageFilesJourney : public MainFormTest {
protected:
  void Open(TVantorelMainForm& form, const std::filesystem::path& file) {
    ScopedDialogAnswer chosen(file.string());
    QAction* open = MenuItem(form, "File", "Open image...");
    ASSERT_NE(open, nullptr);
    open->trigger();
    SettleThreads(form);
  }
};

// The work image's 8-bit code of channel C (0 red) at (X, Y).
int WorkCode(const TVantorelMainForm& form, int x, int y, int c) {
  const TImageVBPP& work = form.Doc.SourceImage;
  if (work.Is16()) {
    const auto& p = work.Image64.Data[int64_t(y) * work.Image64.Width + x];
    return (c == 0 ? p.R : c == 1 ? p.G : p.B) >> 8;
  }
  return int((work.Image32.Data[int64_t(y) * work.Image32.Width + x] >> (16 - 8 * c)) & 0xFF);
}

}  // namespace

TEST_F(ImageFilesJourney, AJpegOpensAsLibjpegDecodesIt) {
  // Saturated colours meeting off the chroma's 2-pixel grid.
  TJpegPixels drawn;
  drawn.Width = 90;
  drawn.Height = 60;
  drawn.Rgb.resize(size_t(drawn.Width) * drawn.Height * 3);
  for (int y = 0; y < drawn.Height; ++y)
    for (int x = 0; x < drawn.Width; ++x) {
      uint8_t* p = &drawn.Rgb[(size_t(y) * drawn.Width + x) * 3];
      const bool a = (x / 7 + y / 5) % 2 == 0;
      p[0] = a ? 235 : 20;
      p[1] = a ? 30 : 210;
      p[2] = x > 44 ? 220 : 15;
    }
  std::vector<std::filesystem::path> files = {dir / "stripes.jpg"};
  ASSERT_TRUE(WriteJpeg420(files[0], drawn, 90));
  const auto photo = std::filesystem::path(VANTOREL_SHARED_DATA) / "plantcv" / "seedhead-rgb.jpg";
  if (std::filesystem::exists(photo)) files.push_back(photo);

  auto form = StartedForm();
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const TJpegPixels want = DecodeJpegStandard(file);
    ASSERT_TRUE(want.ChromaHalvedX && want.ChromaHalvedY);
    Open(*form, file);
    ASSERT_EQ(form->Doc.SourceImageSize[0], want.Width);
    ASSERT_EQ(form->Doc.SourceImageSize[1], want.Height);
    int worst = 0;
    int64_t off = 0;
    for (int y = 0; y < want.Height; ++y)
      for (int x = 0; x < want.Width; ++x)
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(WorkCode(*form, x, y, c) - int(want.At(x, y, c)));
          worst = std::max(worst, d);
          if (d > 0) ++off;
        }
    EXPECT_LE(worst, 1) << off << " channel values differ";
  }
  CloseAndWait(*form);
}

TEST_F(ImageFilesJourney, ATgaThatDeclaresAColourMapItSaysItHasNotIsRefused) {
  auto form = StartedForm();
  // A good image first: the refusal must leave it as the work image.
  TImage32Holder good(32, 24);
  for (int64_t i = 0; i < good->Size; ++i) good->Data[i] = 0xFF204060u + uint32_t(i);
  const std::filesystem::path goodFile = dir / "good.png";
  ASSERT_TRUE(SaveImage32ToFile(good.I, goodFile, {}));
  Open(*form, goodFile);
  ASSERT_EQ(form->Doc.SourceImageSize[0], 32);

  // 64 x 48 pixels of 24 bits with no colour map, whose map fields yet
  // declare 65535 entries of 32 bits: far more than the file holds.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[5] = tga[6] = char(0xFF);
  tga[7] = 32;
  tga[12] = 64;
  tga[14] = 48;
  tga[16] = 24;
  tga.append(64 * 48 * 3, '\x7F');
  const std::filesystem::path bad = dir / "map.tga";
  WriteFileBytes(bad, tga);
  sink->Clear();
  Open(*form, bad);
  const std::vector<std::string> shown = Shown("Failed to load image: " + bad.string());
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sink->Texts());
  EXPECT_NE(shown[0].find("declares a colour map of 65535 entries but says it has none"), std::string::npos)
      << shown[0];
  EXPECT_EQ(form->Doc.SourceImageSize[0], 32);
  EXPECT_EQ(form->Doc.SourceImageSize[1], 24);
  EXPECT_EQ(Parts(*form).WorkFileName(), goodFile.string());
  CloseAndWait(*form);
}

// A grade with edits saved in no preset is never dropped without a word: the
// next photo opened takes it over with the caption's "*", and File > Exit
// asks before the grade goes. Once nothing is left unsaved (the edits undone
// on the new photo) the program goes without asking.
TEST_F(ImageFilesJourney, AGradeCarriedToTheNextPhotoIsAskedAboutOnQuitting) {
  TImage32Holder picture(40, 30);
  for (int64_t i = 0; i < picture->Size; ++i) picture->Data[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
  const std::filesystem::path first = dir / "first.png", second = dir / "second.png", preset = dir / "look.vrp";
  ASSERT_TRUE(SaveImage32ToFile(picture.I, first, {}));
  ASSERT_TRUE(SaveImage32ToFile(picture.I, second, {}));
  const struct {
    const char* Name;
    bool SavePresetBetweenSteps;  // the first step is saved as a preset
    bool UndoOnSecondPhoto;       // every step is undone once the second photo is in
    bool Asked;
  } cases[] = {
      {"an edit", false, false, true},
      {"an edit after the preset was saved", true, false, true},
      {"the edits undone on the second photo", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = StartedForm();
    Open(*form, first);
    TKnob* saturation = Parts(*form).Navigation()->Transform->TransformSaturationKnob;
    ASSERT_NE(saturation, nullptr);
    const int32_t untouched = saturation->Value();
    saturation->setFocus();
    QTest::keyClick(saturation, Qt::Key_Down);
    if (c.SavePresetBetweenSteps) {
      ScopedDialogAnswer chosen(preset.string());
      PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::ALT | Qt::Key_S));
      ASSERT_TRUE(std::filesystem::exists(preset));
      ASSERT_FALSE(form->windowTitle().contains('*'));
      saturation->setFocus();
    }
    QTest::keyClick(saturation, Qt::Key_Down);
    SettleThreads(*form);
    ASSERT_TRUE(form->windowTitle().contains('*'));

    Open(*form, second);
    ASSERT_EQ(Parts(*form).WorkFileName(), second.string());
    EXPECT_EQ(saturation->Value(), untouched - 2) << "the grade stays on the next photo";
    if (c.UndoOnSecondPhoto) {
      for (int i = 0; i < 2; ++i) PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_Z));
      SettleThreads(*form);
      EXPECT_EQ(saturation->Value(), untouched);
    }
    EXPECT_EQ(form->windowTitle().contains('*'), c.Asked) << form->windowTitle().toStdString();

    // File > Exit, the question answered No: the window stays.
    questions.clear();
    answer = false;
    ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Exit")));
    QCoreApplication::processEvents();
    if (c.Asked) {
      EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to close Vantorel Pro?"});
      EXPECT_TRUE(form->isVisible());
    } else {
      EXPECT_TRUE(questions.empty()) << questions.front();
      EXPECT_FALSE(form->isVisible());
    }
    answer = true;
    CloseAndWait(*form);
  }
}
