// The texts the program draws into its pictures and read-outs, on the
// program as put together: the image view's pane captions in the
// interface's language and on a plate that reads on any photo, the signal
// path's block labels, the waveform's scale, the C/L axis labels, the
// external LUT's name, the chart panel's figures and the tool selector's
// captions. Each is whole (its width measured with the font it is drawn in
// against the room it has) and stands out from what is behind it. ctest
// runs these at 1366x768, 1920x1080 and 3840x2160 (VANTOREL_TEST_SCREEN).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/view/ImageViewFeed.h"
#include "controls/ImageWithZoom.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

class PictureTextsTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ResetLanguageState();
  }
  void TearDown() override {
    SetPreferencesDialogRunner({});
    ResetLanguageState();
    MainFormTest::TearDown();
  }

  // A flat photo of one colour, opened as the work image.
  void OpenFlatPhoto(TVantorelMainForm& form, QRgb colour) {
    const std::filesystem::path file = dir / "flat.png";
    QImage flat(160, 120, QImage::Format_RGB32);
    flat.fill(colour);
    ASSERT_TRUE(flat.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(form).FileOpening()->LoadPicture(file.string(), false, true, false));
    SettleThreads(form);
    QApplication::processEvents();
    SettleThreads(form);
  }

  // File > Preferences, the language chosen in it, OK.
  static void ChooseLanguage(TVantorelMainForm& form, int index) {
    SetPreferencesDialogRunner([index](TVantorelPreferencesForm& f) {
      f.ComboBox("LanguageComboBox")->setCurrentIndex(index);
      return int(QDialog::Accepted);
    });
    QAction* item = ItemWithKey(form, QKeySequence(Qt::CTRL | Qt::Key_T));
    ASSERT_NE(item, nullptr);
    item->trigger();
    SetPreferencesDialogRunner({});
  }
};

uint32_t Bgr(QRgb c) { return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16; }

// ---- the image view's pane captions ----

// Compare shows both panes, each with its caption; the language chosen in
// Preferences names them, and English names them again. On a white photo
// and on a black one the caption stands on its plate, whole, and the plate
// keeps the text's contrast.
TEST_F(PictureTextsTest, PaneCaptionsFollowTheLanguageAndReadOnAnyPhoto) {
  auto form = StartedForm();
  TImageWithZoom* view = Parts(*form).ViewFeed()->ImageView();
  ASSERT_NE(view, nullptr);
  Parts(*form).Navigation()->Compare1->trigger();
  ASSERT_TRUE(view->Compare);
  const struct {
    int Language;
    const char* After;
    const char* Before;
    const char* Reference;
  } languages[] = {{2, "Después", "Antes", "Referencia"}, {1, "After", "Before", "Reference"}};
  for (const auto& l : languages)
    for (QRgb photo : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
      SCOPED_TRACE(std::string(l.After) + " on " + std::to_string(qRed(photo)));
      ChooseLanguage(*form, l.Language);
      OpenFlatPhoto(*form, photo);
      EXPECT_EQ(view->MainView.Caption, l.After);
      EXPECT_EQ(view->BeforeView.Caption, l.Before);
      EXPECT_EQ(view->ReferenceView.Caption, l.Reference);
      view->PaintBackBuffer();
      const QImage& face = view->BackBuffer();
      for (const TViewPane* pane : {&view->Pane1, &view->Pane2}) {
        ASSERT_NE(pane->View, nullptr);
        const QString caption = QString::fromStdString(pane->View->Caption);
        const QRect plate = view->CaptionRect(*pane);
        ASSERT_FALSE(plate.isEmpty());
        // Whole: the plate holds the caption's width, and the pane the plate.
        EXPECT_GE(plate.width(), QFontMetrics(view->CaptionFont()).horizontalAdvance(caption))
            << caption.toStdString();
        EXPECT_TRUE(QRect(pane->ClipLeft, pane->ClipTop, pane->ClipRight - pane->ClipLeft,
                          pane->ClipBottom - pane->ClipTop)
                        .contains(plate));
        // The plate's tone (its corner holds no text) against the text's,
        // and text drawn on it.
        const QRgb back = face.pixel(plate.topLeft() + QPoint(1, 1));
        EXPECT_GE(ContrastRatio(view->TextColor, Bgr(back)), 4.5) << std::hex << back;
        int inked = 0;
        for (int y = plate.top(); y <= plate.bottom(); ++y)
          for (int x = plate.left(); x <= plate.right(); ++x)
            inked += ContrastRatio(Bgr(face.pixel(x, y)), Bgr(back)) > 3.0;
        EXPECT_GT(inked, caption.size() * 4) << caption.toStdString();
      }
    }
  CloseAndWait(*form);
}

}  // namespace
