// Every file "Save Image as..." writes holds the photo the user graded, with
// its alpha channel exactly when the photo has one: a flat photo without
// alpha, with an opaque alpha channel, or half transparent (8 and 16 bits),
// and a raw photo, each opened, graded and put through one of the Image
// menu's edits as the user chooses it, then saved as PNG, TIFF and JPEG.
// ImageMagick reads every file back: its alpha channel (none, or the
// photo's alpha everywhere) and its colours (the graded colour of the flat
// photo everywhere).

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/CommandTable.h"
#include "app/commands/MainFormPages.h"
#include "app/document/DocumentLut.h"
#include "app/pages/TransformPage.h"
#include "base/ImageHolder.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "controls/Knob.h"
#include "io/Images_FreeImage.h"
#include "io/TestDng.h"
#include "lut/Lib3DLUTStatistics.h"
#include "support/GradedPixel.h"
#include "support/ImageIdentify.h"
#include "support/JpegReference.h"

using namespace vantorel::test;

namespace {

constexpr int kWidth = 40, kHeight = 30;

// The photos: a flat colour (200, 100, 50 as the camera gave it) under an
// alpha of their own, and a raw photo whose colours are its own.
enum class TAlpha { None, Opaque, Half };
struct TSource {
  const char* Name;
  const char* File;
  TAlpha Alpha;
};
const TSource kSources[] = {
    {"JPEG without alpha", "photo.jpg", TAlpha::None},
    {"PNG with an opaque alpha channel", "opaque.png", TAlpha::Opaque},
    {"PNG half transparent", "half.png", TAlpha::Half},
    {"16-bit TIFF half transparent", "half16.tif", TAlpha::Half},
    {"raw photo", "photo.dng", TAlpha::None},
};

void PrintTo(const TSource& source, std::ostream* out) { *out << source.Name; }

// The photo's file, written as the camera or another program would.
void WriteSource(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name == "photo.dng") {
    WriteTestDng(file);
  } else if (name == "half16.tif") {
    TImage64Holder photo(kWidth, kHeight);
    TImage64::Fill(photo.I, MakeRGBA64(200 * 257, 100 * 257, 50 * 257, 32768));
    ASSERT_TRUE(SaveImage64ToFile(photo.I, file, {}, 0, true));
  } else if (name == "photo.jpg") {
    TImage32Holder photo(kWidth, kHeight);
    std::fill(photo->Data, photo->Data + photo->Size, 0xFFC86432u);
    ASSERT_TRUE(SaveImage32ToFile(photo.I, file, {}));
  } else {
    QImage photo(kWidth, kHeight, QImage::Format_ARGB32);
    photo.fill(QColor(200, 100, 50, name == "half.png" ? 128 : 255));
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
  }
}

// The photo's pixel as it opens (alpha 65535 for one without alpha); none
// for the raw photo, whose colours are not one.
std::optional<TRGBAPixel64> FlatPixel(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name == "photo.dng") return std::nullopt;
  if (name == "half16.tif") return MakeRGBA64(200 * 257, 100 * 257, 50 * 257, 32768);
  if (name == "photo.jpg") {
    const TJpegPixels decoded = DecodeJpegStandard(file);
    if (decoded.Width != kWidth) return std::nullopt;
    return MakeRGBA64(uint16_t(decoded.At(20, 15, 0) * 257), uint16_t(decoded.At(20, 15, 1) * 257),
                      uint16_t(decoded.At(20, 15, 2) * 257), 65535);
  }
  return MakeRGBA64(200 * 257, 100 * 257, 50 * 257, name == "half.png" ? 128 * 257 : 65535);
}

// The pixel from sRGB into Adobe RGB, as a colour-managed program converts it.
TRGBAPixel64 InAdobeRGB(const TRGBAPixel64& p) {
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  TTransformHolder t(
      cmsCreateTransform(srgb.get(), TYPE_RGB_16, adobe.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0));
  const uint16_t in[3] = {p.R, p.G, p.B};
  uint16_t out[3] = {0, 0, 0};
  if (t) cmsDoTransform(t.get(), in, out, 1);
  return MakeRGBA64(out[0], out[1], out[2], p.A);
}

// Chooses the command's item as a user does: its menu's title in the menu
// bar, each submenu on the way, then the item. False when no menu of the
// bar holds it or a menu did not open.
bool ChooseItem(TVantorelMainForm& form, const std::string& name) {
  QAction* item = Parts(form).CommandTable()->Item(name);
  if (!item) return false;
  QMenuBar* bar = form.menuBar();
  // The menus from the bar's down to the item's (a menu may stand in other
  // places too: only the way from the bar counts).
  std::vector<QMenu*> chain;
  for (QObject* o : item->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o)) chain = {m};
  while (!chain.empty() && !bar->actions().contains(chain.front()->menuAction())) {
    QMenu* parent = nullptr;
    for (QObject* o : chain.front()->menuAction()->associatedObjects())
      if (auto* m = qobject_cast<QMenu*>(o); m && !parent) parent = m;
    if (!parent || chain.size() > 4) return false;
    chain.insert(chain.begin(), parent);
  }
  if (chain.empty()) return false;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(chain.front()->menuAction()).center());
  for (size_t i = 1; i < chain.size(); ++i) {
    QMenu* from = chain[i - 1];
    if (!from->isVisible()) return false;
    // The pointer rests on the submenu's item, which opens it.
    const QPoint at = from->actionGeometry(chain[i]->menuAction()).center();
    QTest::mouseMove(from, at);
    for (int wait = 0; wait < 400 && !chain[i]->isVisible(); ++wait) QTest::qWait(5);
    if (!chain[i]->isVisible()) QTest::mouseClick(from, Qt::LeftButton, Qt::NoModifier, at);
    for (int wait = 0; wait < 400 && !chain[i]->isVisible(); ++wait) QTest::qWait(5);
  }
  QMenu* last = chain.back();
  if (!last->isVisible()) return false;
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->actionGeometry(item).center());
  return true;
}

void Open(TVantorelMainForm& form, const std::filesystem::path& file) {
  ScopedDialogAnswer chosen(file.string());
  PressOnWindow(form, QKeyCombination(Qt::CTRL | Qt::Key_O));
  SettleThreads(form);
}

void SaveAs(TVantorelMainForm& form, const std::filesystem::path& file) {
  ScopedDialogAnswer chosen(file.string());
  PressOnWindow(form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

void Choose(TVantorelMainForm& form, const std::string& item) {
  ASSERT_TRUE(ChooseItem(form, item)) << item;
  SettleThreads(form);
}

// One photo a case, so that the photos go through their edits side by side.
class AlphaThroughImageEdits : public MainFormTest, public ::testing::WithParamInterface<TSource> {};

// One edit of the work image as the user makes it, and the colour the flat
// photo has after it (Colour(photo's pixel, LUT of the grade before it)),
// give or take Spread 16-bit codes of its own.
struct TEdit {
  const char* Name;
  std::function<void(TVantorelMainForm&, const std::filesystem::path& photo)> Make;
  std::function<TRGBAPixel64(const TRGBAPixel64&, const T3DLut&)> Colour;
  double Spread = 0;
};

TRGBAPixel64 Same(const TRGBAPixel64& p, const T3DLut&) { return p; }

}  // namespace

TEST_P(AlphaThroughImageEdits, SavedFilesHoldTheGradedPhotoWithItsAlphaAfterEveryEdit) {
  const TSource& s = GetParam();
  const std::filesystem::path photo = dir / s.File;
  WriteSource(photo);
  // The photo's alpha channel is there exactly when it has one (an opaque
  // one too).
  ASSERT_EQ(IdentifyPixels(photo).HasAlpha, s.Alpha != TAlpha::None) << IdentifyPixels(photo).Output;
  const std::optional<TRGBAPixel64> flat = FlatPixel(photo);
  const auto choose = [](const char* item) {
    return [item](TVantorelMainForm& form, const std::filesystem::path&) { Choose(form, item); };
  };
  const TEdit edits[] = {
      {"opened", [](TVantorelMainForm&, const std::filesystem::path&) {}, Same},
      {"converted to Adobe RGB", choose("MenuEditConvert.AdobeRGB1998"),
       [](const TRGBAPixel64& p, const T3DLut&) { return InAdobeRGB(p); }},
      {"assigned Adobe RGB", choose("MenuEditAssign.AdobeRGB1998"), Same},
      {"flipped", choose("FlipHorizontal1"), Same},
      {"resized to 50%", choose("Resizeimageto501"), Same},
      {"turned", choose("MenuImageTurnCCW"), Same},
      {"centre cropped", choose("MenuImage.Cropcenterpartonimageandreference"), Same},
      {"cropped to the alpha selection", choose("MenuImage.Croptoalphachannelselection"), Same},
      {"split", choose("MenuImage.Splitimagetoimageandreferencevertically"), Same},
      {"median filtered", choose("MedianFilter1"), Same},
      {"processed with the LUT", choose("ProcessimagewithcurrentLUTandresetsettings1"),
       [](const TRGBAPixel64& p, const T3DLut& before) { return GradedPixel(before, p); }},
      // The same photo as the reference, both converted, then swapped in.
      {"the converted reference swapped in",
       [](TVantorelMainForm& form, const std::filesystem::path& photo) {
         {
           ScopedDialogAnswer chosen(photo.string());
           PressOnWindow(form, QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
         }
         Choose(form, "MenuEditConvert.AdobeRGB1998");
         Choose(form, "MenuImage.Swapworkandreferenceimages");
       },
       [](const TRGBAPixel64& p, const T3DLut&) { return InAdobeRGB(p); },
       // A reference of 8 bits a channel is dithered as it opens.
       256},
      // The photo as another program copies it (alpha with it), pasted.
      {"pasted",
       [](TVantorelMainForm& form, const std::filesystem::path&) {
         const TImage64& work = form.Doc.SourceImage.Image64;
         QImage copied(work.Width, work.Height, QImage::Format_RGBA64);
         for (int y = 0; y < work.Height; ++y)
           for (int x = 0; x < work.Width; ++x) {
             const TRGBAPixel64& p = work.Data[int64_t{y} * work.Width + x];
             reinterpret_cast<QRgba64*>(copied.scanLine(y))[x] = QRgba64::fromRgba64(p.R, p.G, p.B, p.A);
           }
         QGuiApplication::clipboard()->setImage(copied);
         PressOnWindow(form, QKeyCombination(Qt::CTRL | Qt::Key_V));
         SettleThreads(form);
         QGuiApplication::clipboard()->clear();
       },
       Same},
  };

  auto form = StartedForm();
  TKnob* saturation = Parts(*form).Navigation()->Transform->TransformSaturationKnob;
  ASSERT_NE(saturation, nullptr);
  const int32_t untouched = saturation->Value();
  for (const TEdit& e : edits) {
    SCOPED_TRACE(e.Name);
    Open(*form, photo);
    ASSERT_GT(form->Doc.SourceImage.GetWidth(), 1);
    // The grade: less saturation, by the knob's keys (again after the
    // processing started the preset anew).
    if (saturation->Value() == untouched) {
      saturation->setFocus();
      for (int i = 0; i < 30; ++i) QTest::keyClick(saturation, Qt::Key_Down);
      SettleThreads(*form);
    }
    const std::unique_ptr<T3DLUTWithStatistics> before = CompileDocumentLut(form->Doc, ExportLutSize(form->Doc));
    ASSERT_TRUE(before);
    e.Make(*form, photo);
    const std::unique_ptr<T3DLUTWithStatistics> after = CompileDocumentLut(form->Doc, ExportLutSize(form->Doc));
    ASSERT_TRUE(after);
    std::optional<TRGBAPixel64> want;
    if (flat) want = GradedPixel(*after, e.Colour(*flat, *before));

    for (const char* ext : {".png", ".tif", ".jpg"}) {
      SCOPED_TRACE(ext);
      const std::filesystem::path saved = dir / (std::filesystem::path(s.File).stem().string() + " " + e.Name + ext);
      SaveAs(*form, saved);
      const TIdentifiedPixels seen = IdentifyPixels(saved);
      ASSERT_FALSE(seen.Format.empty()) << seen.Output;
      const bool jpeg = std::string(ext) == ".jpg";
      // Alpha exactly when the photo has some transparency, and then the
      // photo's own everywhere.
      EXPECT_EQ(seen.HasAlpha, s.Alpha == TAlpha::Half && !jpeg) << seen.Output;
      if (seen.HasAlpha && flat) {
        EXPECT_NEAR(seen.A.Least, flat->A, 1) << seen.Output;
        EXPECT_NEAR(seen.A.Most, flat->A, 1) << seen.Output;
      }
      if (!want) continue;
      // The graded colour everywhere: 16 bits a channel within a code or
      // two, JPEG's 8 bits within the encoder's rounding.
      const double near = (jpeg ? 3 * 257 : 2) + e.Spread;
      const TChannelSpan* spans[] = {&seen.R, &seen.G, &seen.B};
      const uint16_t wanted[] = {want->R, want->G, want->B};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(spans[c]->Least, jpeg ? (wanted[c] >> 8) * 257 : wanted[c], near) << "channel " << c << "\n"
                                                                                      << seen.Output;
        EXPECT_NEAR(spans[c]->Most, jpeg ? (wanted[c] >> 8) * 257 : wanted[c], near) << "channel " << c << "\n"
                                                                                     << seen.Output;
      }
    }
  }
  CloseEdited(form);
}

INSTANTIATE_TEST_SUITE_P(Photos, AlphaThroughImageEdits, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<TSource>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.Name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });
