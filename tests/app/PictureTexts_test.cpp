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
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/SignalPathPanel.h"
#include "app/view/AnalyzerView.h"
#include "app/view/ImageViewFeed.h"
#include "base/Images64Drawing.h"
#include "controls/AnalyzerForm.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/LabelBox.h"
#include "controls/QelImage.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"
#include "lut/Lib3DLUT.h"
#include "matching/ChartDeltaE.h"
#include "matching/ChartTable.h"
#include "lut/formats/CubeLut.h"
#include "pipeline/LUTEffectChainDiagram.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"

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

  // A flat photo of one colour, W x H, opened as the work image.
  void OpenFlatPhoto(TVantorelMainForm& form, QRgb colour, int w = 160, int h = 120) {
    const std::filesystem::path file = dir / "flat.png";
    QImage flat(w, h, QImage::Format_RGB32);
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

// The strongest contrast any pixel of Box in Image has against Background.
// Box is in the picture's own pixels; a grab of a widget on a scaled screen
// has the screen's device pixels.
double InkContrast(const QImage& image, const QRect& box, uint32_t background) {
  double best = 1.0;
  const int s = static_cast<int>(image.devicePixelRatio());
  const QRect r = QRect(box.topLeft() * s, box.size() * s).intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      best = std::max(best, ContrastRatio(Bgr(image.pixel(x, y)), background));
  return best;
}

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
      // The photo fills each pane: the captions stand on it.
      OpenFlatPhoto(*form, photo, view->width(), view->height() * 2);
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
        EXPECT_EQ(view->CaptionShown(*pane), caption);
        EXPECT_GE(plate.width(), QFontMetrics(view->CaptionFont()).horizontalAdvance(caption)) << caption.toStdString();
        const QRect clip(pane->ClipLeft, pane->ClipTop, pane->ClipRight - pane->ClipLeft,
                         pane->ClipBottom - pane->ClipTop);
        EXPECT_TRUE(view->ToControl(clip).contains(plate));
        // The plate's tone (its corner holds no text) against the text's,
        // and text drawn on it; the face is in device pixels.
        const int s = int(view->DeviceScale());
        const QRect drawn(plate.topLeft() * s, plate.size() * s);
        EXPECT_EQ(face.pixel(drawn.bottomLeft() + QPoint(0, 3 * s)) & 0xFFFFFF, photo & 0xFFFFFF) << "not on the photo";
        const QRgb back = face.pixel(drawn.topLeft() + QPoint(s, s));
        EXPECT_GE(ContrastRatio(view->TextColor, Bgr(back)), 4.5) << std::hex << back;
        int inked = 0;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
          for (int x = drawn.left(); x <= drawn.right(); ++x)
            inked += ContrastRatio(Bgr(face.pixel(x, y)), Bgr(back)) > 3.0;
        EXPECT_GT(inked, caption.size() * 4 * s) << caption.toStdString();
      }
    }
  CloseAndWait(*form);
}

// ---- the signal path ----

// Every block label of the fixed picture is drawn whole, unsqueezed, at a
// size that reads, inside its box; a switched-off block's label stands out
// from the block's fill. For the picture as the window shows it, and with
// every block the picture can hold drawn at the picture's size.
TEST_F(PictureTextsTest, SignalPathLabelsAreWholeAndStandOutFromTheirBlocks) {
  auto form = StartedForm();
  TSignalPathPanel* panel = Parts(*form).SignalPathPanel();
  ASSERT_NE(panel, nullptr);
  TSignalPathInputs every;
  every.ExtLutOn = true;
  every.ExtLutPosition = 1;
  every.InputLog = every.OutputLog = true;
  every.Channels = every.Volume = every.AB = every.CL = every.Curves = every.AnyCurve = every.Curves2D = true;
  const int width = panel->Bitmap.Width(), height = panel->Bitmap.Height();
  ASSERT_GT(width, 100);
  for (const TSignalPathInputs& in : {panel->Inputs(), every}) {
    const TSignalPathLayout layout = LayoutFixedSignalPath(in, [](const std::string& t) { return Tr(t); });
    TBitmap bitmap(width, height, pf24bit);
    DrawFixedSignalPath(bitmap, layout, form->font());
    const QImage& image = bitmap.Image();
    const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, width, form->font());
    EXPECT_GE(QFontInfo(g.LabelFont).pixelSize(), 9);
    const QFontMetrics metrics(g.LabelFont);
    for (const TSignalPathBlock& b : layout.Blocks) {
      SCOPED_TRACE(b.Label);
      const QRect box = g.LabelBox(b).toAlignedRect();
      EXPECT_TRUE(image.rect().contains(box));
      int widest = 0;
      for (const QString& line : QString::fromStdString(b.Label).split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
      EXPECT_LE(widest, int(g.LabelBox(b).width())) << "drawn narrower than its font";
      // The label's ink against the block's fill: a lit one white, a dim one
      // still read.
      const double ink = InkContrast(image, box, b.Fill);
      if (b.Bright) {
        EXPECT_GE(ink, 7.5);
      } else {
        EXPECT_GE(ink, ReadableTextContrast);
        EXPECT_LT(ink, 7.5) << "a dim block looks lit";
      }
    }
  }
  // The window's own picture is the first layout's.
  TBitmap shown(width, height, pf24bit);
  DrawFixedSignalPath(shown, LayoutFixedSignalPath(panel->Inputs(), [](const std::string& t) { return Tr(t); }),
                      form->font());
  EXPECT_EQ(shown.Image(), panel->Bitmap.Image());
  CloseAndWait(*form);
}

// ---- the waveform's scale ----

// The analyzer's waveform writes its scale in the window's font, in a label
// column of its own: "100%" and "0%" whole inside the picture, every label
// inside the column, in an ink that reads on black.
TEST_F(PictureTextsTest, WaveformScaleLabelsAreWholeAndReadable) {
  auto form = StartedForm();
  OpenFlatPhoto(*form, qRgb(120, 160, 200));
  TAnalyzerView& host = Parts(*form).AnalyzerHost();
  host.SetViewPanel(TAnalyzerPanel::Waveform, true);
  host.SyncAnalyzerPanelSwitches();
  host.ViewAnalyzerwindow->trigger();
  SettleThreads(*form);
  QApplication::processEvents();
  TVantorelAnalyzerForm* analyzer = Parts(*form).AnalyzerForm();
  ASSERT_NE(analyzer, nullptr);
  TAnalyzerImage* wave = analyzer->WaveformImage();
  ASSERT_TRUE(wave && wave->isVisible());
  const int column = analyzer->WaveformScaleWidth();
  const QFontMetrics metrics(analyzer->WaveformScaleFont());
  EXPECT_GE(QFontInfo(analyzer->WaveformScaleFont()).pixelSize(), 10);
  EXPECT_GE(ContrastRatio(TVantorelAnalyzerForm::WaveformScaleInk(), 0x000000), ReadableTextContrast);
  const QImage face = wave->grab().toImage();
  std::vector<std::string> shown;
  for (const auto& label : analyzer->WaveformScaleLabels()) {
    SCOPED_TRACE(label.Text.toStdString());
    shown.push_back(label.Text.toStdString());
    EXPECT_TRUE(QRect(1, 1, wave->width() - 2, wave->height() - 2).contains(label.Box));
    EXPECT_LT(label.Box.right(), column - 3) << "runs into the waveform";
    EXPECT_GE(label.Box.width(), metrics.horizontalAdvance(label.Text));
    EXPECT_GE(label.Box.height(), metrics.height());
    EXPECT_GE(InkContrast(face, label.Box, 0x000000), ReadableTextContrast);
  }
  for (const char* end : {"100%", "50%", "0%"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), end), shown.end()) << end;
  host.ViewAnalyzerwindow->trigger();
  CloseAndWait(*form);
}

// ---- the C/L axis picture ----

// Whatever the axis angle, "1+" and "2+" stay whole inside the picture and
// are ringed, black on white, so they read on the plane's dark colours too.
TEST_F(PictureTextsTest, ClAxisLabelsStayInsideThePictureAtEveryAngle) {
  auto form = StartedForm();
  Parts(*form).Navigation()->SelectPage(3);
  TCLGridPage* page = Parts(*form).CLGridEditor();
  ASSERT_NE(page, nullptr);
  TGlyphScrollBarWithCaption* angle = page->CLGridRotationGlyphScrollBar;
  for (int32_t step = 0; step <= 8; ++step) {
    SCOPED_TRACE(step);
    angle->SetSPosition(float(step) / 8.0f);
    SettleThreads(*form);
    page->DrawCLAxisPosition();
    const QImage picture = page->CLAxisPositionImage->Background().Image();
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width(), h = picture.height();
    const TCLGridAdjustments* unit = form->Doc.Preset->CLGrid;
    const TCLAxisOverlay o = CLAxisOverlayGeometry(w, h, CLAxisAngleOf(unit->GridRotation->Value), 0, 0);
    for (const auto& [text, at] :
         {std::pair{QStringLiteral("2+"), o.Label2}, std::pair{QStringLiteral("1+"), o.Label1}}) {
      const QRect box = page->AxisLabelBox(text, at[0], at[1], w, h);
      EXPECT_TRUE(picture.rect().contains(box)) << text.toStdString();
      EXPECT_GE(box.width(), QFontMetrics(page->AxisLabelFont()).horizontalAdvance(text));
      int black = 0, white = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QRgb c = picture.pixel(x, y);
          black += qGray(c) < 40;
          white += qGray(c) > 215;
        }
      EXPECT_GT(black, 8) << text.toStdString();
      EXPECT_GT(white, 8) << text.toStdString() << ": no halo";
    }
  }
  CloseAndWait(*form);
}

// ---- the external LUT's name ----

// A LUT's name shows on a line of its own over the preset note, shortened in
// its middle only as far as the label's width asks, with the whole name as
// the label's hint; a short name shows whole.
TEST_F(PictureTextsTest, ExternalLutNameIsElidedInItsMiddleWithTheWholeNameAsHint) {
  auto form = StartedForm();
  TExtLutPanel* panel = Parts(*form).ExternalLutPanel();
  ASSERT_NE(panel, nullptr);
  const TLabelBox& label = *panel->UtilityLutNameLabelBox;
  T3DLut lut;
  lut.SetSize(3);
  lut.SetDefault();
  for (const std::string name : {"a.cube", "Color chart matching of the evening scene by the lake, graded warm.cube"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / name;
    WriteFileBytes(file, SaveToCube(lut, ""));
    ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(file.string()));
    QApplication::processEvents();
    const QStringList lines = QString::fromStdString(label.Caption()).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].toStdString(), "[No preset]");
    const QFontMetrics metrics(label.font());
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << line.toStdString();
    EXPECT_GE(label.height(), 2 * metrics.height());
    EXPECT_EQ(label.toolTip().toStdString(), file.string());
    const std::string shownName = lines[0].toStdString();
    const bool fits = metrics.horizontalAdvance(QString::fromStdString(file.string())) <= label.width() - 4;
    EXPECT_EQ(shownName == file.string(), fits);
    EXPECT_EQ(shownName.find("...") != std::string::npos, !fits);
    // The folders go first; a name too long for the line loses its middle,
    // keeping its start and its end.
    const std::string own = file.filename().string();
    if (metrics.horizontalAdvance(QString::fromStdString(own)) <= label.width() - 20) {
      EXPECT_EQ(shownName.substr(shownName.size() - own.size()), own);
    } else {
      EXPECT_EQ(shownName.substr(shownName.size() - 9), own.substr(own.size() - 9));
    }
  }
  CloseAndWait(*form);
}

// ---- the chart's Delta E read-outs ----

// After a Delta E the worst patch's figure is drawn in that patch's tint,
// light enough to read on the panel: a dark patch's tint alone is a dim
// grey there. Every reference patch of the card, and the panel as shown.
TEST_F(PictureTextsTest, MaxDeltaEReadsOnThePanelWhateverThePatch) {
  auto form = StartedForm();
  OpenFlatPhoto(*form, qRgb(30, 30, 30));
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  SettleThreads(*form);
  TChartPanel* panel = Parts(*form).ChartBar();
  ASSERT_TRUE(panel && panel->isVisible());
  Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  const uint32_t back = QColorToColor(panel->palette().color(panel->backgroundRole()));
  for (QLabel* figure : {panel->MaxDeltaELabel, panel->SelectedDeltaELabel}) {
    const QRegularExpressionMatch colour = QRegularExpression("color: #([0-9a-f]{6})").match(figure->styleSheet());
    if (!colour.hasMatch()) continue;
    const uint32_t rgb = colour.captured(1).toUInt(nullptr, 16);
    const uint32_t bgr = (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    EXPECT_GE(ContrastRatio(bgr, back), ReadableTextContrast) << figure->objectName().toStdString();
  }
  EXPECT_FALSE(panel->MaxDeltaELabel->styleSheet().isEmpty()) << panel->MaxDeltaELabel->text().toStdString();
  // The tint of every patch of the card, as the read-out lightens it.
  const TTessellonTable& table = Parts(*form).ChartTable();
  for (int32_t i = 0; i < table.Count; ++i) {
    const uint32_t tint = LightenedLabelColour(panel->Pairs.Target.I.Data[i]);
    const uint32_t shown = TextColourReadableOn(tint, back, ReadableTextContrast);
    EXPECT_GE(ContrastRatio(shown, back), ReadableTextContrast) << i;
    // Still its patch's tint: the strongest channel stays the strongest.
    const auto channel = [](uint32_t c, int k) { return int((c >> (8 * k)) & 255); };
    int strongest = 0;
    for (int k = 1; k < 3; ++k)
      if (channel(tint, k) > channel(tint, strongest)) strongest = k;
    for (int k = 0; k < 3; ++k) EXPECT_GE(channel(shown, strongest), channel(shown, k)) << i;
  }
  CloseAndWait(*form);
}

// ---- the tool selector ----

// The on-image tools are one row of buttons: every caption (each sub-tool's
// too) is drawn at one size, the row's full size, whole in its button.
TEST_F(PictureTextsTest, ToolSelectorCaptionsShareOneSizeAndFit) {
  auto form = StartedForm();
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  const TStyleGui* skin = WindowSkin(tools);
  const TFontStyles style = skin ? skin->FontStyle : TFontStyles{};
  std::vector<std::pair<std::string, const TGlyphSwitch*>> captions;
  for (QObject* child : tools->children()) {
    if (auto* button = qobject_cast<TGlyphSwitch*>(child); button && !button->isHidden())
      captions.push_back({button->Caption(), button});
    if (auto* sub = qobject_cast<TQelRadioGroup*>(child); sub && !sub->isHidden())
      for (QObject* inner : sub->children())
        if (auto* button = qobject_cast<TGlyphSwitch*>(inner))
          captions.push_back({button->Caption(), sub->isHidden() ? nullptr : button});
  }
  ASSERT_GE(captions.size(), 8u);
  std::set<int32_t> sizes;
  for (const auto& [text, button] : captions) {
    if (!button || text.empty()) continue;
    const QWidget* cell = button->parentWidget() == tools ? button : button->parentWidget();
    const int32_t size = SwitchCaptionHeight(text, cell->width(), cell->height(), false, style);
    sizes.insert(size);
    EXPECT_LE(QFontMetrics(ImageTextFont(size, style)).horizontalAdvance(QString::fromStdString(text)),
              SwitchCaptionRoom(cell->width(), false))
        << text;
  }
  EXPECT_EQ(sizes.size(), 1u) << "captions of one row in " << sizes.size() << " sizes";
  if (!sizes.empty()) {
    EXPECT_EQ(*sizes.begin(), tools->height() <= 24 ? 15 : 16);
  }
  CloseAndWait(*form);
}

}  // namespace
