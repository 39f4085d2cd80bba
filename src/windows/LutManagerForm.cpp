#include "windows/LutManagerForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "base/MiscPortableFiles.h"
#include "base/MiscPortableGUI.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LogGamma.h"
#include "controls/QelImage.h"
#include "controls/StyleGui.h"
#include "io/HTTPThread.h"
#include "io/ImagesCMS.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib3DLUTStatistics.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformProcess.h"
#include "platform/RunAttendance.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

constexpr const char* SearchPlaceholder = "Search...";
constexpr uint32_t SelectedBevelColor = 0xFFFFFF;
constexpr uint32_t PlainBevelColor = 0x505050;

QColor ColorOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A 24-bit bitmap of a QImage's pixels.
void ImageToBitmap(const QImage& source, TBitmap& bitmap) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  bitmap = TBitmap(image.width(), image.height(), pf24bit);
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      out[3 * x] = in[x] & 0xFF;
      out[3 * x + 1] = (in[x] >> 8) & 0xFF;
      out[3 * x + 2] = (in[x] >> 16) & 0xFF;
    }
  }
}

// The hidden pictures: a folder, a document and the favourite star, drawn
// once on a transparent ground.
QImage DrawFolderPicture() {
  QImage image(64, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x9A, 0x7A, 0x2E));
  p.setBrush(QColor(0xE8, 0xC0, 0x5A));
  p.drawRoundedRect(QRectF(2, 4, 26, 10), 2, 2);
  p.drawRoundedRect(QRectF(2, 9, 59, 36), 3, 3);
  return image;
}

QImage DrawDocumentPicture() {
  QImage image(40, 52, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(0x70, 0x70, 0x70));
  p.setBrush(QColor(0xF0, 0xF0, 0xF0));
  const QPointF page[] = {{2, 2}, {28, 2}, {38, 12}, {38, 50}, {2, 50}};
  p.drawPolygon(page, 5);
  p.drawLine(QPointF(28, 2), QPointF(28, 12));
  p.drawLine(QPointF(28, 12), QPointF(38, 12));
  return image;
}

QImage DrawFavoritePicture() {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x80, 0x60, 0x00));
  p.setBrush(QColor(0xFF, 0xD0, 0x20));
  const QPointF star[] = {{12, 1}, {15, 9}, {23, 9}, {17, 14}, {19, 22}, {12, 17}, {5, 22}, {7, 14}, {1, 9}, {9, 9}};
  p.drawPolygon(star, 10);
  return image;
}

// The tool bar's glyphs, drawn in the window's text colour so that they
// read on its background: a magnifier with "+" or "-", a house, a star, a
// folder with an arrow up, a cloud and a funnel.
enum class TToolGlyph { ZoomIn, ZoomOut, Home, Favorite, FolderUp, Storage, Filter };

QIcon DrawToolGlyph(TToolGlyph glyph, const QColor& ink) {
  constexpr int Size = 20;
  QPixmap pixmap(Size * 2, Size * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case TToolGlyph::ZoomIn:
    case TToolGlyph::ZoomOut:
      p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
      p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12.6, 12.6), QPointF(17.5, 17.5));
      p.setPen(pen);
      p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
      if (glyph == TToolGlyph::ZoomIn) p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
      break;
    case TToolGlyph::Home: {
      const QPointF roof[] = {{2.5, 10}, {10, 3}, {17.5, 10}};
      p.drawPolyline(roof, 3);
      p.drawRect(QRectF(5, 9, 10, 8.5));
      p.drawRect(QRectF(8.5, 12.5, 3, 5));
      break;
    }
    case TToolGlyph::Favorite: {
      const QPointF star[] = {{10, 2},    {12.3, 7.4}, {18, 7.8}, {13.6, 11.5}, {15, 17.2},
                              {10, 14.1}, {5, 17.2},   {6.4, 11.5}, {2, 7.8},  {7.7, 7.4}};
      p.drawPolygon(star, 10);
      break;
    }
    case TToolGlyph::FolderUp: {
      const QPointF folder[] = {{2, 5}, {7.5, 5}, {9, 7}, {18, 7}, {18, 17}, {2, 17}};
      p.drawPolygon(folder, 6);
      p.drawLine(QPointF(10, 15.5), QPointF(10, 9.5));
      const QPointF head[] = {{7.5, 12}, {10, 9.5}, {12.5, 12}};
      p.drawPolyline(head, 3);
      break;
    }
    case TToolGlyph::Storage: {
      QPainterPath cloud;
      cloud.moveTo(5, 15.5);
      cloud.arcTo(QRectF(1.5, 9, 7, 7), 270, -180);
      cloud.arcTo(QRectF(5, 4, 9, 9), 160, -150);
      cloud.arcTo(QRectF(11.5, 8, 7, 7.5), 90, -180);
      cloud.closeSubpath();
      p.drawPath(cloud);
      break;
    }
    case TToolGlyph::Filter: {
      const QPointF funnel[] = {{2.5, 3.5}, {17.5, 3.5}, {11.5, 10.5}, {11.5, 16.5}, {8.5, 18}, {8.5, 10.5}};
      p.drawPolygon(funnel, 6);
      break;
    }
  }
  return QIcon(pixmap);
}

// Draws a picture centred into a background filled with Fill.
void DrawPictureOn(TBitmap& background, int width, int height, uint32_t fill, const QImage& picture, int x, int y,
                   int w, int h) {
  QImage canvas(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  canvas.fill(ColorOf(fill));
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(x, y, w, h), picture);
  }
  ImageToBitmap(canvas, background);
}

}  // namespace

// One thumbnail: the picture, its caption, and what the window keeps of it.
class TLutThumbnail : public TQelImage {
public:
  using TClickEvent = std::function<void(TLutThumbnail*, Qt::KeyboardModifiers)>;
  using TContextEvent = std::function<void(TLutThumbnail*, const QPoint&)>;

  explicit TLutThumbnail(QWidget* parent) : TQelImage(parent) {}

  // The index when rendered, its complement while it waits.
  int32_t Tag = 0;
  int32_t PositionIndex = -1;
  std::string Hint;
  // The picture is a rendering of the LUT (a hover picture applies), not an
  // icon.
  bool ShowsRendering = false;
  TThumbPlace IconPlace;
  TClickEvent OnClick;
  TClickEvent OnDblClick;
  TContextEvent OnContext;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && OnClick) OnClick(this, event->modifiers());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this, event->modifiers());
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (OnContext) OnContext(this, event->globalPos());
  }
};

TVantorelLutManagerForm::TVantorelLutManagerForm(TLutBrowserWindowHost& host, QWidget* parent)
    : QWidget(parent), FHost(host),
      FAlive(std::make_shared<TVantorelLutManagerForm*>(this)) {
  setWindowTitle("Look Manager");
  resize(900, 600);
  HomeFolder = LutBrowserHomeFolder();
  FFolderImage = DrawFolderPicture();
  FDocumentImage = DrawDocumentPicture();
  FFavoriteIconImage = DrawFavoritePicture();
  StyleGui1 = new TStyleGui(this);
  BuildControls();
  FillInputLogList();
}

TVantorelLutManagerForm::~TVantorelLutManagerForm() {
  // Replies still on their way find the window gone.
  FAlive.reset();
}

void TVantorelLutManagerForm::BuildControls() {
  LUTManagerPanel = new QWidget(this);
  LUTManagerPanel->setGeometry(0, 0, width(), 36);
  // Each button shows its glyph; its caption names it to screen readers
  // and in the tool-tip's place where icons are not drawn.
  auto tool = [this](QToolButton*& b, const char* caption, const char* hint, int x) {
    b = new QToolButton(LUTManagerPanel);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAccessibleName(caption);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setGeometry(x, 4, 28, 28);
    b->setFocusPolicy(Qt::NoFocus);
  };
  tool(ThumbnailZoomInGlyphSwitch, "Larger", "Larger thumbnails", 4);
  tool(ThumbnailZoomOutGlyphSwitch, "Smaller", "Smaller thumbnails", 34);
  tool(HomeFolderGlyphSwitch, "Home", "Go to home preset folder", 70);
  tool(FavoriteFolderGlyphSwitch, "Favorite",
       "Go to favorite 3DLUT folder. Shift-Click to set Favorite folder", 100);
  tool(FolderUpGlyphSwitch, "Up", "Go to the parent folder", 130);
  tool(LUTStorageGlyphSwitch, "Online", "Open Online Cirrovault", 166);
  tool(FilterLUTsGlyphSwitch, "Filter", "Filter LUTs by properties", 196);
  DrawToolGlyphs();
  FilterLUTsGlyphSwitch->setCheckable(true);
  LutManagerQelSettingsDirectorySelector = new QLineEdit(LUTManagerPanel);
  LutManagerQelSettingsDirectorySelector->setGeometry(232, 6, 400, 24);
  QuickSearchEdit = new QLineEdit(Q(SearchPlaceholder), LUTManagerPanel);
  QuickSearchEdit->setGeometry(640, 6, 140, 24);
  QuickSearchEdit->installEventFilter(this);

  FilterPanel = new QWidget(this);
  FilterPanel->setGeometry(0, 36, 170, 560);
  FilterPanel->hide();
  InputLogComboBox = new QComboBox(FilterPanel);
  InputLogComboBox->setToolTip("Input curve for filtering LUTs");
  InputLogComboBox->setGeometry(4, 4, 162, 24);
  int y = 32;
  auto list = [this, &y](QListWidget*& box, const std::vector<const char*>& rows, int columns = 1) {
    box = new QListWidget(FilterPanel);
    box->setSelectionMode(QAbstractItemView::MultiSelection);
    if (columns > 1) {
      box->setFlow(QListView::TopToBottom);
      box->setWrapping(true);
    }
    for (const char* row : rows) box->addItem(row);
    const int h = (columns > 1 ? 6 : static_cast<int>(rows.size())) * 17 + 6;
    box->setGeometry(4, y, 162, h);
    y += h + 4;
    connect(box, &QListWidget::itemSelectionChanged, this, [this] {
      ArrangeImages(false);
      TimerOn();
    });
  };
  list(FilterSaturationListBox, {"Grayscale", "Low", "Normal", "High"});
  list(FilterSkinToneListBox, {"Preserve", "Warmer", "Cooler"});
  list(FilterSkinLightnessListBox, {"Preserve", "Lighter", "Darker"});
  list(FilterCastListBox, {"Neutral", "Warm", "Cool", "Other"});
  list(FilterContrastListBox, {"Limited range", "Low", "Normal", "High"});
  list(FilterHueChangesListBox, {"None", "Subtle", "Medium", "Extreme"});
  list(FilterColorsListBox, {"R x", "Y x", "G x", "C x", "B x", "P x", "R -", "Y -", "G -", "C -", "B -", "P -",
                             "R 1", "Y 1", "G 1", "C 1", "B 1", "P 1", "R +", "Y +", "G +", "C +", "B +", "P +"},
       4);
  ResetGridButton = new QPushButton("Reset", FilterPanel);
  ResetGridButton->setGeometry(4, y, 162, 24);

  PreviewsScrollBox = new TQelScrollBox(this);
  PreviewsScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PreviewsScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PreviewsScrollBox->setFocusPolicy(Qt::StrongFocus);
  PreviewsScrollBox->installEventFilter(this);
  PreviewsScrollBox->viewport()->installEventFilter(this);
  EmptyFolderLabel = new QLabel(PreviewsScrollBox->viewport());
  EmptyFolderLabel->setAlignment(Qt::AlignCenter);
  EmptyFolderLabel->setWordWrap(true);
  EmptyFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  EmptyFolderLabel->hide();
  // The layout sets the range; the thumbnails are placed by hand.
  connect(PreviewsScrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PreviewsScrollBoxMove(); });

  LutPopupMenu = new QMenu(this);
  OpenAction = LutPopupMenu->addAction("Open");
  LoadAsExtLutAction = LutPopupMenu->addAction("Load as Ext. LUT");
  ResetAndLoadAsExtLutAction = LutPopupMenu->addAction("Reset and load as Ext. LUT");
  ExploreAction = LutPopupMenu->addAction("Explore...");
  DeleteFileAction = LutPopupMenu->addAction("Delete file");
  Addtofavorites1 = LutPopupMenu->addAction("Add to favorites");
  Removefromfavorites1 = LutPopupMenu->addAction("Remove from favorites");
  connect(OpenAction, &QAction::triggered, this, [this] { ProcessImageClick(FPopupIndex); });
  connect(LoadAsExtLutAction, &QAction::triggered, this, [this] { LoadAsExternal(FPopupIndex, true); });
  connect(ResetAndLoadAsExtLutAction, &QAction::triggered, this, [this] { LoadAsExternal(FPopupIndex, false); });
  connect(ExploreAction, &QAction::triggered, this, [this] { Explore(FPopupIndex); });
  connect(DeleteFileAction, &QAction::triggered, this, [this] { DeleteLUT(FPopupIndex, true); });
  connect(Addtofavorites1, &QAction::triggered, this, [this] { Addtofavorites1Click(FPopupIndex); });
  connect(Removefromfavorites1, &QAction::triggered, this, [this] { Removefromfavorites1Click(FPopupIndex); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  connect(ThumbnailZoomInGlyphSwitch, &QToolButton::clicked, this, [this] { Zoom(30); });
  connect(ThumbnailZoomOutGlyphSwitch, &QToolButton::clicked, this, [this] { Zoom(-30); });
  connect(HomeFolderGlyphSwitch, &QToolButton::clicked, this, [this] { HomeFolderClick(); });
  connect(FavoriteFolderGlyphSwitch, &QToolButton::clicked, this, [this] {
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    FavoriteFolderClick(keys & Qt::ShiftModifier, keys & Qt::ControlModifier);
  });
  connect(FolderUpGlyphSwitch, &QToolButton::clicked, this, [this] { FolderUp(); });
  connect(LUTStorageGlyphSwitch, &QToolButton::clicked, this, [this] { LUTStorageGlyphSwitchClick(); });
  connect(FilterLUTsGlyphSwitch, &QToolButton::toggled, this, [this](bool on) {
    FilterPanel->setVisible(on);
    FormResize();
    ArrangeImages(false);
    TimerOn();
  });
  connect(LutManagerQelSettingsDirectorySelector, &QLineEdit::editingFinished, this, [this] {
    // Only a folder the user typed: the edit also finishes when it merely
    // loses the focus, and a click on a folder's thumbnail moves the focus
    // away while the edit still shows the folder being left.
    if (!LutManagerQelSettingsDirectorySelector->isModified()) return;
    LutManagerQelSettingsDirectorySelector->setModified(false);
    std::string folder = S(LutManagerQelSettingsDirectorySelector->text());
    if (!folder.empty() && !IsOnlineFolder(folder) && folder.back() != '/') folder += '/';
    // Leaving the field unchanged lists nothing again.
    if (folder != FScannedFolder) SetFolder(folder);
  });
  connect(QuickSearchEdit, &QLineEdit::textChanged, this, [this] {
    ArrangeImages(false);
    TimerOn();
  });
  connect(QuickSearchEdit, &QLineEdit::returnPressed, this, [this] { PreviewsScrollBox->setFocus(); });
  connect(InputLogComboBox, &QComboBox::currentIndexChanged, this, [this] {
    ArrangeImages(false);
    TimerOn();
  });
  connect(ResetGridButton, &QPushButton::clicked, this, [this] {
    for (QListWidget* box : {FilterSaturationListBox, FilterSkinToneListBox, FilterSkinLightnessListBox,
                             FilterCastListBox, FilterContrastListBox, FilterHueChangesListBox, FilterColorsListBox}) {
      const QSignalBlocker quiet(box);
      box->selectAll();
    }
    ArrangeImages(false);
    TimerOn();
  });
}

void TVantorelLutManagerForm::DrawToolGlyphs() {
  const QColor ink = ColorOf(FTextColor);
  const std::pair<QToolButton*, TToolGlyph> glyphs[] = {
      {ThumbnailZoomInGlyphSwitch, TToolGlyph::ZoomIn}, {ThumbnailZoomOutGlyphSwitch, TToolGlyph::ZoomOut},
      {HomeFolderGlyphSwitch, TToolGlyph::Home},        {FavoriteFolderGlyphSwitch, TToolGlyph::Favorite},
      {FolderUpGlyphSwitch, TToolGlyph::FolderUp},      {LUTStorageGlyphSwitch, TToolGlyph::Storage},
      {FilterLUTsGlyphSwitch, TToolGlyph::Filter}};
  for (const auto& [button, glyph] : glyphs) {
    button->setIcon(DrawToolGlyph(glyph, ink));
    // A pressed or checked button is a shade lighter than the window, so
    // the glyph keeps its contrast in every state.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, ColorOf(FBackgroundColor).lighter(160));
    palette.setColor(QPalette::ButtonText, ink);
    button->setPalette(palette);
  }
}

void TVantorelLutManagerForm::FillInputLogList() {
  const QSignalBlocker quiet(InputLogComboBox);
  const int row = InputLogComboBox->currentIndex();
  InputLogComboBox->clear();
  InputLogComboBox->addItems(Q("Any;" + LogCurveNamesList(true)).split(';'));
  InputLogComboBox->setCurrentIndex(std::max(0, std::min(row, InputLogComboBox->count() - 1)));
}

// ---- Window ----------------------------------------------------------------

void TVantorelLutManagerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int32_t base = FHost.ThumbnailSizePreference();
  if (base > 0) FThumbBaseWidth = FThumbBaseHeight = std::clamp(base, 60, 600);
  FBackgroundColor = FHost.ViewerBackgroundColor();
  FTextColor = FHost.ViewerTextColor();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorOf(FBackgroundColor));
  palette.setColor(QPalette::WindowText, ColorOf(FTextColor));
  setPalette(palette);
  DrawToolGlyphs();
  ShowEmptyListing(S(EmptyFolderLabel->text()));
  FilterPanel->setVisible(FilterLUTsGlyphSwitch->isChecked());
  FormResize();
  const bool newImage = FImagePending;
  if (FImagePending) SetImage(FHost.MainImage16());
  if (FRescanPending)
    ScanLuts();
  else if (newImage)
    ArrangeImages(true);
  TimerOn();
}

void TVantorelLutManagerForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Timer1->stop();
}

void TVantorelLutManagerForm::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  FHost.LookManagerClosed();
  QWidget::closeEvent(event);
}

QSize TVantorelLutManagerForm::ContentSizeFor(const QSize& most) {
  // The bar's path and search fields read whole from this width on.
  constexpr int kLeastWidth = 400;
  constexpr int kThumbsInRow = 3;
  const int filter = FilterLUTsGlyphSwitch->isChecked() ? FilterPanel->width() : 0;
  const TThumbSize thumb = ThumbSize();
  // A row's height and the box's margin as the layout of the thumbnails has them.
  const int row = thumb.Height + 25, oneRow = LUTManagerPanel->height() + 24 + row;
  const int least = kLeastWidth + filter, wanted = filter + 24 + kThumbsInRow * (thumb.Width + 5);
  const int height = most.height() >= oneRow + row ? oneRow + row : oneRow;
  return {std::max(std::min(wanted, most.width()), least), std::max(std::min(height, most.height()), oneRow)};
}

void TVantorelLutManagerForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TVantorelLutManagerForm::FormResize() {
  const int clientWidth = width(), clientHeight = height();
  const int filterWidth = FilterPanel->isVisible() ? FilterPanel->width() : 0;
  const int panelHeight = LUTManagerPanel->height();
  LUTManagerPanel->setGeometry(0, 0, clientWidth, panelHeight);
  FilterPanel->setGeometry(0, panelHeight, FilterPanel->width(), clientHeight - panelHeight);
  const QRect old = PreviewsScrollBox->geometry();
  PreviewsScrollBox->setGeometry(filterWidth, panelHeight, clientWidth - filterWidth,
                                 clientHeight - panelHeight - 1);
  const int searchLeft = clientWidth <= 500 ? clientWidth - 80 : clientWidth - 150;
  QuickSearchEdit->setGeometry(searchLeft, QuickSearchEdit->y(), clientWidth - 7 - searchLeft,
                               QuickSearchEdit->height());
  const QRect selector = LutManagerQelSettingsDirectorySelector->geometry();
  LutManagerQelSettingsDirectorySelector->setGeometry(selector.x(), selector.y(),
                                                      std::max(20, searchLeft - 7 - selector.x()), selector.height());
  EmptyFolderLabel->setGeometry(PreviewsScrollBox->viewport()->rect().adjusted(24, 24, -24, -24));
  if (old.size() != PreviewsScrollBox->size()) ArrangeImages(false);
}

void TVantorelLutManagerForm::TimerOn() {
  if (isVisible()) Timer1->start();
}

bool TVantorelLutManagerForm::TimerActive() const { return Timer1->isActive(); }

int32_t TVantorelLutManagerForm::ScrollPosition() const { return PreviewsScrollBox->verticalScrollBar()->value(); }

TQelImage* TVantorelLutManagerForm::Thumbnail(int32_t index) const {
  return index >= 0 && index < ThumbnailCount() ? FThumbnails[static_cast<size_t>(index)] : nullptr;
}

int32_t TVantorelLutManagerForm::ThumbnailTag(int32_t index) const {
  return index >= 0 && index < ThumbnailCount() ? FThumbnails[static_cast<size_t>(index)]->Tag : 0;
}

int32_t TVantorelLutManagerForm::ThumbnailPositionIndex(int32_t index) const {
  return index >= 0 && index < ThumbnailCount() ? FThumbnails[static_cast<size_t>(index)]->PositionIndex : -1;
}

const std::string& TVantorelLutManagerForm::ThumbnailHint(int32_t index) const {
  static const std::string none;
  return index >= 0 && index < ThumbnailCount() ? FThumbnails[static_cast<size_t>(index)]->Hint : none;
}

bool TVantorelLutManagerForm::ThumbnailShowsRendering(int32_t index) const {
  return index >= 0 && index < ThumbnailCount() && FThumbnails[static_cast<size_t>(index)]->ShowsRendering;
}

const TThumbPlace& TVantorelLutManagerForm::ThumbnailIconPlace(int32_t index) const {
  static const TThumbPlace none;
  return index >= 0 && index < ThumbnailCount() ? FThumbnails[static_cast<size_t>(index)]->IconPlace : none;
}

bool TVantorelLutManagerForm::IsRecordIndex(int32_t index) const {
  return FOnlineMode && index >= 0 && static_cast<size_t>(index) < FOnlineRecords.size();
}

bool TVantorelLutManagerForm::AskConfirmation(const std::string& caption, const std::string& text) {
  if (Confirm) return Confirm(caption, text);
  // Each of its questions moves, removes or sets something of the user's.
  if (const auto yes = UnattendedAnswer(caption, text, TYesDoes::Change, "OK", "Cancel")) return *yes;
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

// ---- Source image ------------------------------------------------------------

void TVantorelLutManagerForm::SetImage(const TImage64& image) {
  try {
    Timer1->stop();
    TImage32::Dispose(FSourceImage.I);
    FImagePending = true;
    const TThumbSize size = ThumbSizeForImage(image.Data ? image.Width : 0, image.Data ? image.Height : 0,
                                              FThumbBaseWidth, FThumbBaseHeight);
    FThumbWidth = size.Width;
    FThumbHeight = size.Height;
    if (image.Data && image.Width > 0 && image.Height > 0)
      TImage32::MakeThumbnail(image, FSourceImage.I, FThumbWidth, FThumbHeight, 0);
    else
      MakeWheelThumbnailSource(FHost.HueWheelPicture(), size, FSourceImage.I);
    FHoverBitmap = TBitmap(0, 0, pf24bit);
    if (FSourceImage.I.Data) {
      Image32CMSCopyTo(FSourceImage.I, FHoverBitmap, static_cast<cmsHTRANSFORM>(FHost.DisplayTransform()));
      FHoverBitmap.SetWidth(std::max(0, FHoverBitmap.Width() - 2));
    }
    for (TLutThumbnail* thumb : FThumbnails)
      if (IsRenderedTag(thumb->Tag)) thumb->Tag = UnrenderedTag(thumb->Tag);
    if (isVisible()) {
      FImagePending = false;
      Timer1->start();
    }
  } catch (...) {
    ShowMessageProc("Exception in LutManager.SetImage");
  }
}

void TVantorelLutManagerForm::Zoom(int32_t step) {
  FThumbBaseWidth = ZoomedThumbBase(FThumbBaseWidth, step);
  FThumbBaseHeight = ZoomedThumbBase(FThumbBaseHeight, step);
  FHost.SetThumbnailSizePreference(FThumbBaseWidth);
  SetImage(FHost.MainImage16());
  ArrangeImages(false);
}

// ---- Listing -------------------------------------------------------------------

void TVantorelLutManagerForm::SetFolder(const std::string& requested) {
  try {
    std::string path = requested;
    if (path == FCurrentFolder) return;
    FSelectAfterScan.clear();
    const bool online = IsOnlineFolder(path);
    if (!online && (path.find("/..") != std::string::npos || path.find("/./") != std::string::npos)) {
      const TFolderRequest request = ResolveFolderRequest(path);
      path = request.Path;
      FSelectAfterScan = request.SelectAfterScan;
    }
    if (path == FCurrentFolder) return;
    if (online) {
      FOnlineMode = true;
      ExploreAction->setVisible(false);
    } else {
      ExploreAction->setVisible(true);
      if (!path.empty() && !DirectoryExistsW(path)) return;
      FOnlineMode = false;
    }
    FCurrentFolder = path;
    FRescanPending = true;
    PreviewsScrollBox->verticalScrollBar()->setValue(0);
    TimerOn();
  } catch (...) {
    ShowMessageProc("Exception in SetFolder");
  }
}

bool TVantorelLutManagerForm::ScanLuts() {
  if (FArrangeLock > 0) return true;
  try {
    FRescanPending = false;
    ++FArrangeLock;
    FSelectedIndex = -1;
    Timer1->stop();
    if (!IsOnlineFolder(FCurrentFolder) && FCurrentFolder.find("/..") != std::string::npos) {
      const std::string folder = FCurrentFolder.back() == '/' ? FCurrentFolder : FCurrentFolder + "/";
      const TFolderRequest request = ResolveFolderRequest(folder);
      FCurrentFolder = request.Path;
      FSelectAfterScan = request.SelectAfterScan;
    }
    // The home is shown by its path, so the user sees where the looks lie.
    LutManagerQelSettingsDirectorySelector->setText(Q(FCurrentFolder.empty() ? HomeFolder : FCurrentFolder));
    --FArrangeLock;
    FScannedFolder = FCurrentFolder.empty() ? HomeFolder : FCurrentFolder;
    if (IsOnlineFolder(FScannedFolder)) {
      ShowEmptyListing("");
      StartOnlineListing();
      return false;
    }
    if (!FScannedFolder.empty() && FScannedFolder.back() != '/') FScannedFolder += '/';
    FOnlineRecords.clear();
    // A folder that went away lists as empty rather than keeping the old
    // list. An empty listing says why in the window itself: a box would
    // stop the user (or, at a start that shows the window, come before the
    // main window) for what the window can tell.
    const bool exists = DirectoryExistsW(FScannedFolder);
    FFileList = exists ? ListLutFolder(FScannedFolder) : std::vector<std::string>();
    ShowEmptyListing(FFileList.empty() ? EmptyListingText(FScannedFolder, FCurrentFolder.empty(), exists) : "");
    if (!FSelectAfterScan.empty()) {
      const auto at = std::find(FFileList.begin(), FFileList.end(), FSelectAfterScan);
      FSelectedIndex = at == FFileList.end() ? -1 : static_cast<int32_t>(at - FFileList.begin());
    }
    ArrangeImages(true);
    if (FSelectedIndex >= 0) ScrollIntoView(FSelectedIndex);
    TimerOn();
    UpdateBevels();
    return true;
  } catch (...) {
    FArrangeLock = 0;
    ShowMessageProc("Exception in ScanLuts");
    return true;
  }
}

// ---- Layout --------------------------------------------------------------------

TLutFilter TVantorelLutManagerForm::CurrentFilter() const {
  TLutFilter filter;
  filter.Enabled = FilterLUTsGlyphSwitch->isChecked();
  filter.InputLogRow = std::max(0, InputLogComboBox->currentIndex());
  for (int i = 0; i < InputLogComboBox->count(); ++i) filter.InputLogItems.push_back(S(InputLogComboBox->itemText(i)));
  auto rows = [](const QListWidget* box) {
    std::vector<bool> selected(static_cast<size_t>(box->count()));
    for (int i = 0; i < box->count(); ++i) selected[static_cast<size_t>(i)] = box->item(i)->isSelected();
    return selected;
  };
  const QListWidget* lists[FilterListCount] = {FilterSaturationListBox, FilterSkinToneListBox,
                                               FilterSkinLightnessListBox, FilterCastListBox,
                                               FilterContrastListBox, FilterHueChangesListBox};
  for (int i = 0; i < FilterListCount; ++i) filter.Selected[static_cast<size_t>(i)] = rows(lists[i]);
  filter.SelectedColors = rows(FilterColorsListBox);
  return filter;
}

std::vector<bool> TVantorelLutManagerForm::VisibleFlags() const {
  std::vector<bool> visible(FThumbnails.size());
  for (size_t i = 0; i < FThumbnails.size(); ++i) visible[i] = FThumbnails[i]->PositionIndex >= 0;
  return visible;
}

void TVantorelLutManagerForm::ArrangeImages(bool reset) {
  if (FArrangeLock > 0 || FThumbWidth <= 10) return;
  size_t i = 0;
  try {
    const int32_t count = static_cast<int32_t>(FFileList.size());
    const std::string search = EffectiveSearchText(S(QuickSearchEdit->text()), SearchPlaceholder);
    FLayout = ComputeThumbLayout(PreviewsScrollBox->width(), PreviewsScrollBox->height(), ThumbSize());
    // An empty listing leaves no thumbnail of the previous one behind.
    while (FThumbnails.size() > FFileList.size()) {
      delete FThumbnails.back();
      FThumbnails.pop_back();
    }
    if (FHoverIndex >= count) FHoverIndex = -1;
    const TLutFilter filter = CurrentFilter();
    const int32_t position = ScrollPosition();
    int32_t n = 0;
    for (i = 0; i < FFileList.size(); ++i) {
      const auto index = static_cast<int32_t>(i);
      TLutThumbnail* thumb = nullptr;
      if (i < FThumbnails.size()) {
        thumb = FThumbnails[i];
        if (reset) {
          TBitmap black(FThumbWidth, FThumbHeight, pf24bit);
          thumb->SetBackground(black);
          thumb->Tag = UnrenderedTag(index);
          thumb->Hint.clear();
          thumb->setToolTip(QString());
          thumb->ShowsRendering = false;
          thumb->IconPlace = {};
        }
      } else {
        thumb = new TLutThumbnail(PreviewsScrollBox->viewport());
        thumb->SetBevel(1);
        thumb->setFocusPolicy(Qt::NoFocus);
        thumb->SetBackground(TBitmap(FThumbWidth, FThumbHeight, pf24bit));
        thumb->Tag = UnrenderedTag(index);
        thumb->OnClick = [this](TLutThumbnail* t, Qt::KeyboardModifiers keys) {
          ImageClick(t->Tag, keys & Qt::ShiftModifier, keys & Qt::AltModifier);
        };
        thumb->OnDblClick = [this](TLutThumbnail* t, Qt::KeyboardModifiers) { ImageDblClick(t->Tag); };
        thumb->OnContext = [this](TLutThumbnail* t, const QPoint& at) { ShowPopupFor(t->Tag, at); };
        thumb->OnMouseEnter = [this](TQelImage* sender) {
          auto* t = static_cast<TLutThumbnail*>(sender);
          if (t->ShowsRendering) FHoverIndex = t->Tag;
          t->update();
        };
        thumb->OnMouseLeave = [this](TQelImage* sender) {
          auto* t = static_cast<TLutThumbnail*>(sender);
          if (FHoverIndex == t->Tag) FHoverIndex = -1;
          t->update();
        };
        thumb->OnPaint = [this](TQelImage* sender) {
          auto* t = static_cast<TLutThumbnail*>(sender);
          const bool folder = IsLutFolderEntry(
              static_cast<size_t>(IndexOfTag(t->Tag)) < FFileList.size() ? FFileList[static_cast<size_t>(IndexOfTag(t->Tag))] : "");
          const bool hover = IsRenderedTag(t->Tag) && !folder && t->ShowsRendering && FHoverIndex == t->Tag;
          const bool favorite = IsRecordIndex(IndexOfTag(t->Tag)) &&
                                FOnlineRecords[static_cast<size_t>(IndexOfTag(t->Tag))].favorite;
          if (!hover && !favorite) return;
          QPainter painter(t);
          if (hover && !FHoverBitmap.Image().isNull()) painter.drawImage(t->Bevel(), t->Bevel(), FHoverBitmap.Image());
          if (favorite) painter.drawImage(t->width() - 35, 3, FFavoriteIconImage);
        };
        FThumbnails.push_back(thumb);
      }
      thumb->SetCaption(LutEntryCaption(FFileList[i]));
      thumb->SetColor(FBackgroundColor);
      QPalette palette = thumb->palette();
      palette.setColor(QPalette::WindowText, ColorOf(FTextColor));
      thumb->setPalette(palette);
      if (LutEntryVisible(FFileList[i], thumb->Hint, search, filter)) {
        const TThumbPlace place = ThumbnailPlace(n, FLayout, ThumbSize(), position);
        thumb->setGeometry(place.Left, place.Top, place.Width, place.Height);
        thumb->PositionIndex = n++;
        thumb->show();
      } else {
        thumb->PositionIndex = -1;
        thumb->hide();
      }
    }
    FVisibleCount = n;
    QScrollBar* bar = PreviewsScrollBox->verticalScrollBar();
    const int page = PreviewsScrollBox->viewport()->height();
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(std::max(1, FLayout.RowHeight / 4));
    bar->setRange(0, std::max(0, ThumbScrollRange(n, FLayout) - page));
    PreviewsScrollBoxMove();
    UpdateBevels();
  } catch (...) {
    ShowMessageProc("Exception in ArrangeImages 1.01, " + std::to_string(i) + "/" + std::to_string(FFileList.size()) +
                    (i < FFileList.size() ? " FN " + FFileList[i] : std::string()));
  }
}

void TVantorelLutManagerForm::PreviewsScrollBoxMove() {
  if (FLayout.RowHeight <= 10) return;
  // The box does not carry its children along when it scrolls, so every
  // placed thumbnail (not only those near the view, which a filter may have
  // moved far from their index) takes its place again.
  const int32_t position = ScrollPosition();
  for (TLutThumbnail* thumb : FThumbnails) {
    if (thumb->PositionIndex < 0) continue;
    const TThumbPlace place = ThumbnailPlace(thumb->PositionIndex, FLayout, ThumbSize(), position);
    if (thumb->y() != place.Top) thumb->move(thumb->x(), place.Top);
  }
}

void TVantorelLutManagerForm::UpdateBevels() {
  for (size_t i = 0; i < FThumbnails.size(); ++i)
    FThumbnails[i]->SetBevelColor(static_cast<int32_t>(i) == FSelectedIndex ? SelectedBevelColor : PlainBevelColor);
}

void TVantorelLutManagerForm::ScrollIntoView(int32_t index) {
  TLutThumbnail* thumb = static_cast<TLutThumbnail*>(Thumbnail(index));
  if (!thumb || thumb->PositionIndex < 0 || FLayout.Columns <= 0) return;
  QScrollBar* bar = PreviewsScrollBox->verticalScrollBar();
  const int top = (thumb->PositionIndex / FLayout.Columns) * FLayout.RowHeight;
  const int view = PreviewsScrollBox->viewport()->height();
  if (top < bar->value())
    bar->setValue(top);
  else if (top + FLayout.RowHeight > bar->value() + view)
    bar->setValue(top + FLayout.RowHeight - view);
}

// ---- Render queue --------------------------------------------------------------

void TVantorelLutManagerForm::Timer1Timer() {
  try {
    if (!isVisible()) {
      Timer1->stop();
      return;
    }
    if (FRescanPending && !ScanLuts()) return;
    if (FLayout.RowHeight <= 0 || FThumbnails.empty()) return;
    std::vector<int32_t> tags(FThumbnails.size());
    for (size_t i = 0; i < FThumbnails.size(); ++i) tags[i] = FThumbnails[i]->Tag;
    const std::optional<int32_t> next = NextThumbnailToRender(tags, VisibleFlags(), FLayout, ScrollPosition());
    if (!next) {
      Timer1->stop();
      return;
    }
    if (FOnlineMode && HTTPThreadCount.load() > 10) return;
    UpdatePreview(*next);
  } catch (...) {
    ShowMessageProc("Exception in LutManager Timer");
  }
}

void TVantorelLutManagerForm::UpdatePreview(int32_t index) {
  try {
    if (index < 0 || index >= ThumbnailCount() || static_cast<size_t>(index) >= FFileList.size()) return;
    if (!FSourceImage.I.Data) return;
    TLutThumbnail* thumb = FThumbnails[static_cast<size_t>(index)];
    if (IsRenderedTag(thumb->Tag)) return;
    thumb->Tag = index;
    thumb->SetBevelColor(index == FSelectedIndex ? SelectedBevelColor : PlainBevelColor);
    if (FOnlineMode) {
      if (!IsRecordIndex(index)) return;
      const TOnlineLutRecord& record = FOnlineRecords[static_cast<size_t>(index)];
      if (record.id < -997) return;
      std::weak_ptr<TVantorelLutManagerForm*> alive = FAlive;
      LutStorageRequestPreview(
          record.id, record.folder, FHost.AccountEmail(),
          [alive](const std::string& url, const std::string& body) {
            if (auto form = alive.lock()) (*form)->IconCallback(url, body);
          },
          [alive](const std::string& url, const std::string& body) {
            if (auto form = alive.lock()) (*form)->LutPreviewCallback(url, body);
          });
      return;
    }
    const std::string& entry = FFileList[static_cast<size_t>(index)];
    std::unique_ptr<T3DLUTWithStatistics> lut;
    std::error_code ec;
    if (entry.size() > 1 && std::filesystem::is_regular_file(entry, ec)) {
      lut = std::make_unique<T3DLUTWithStatistics>();
      if (!LoadFromFile(*lut, entry, false, FHost.LutLoadOptions(), LutImageFileIO())) lut.reset();
    }
    UpdatePreviewLUT(index, entry, lut.get());
  } catch (...) {
    ShowMessageProc("Exception in UpdatePreview, " + std::to_string(index));
  }
}

void TVantorelLutManagerForm::ShowIcon(TLutThumbnail& thumb, const std::string& entry) {
  const QImage& picture = IsLutFolderEntry(entry) ? FFolderImage : FDocumentImage;
  const int w = picture.width(), h = picture.height();
  TBitmap background;
  DrawPictureOn(background, FThumbWidth, FThumbHeight, FBackgroundColor, picture, (FThumbWidth - w) / 2,
                (FThumbHeight - 4) / 2 - h / 2, w, h);
  thumb.SetBackground(background);
  thumb.ShowsRendering = false;
}

void TVantorelLutManagerForm::UpdatePreviewLUT(int32_t index, const std::string& name, T3DLUTWithStatistics* lut) {
  TLutThumbnail* thumb = static_cast<TLutThumbnail*>(Thumbnail(index));
  if (!thumb) return;
  try {
    thumb->SetBevelColor(index == FSelectedIndex ? SelectedBevelColor : PlainBevelColor);
    TRecordHolder<TImage32> rendered;
    bool shown = false;
    if (lut && FSourceImage.I.Data && RenderLutThumbnail(*lut, FSourceImage.I, rendered.I)) {
      TBitmap display(0, 0, pf24bit);
      Image32CMSCopyTo(rendered.I, display, static_cast<cmsHTRANSFORM>(FHost.DisplayTransform()));
      thumb->SetBackground(display);
      thumb->ShowsRendering = true;
      thumb->Hint = LutThumbnailHint(*lut);
      shown = true;
    }
    if (!shown) {
      thumb->Hint.clear();
      ShowIcon(*thumb, name);
    }
    thumb->setToolTip(Q(thumb->Hint));
    thumb->SetCaption(LutEntryCaption(name));
    // The tags are known now, so the filters can judge this one.
    if (shown && FilterLUTsGlyphSwitch->isChecked()) ArrangeImages(false);
    thumb->update();
  } catch (...) {
    ShowMessageProc("Exception in UpdatePreviewLUT 2, " + std::to_string(index));
  }
}

// ---- Commands --------------------------------------------------------------------

bool TVantorelLutManagerForm::ProcessImageClick(int32_t index) {
  return ProcessImageClick(index, IsShiftDown(), IsAltDown());
}

bool TVantorelLutManagerForm::ProcessImageClick(int32_t index, bool shift, bool alt) {
  bool loaded = false;
  try {
    if (index < 0 || static_cast<size_t>(index) >= FFileList.size()) return false;
    if (IsRecordIndex(index)) {
      const TOnlineLutRecord record = FOnlineRecords[static_cast<size_t>(index)];
      if (record.id == OnlineErrorRecordId) {
        // The error entry lists the folder again.
        const std::string folder = FCurrentFolder;
        FCurrentFolder.clear();
        SetFolder(folder);
        return false;
      }
      if (!record.url.empty()) {
        // A link the service sent: only a web page, and only when the user
        // agrees.
        if (IsOpenableRecordUrl(record.url) &&
            AskConfirmation("Confirmation", "Open the web page " + record.url + " in the browser?"))
          OpenWithAssociatedProgram(record.url);
        return false;
      }
    }
    FSelectedIndex = index;
    UpdateBevels();
    const std::string& entry = FFileList[static_cast<size_t>(index)];
    if (IsLutFolderEntry(entry)) {
      if (IsRecordIndex(index))
        SetFolder("online:" + FOnlineRecords[static_cast<size_t>(index)].folder);
      else
        SetFolder(entry);
    } else {
      loaded = LoadLUT(index, shift, alt);
    }
    PreviewsScrollBox->setFocus();
  } catch (...) {
    ShowMessageProc("Exception in ProcessImageClick");
  }
  return loaded;
}

void TVantorelLutManagerForm::ImageClick(int32_t tag, bool shift, bool alt) {
  if (IsRenderedTag(tag)) ProcessImageClick(tag, shift, alt);
}

void TVantorelLutManagerForm::ImageDblClick(int32_t tag) {
  try {
    if (!IsRenderedTag(tag) || static_cast<size_t>(tag) >= FFileList.size()) return;
    FSelectedIndex = tag;
    UpdateBevels();
    const std::string entry = FFileList[static_cast<size_t>(tag)];
    if (IsLutFolderEntry(entry)) {
      ProcessImageClick(tag);
      return;
    }
    const bool online = IsRecordIndex(tag);
    const int32_t id = online ? FOnlineRecords[static_cast<size_t>(tag)].id : 0;
    if (ProcessImageClick(tag) && (!online || id > 0)) close();
  } catch (...) {
    ShowMessageProc("Exception in TVantorelLutManagerForm.ImageDblClick");
  }
}

void TVantorelLutManagerForm::MoveSelection(int32_t delta) {
  SelectIndex(MoveSelectionTarget(FSelectedIndex, delta, VisibleFlags()));
}

void TVantorelLutManagerForm::SelectIndex(int32_t index) {
  if (FThumbnails.empty()) return;
  index = std::clamp(index, 0, ThumbnailCount() - 1);
  if (index == FSelectedIndex) return;
  FSelectedIndex = index;
  LoadLUT(index, false, false);
  ScrollIntoView(index);
  UpdateBevels();
}

bool TVantorelLutManagerForm::LoadLUT(int32_t index, bool asExternal, bool keepPreset) {
  if (index < 0 || static_cast<size_t>(index) >= FFileList.size()) return false;
  const std::string& entry = FFileList[static_cast<size_t>(index)];
  if (ExtractFileNameW(entry).empty()) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool loaded =
      IsRecordIndex(index)
          ? LutBrowserLoadOnlineLut(FHost, FOnlineRecords[static_cast<size_t>(index)], FHost.AccountEmail(),
                                    asExternal, keepPreset)
          : LutBrowserLoadLocalLut(FHost, entry, asExternal, keepPreset);
  QApplication::restoreOverrideCursor();
  return loaded;
}

void TVantorelLutManagerForm::LoadAsExternal(int32_t index, bool keepPreset) {
  if (index < 0 || static_cast<size_t>(index) >= FFileList.size()) return;
  const std::string& entry = FFileList[static_cast<size_t>(index)];
  if (IsLutFolderEntry(entry))
    SetFolder(IsRecordIndex(index) ? "online:" + FOnlineRecords[static_cast<size_t>(index)].folder : entry);
  else
    LoadLUT(index, true, keepPreset);
  PreviewsScrollBox->setFocus();
}

bool TVantorelLutManagerForm::DeleteLUT(int32_t index, bool notify) {
  try {
    if (index < 0 || static_cast<size_t>(index) >= FFileList.size() || index >= ThumbnailCount()) return false;
    const std::string entry = FFileList[static_cast<size_t>(index)];
    const bool online = IsRecordIndex(index);
    if (!AskConfirmation("Confirmation", online ? "Are you sure you want to delete \"" + entry + "\" from Cirrovault?"
                                                : "Are you sure you want to move \"" + entry + "\" to the trash?"))
      return false;
    const std::optional<TOnlineLutRecord> record =
        online ? std::optional<TOnlineLutRecord>(FOnlineRecords[static_cast<size_t>(index)]) : std::nullopt;
    if (!LutBrowserDeleteEntry(FHost, entry, record ? &*record : nullptr, FHost.AccountEmail(), notify)) return false;
    std::vector<int32_t> tags(FThumbnails.size());
    for (size_t i = 0; i < FThumbnails.size(); ++i) tags[i] = FThumbnails[i]->Tag;
    RenumberTagsAfterDelete(tags, index);
    delete FThumbnails[static_cast<size_t>(index)];
    FThumbnails.erase(FThumbnails.begin() + index);
    for (size_t i = 0; i < FThumbnails.size(); ++i) FThumbnails[i]->Tag = tags[i];
    FFileList.erase(FFileList.begin() + index);
    if (online) FOnlineRecords.erase(FOnlineRecords.begin() + index);
    if (FSelectedIndex == index)
      FSelectedIndex = -1;
    else if (FSelectedIndex > index)
      --FSelectedIndex;
    FHoverIndex = -1;
    ArrangeImages(false);
    return true;
  } catch (...) {
    ShowMessageProc("Exception in DeleteLUT");
    return false;
  }
}

void TVantorelLutManagerForm::FolderUp() {
  if (const std::optional<std::string> request = FolderUpRequest(FScannedFolder)) SetFolder(*request);
}

void TVantorelLutManagerForm::HomeFolderClick() { SetFolder(""); }

void TVantorelLutManagerForm::FavoriteFolderClick(bool shift, bool ctrl) {
  if (shift) {
    if (AskConfirmation("Confirmation",
                        "Are you sure you want to set " + FScannedFolder + " as favorite 3DLUT folder?"))
      FHost.SetFavoriteLutFolder(ctrl ? 2 : 1, FScannedFolder);
    return;
  }
  if (FHost.FavoriteLutFolder(1).empty()) {
    ShowMessageProc("Favorite 3DLUT folder is not set yet. Please set it with shift-clicking favorite button or in "
                    "the preferences window.");
    return;
  }
  SetFolder(FHost.FavoriteLutFolder(ctrl ? 2 : 1));
}

void TVantorelLutManagerForm::Explore(int32_t index) {
  if (FOnlineMode || !IsRenderedTag(index) || static_cast<size_t>(index) >= FFileList.size()) return;
  FSelectedIndex = index;
  UpdateBevels();
  std::string path = FFileList[static_cast<size_t>(index)];
  if (path.size() > 1 && IsLutFolderEntry(path)) path.pop_back();
  if (!ShowInFileManager(path)) ShowMessageProc("Can't execute org.freedesktop.FileManager1.ShowItems " + path);
}

// ---- Keys and popup -----------------------------------------------------------------

bool TVantorelLutManagerForm::HandleNavigationKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool keypad = modifiers & Qt::KeypadModifier;
  const bool inEdit = QuickSearchEdit->hasFocus() || LutManagerQelSettingsDirectorySelector->hasFocus();
  const int32_t count = ThumbnailCount();
  const int32_t page = FLayout.Columns * FLayout.Rows;
  if (ctrl && keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
    Zoom(key == Qt::Key_Plus ? 30 : -30);
    return true;
  }
  if ((key == Qt::Key_Backspace && !inEdit) || (ctrl && key == Qt::Key_Up)) {
    FolderUp();
    return true;
  }
  if (((key == Qt::Key_Return || key == Qt::Key_Enter) && !inEdit) || (ctrl && key == Qt::Key_Down)) {
    if (FSelectedIndex >= 0 && FSelectedIndex < count && FThumbnails[static_cast<size_t>(FSelectedIndex)]->PositionIndex >= 0)
      ProcessImageClick(FSelectedIndex);
    return true;
  }
  if (ctrl || inEdit) return false;
  switch (key) {
    case Qt::Key_Home: MoveSelection(-count); return true;
    case Qt::Key_End: MoveSelection(count); return true;
    case Qt::Key_PageUp: MoveSelection(-page); return true;
    case Qt::Key_PageDown: MoveSelection(page); return true;
    case Qt::Key_Left: MoveSelection(-1); return true;
    case Qt::Key_Right: MoveSelection(1); return true;
    case Qt::Key_Up: MoveSelection(-FLayout.Columns); return true;
    case Qt::Key_Down: MoveSelection(FLayout.Columns); return true;
    default: return false;
  }
}

void TVantorelLutManagerForm::keyPressEvent(QKeyEvent* event) {
  if (!HandleNavigationKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

bool TVantorelLutManagerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QuickSearchEdit) {
    if (event->type() == QEvent::FocusIn && QuickSearchEdit->text() == SearchPlaceholder) {
      const QSignalBlocker quiet(QuickSearchEdit);
      QuickSearchEdit->clear();
    } else if (event->type() == QEvent::FocusOut && QuickSearchEdit->text().isEmpty()) {
      const QSignalBlocker quiet(QuickSearchEdit);
      QuickSearchEdit->setText(SearchPlaceholder);
    }
    return false;
  }
  if (watched == PreviewsScrollBox && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    return HandleNavigationKey(key->key(), key->modifiers());
  }
  if (watched == PreviewsScrollBox->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) PreviewsScrollBox->setFocus();
    if (event->type() == QEvent::MouseMove) PreviewsScrollBoxMove();
  }
  return false;
}

void TVantorelLutManagerForm::ShowPopupFor(int32_t index, const QPoint& globalPos) {
  if (!IsRenderedTag(index)) return;
  FPopupIndex = index;
  LutPopupMenuPopup(index);
  LutPopupMenu->popup(globalPos);
}

// ---- Online storage ---------------------------------------------------------------

void TVantorelLutManagerForm::LUTStorageGlyphSwitchClick() {
  Timer1->stop();
  FAccessDeniedRetries = 0;
  LutStorageSession().clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool signedIn = LutStorageSignIn(FHost.AccountEmail(), FHost.AccountPassword(), true);
  QApplication::restoreOverrideCursor();
  if (signedIn) SetFolder("online:");
}

void TVantorelLutManagerForm::StartOnlineListing() {
  const std::string path = OnlineServicePath(FCurrentFolder);
  FOnlineRecords.clear();
  FFileList.clear();
  ArrangeImages(true);
  std::weak_ptr<TVantorelLutManagerForm*> alive = FAlive;
  if (LutStorageBrowse(path, FHost.AccountEmail(), [alive](const std::string& text) {
        if (auto form = alive.lock()) (*form)->BrowseCallback(text);
      }))
    return;
  // Nothing was sent: the one entry says that no service is set, and a
  // click on it lists the folder again.
  TOnlineLutRecord entry;
  entry.id = OnlineErrorRecordId;
  entry.lutname = NoStorageServiceEntry;
  FOnlineRecords.assign(1, entry);
  ShowOnlineRecords();
}

void TVantorelLutManagerForm::ShowOnlineRecords() {
  FFileList.clear();
  // Records without a name were reported by the parser, once for the whole
  // reply.
  for (const TOnlineLutRecord& record : FOnlineRecords) FFileList.push_back(record.lutname);
  ArrangeImages(true);
  TimerOn();
}

void TVantorelLutManagerForm::ShowEmptyListing(const std::string& text) {
  EmptyFolderLabel->setText(Q(text));
  QPalette palette = EmptyFolderLabel->palette();
  palette.setColor(QPalette::WindowText, ColorOf(FTextColor));
  EmptyFolderLabel->setPalette(palette);
  EmptyFolderLabel->setGeometry(PreviewsScrollBox->viewport()->rect().adjusted(24, 24, -24, -24));
  EmptyFolderLabel->setVisible(!text.empty());
}

void TVantorelLutManagerForm::BrowseCallback(const std::string& text) {
  try {
    const std::string reply = BrowseReplyOf(text);
    switch (BrowseReplyStep(reply, FAccessDeniedRetries)) {
      case TBrowseReplyStep::ShowAccessDenied:
        ShowMessageProc(AccessDeniedMessage);
        return;
      case TBrowseReplyStep::ListAgain: {
        const bool signedIn = LutStorageSignIn(FHost.AccountEmail(), FHost.AccountPassword(), true);
        const std::string folder = FCurrentFolder;
        FCurrentFolder.clear();
        if (signedIn) SetFolder(folder);
        return;
      }
      case TBrowseReplyStep::List:
        break;
    }
    // The user may have left the storage meanwhile.
    if (!IsOnlineFolder(FScannedFolder)) return;
    LutStorageParseLutList(reply, FOnlineRecords);
    ShowOnlineRecords();
  } catch (...) {
    ShowMessageProc("Exception in BrowseCallback");
  }
}

void TVantorelLutManagerForm::IconCallback(const std::string& url, const std::string& body) {
  if (body.size() < 1000 || !FOnlineMode) return;
  const std::string folder = IconFolderOfUrl(url);
  TRecordHolder<TImage32> icon;
  QImage picture;
  if (LoadImage32FromStream(icon.I, body, false) && icon.I.Data) {
    picture = QImage(reinterpret_cast<const uchar*>(icon.I.Data), icon.I.Width, icon.I.Height,
                     icon.I.Width * 4, QImage::Format_ARGB32)
                  .copy();
  } else {
    picture = FFolderImage;
  }
  for (size_t i = 0; i < FOnlineRecords.size() && i < FThumbnails.size(); ++i) {
    // Icons are for folder entries; a LUT that lies in that folder keeps
    // its own picture.
    if (FOnlineRecords[i].id >= 0 || FOnlineRecords[i].folder != folder) continue;
    TLutThumbnail* thumb = FThumbnails[i];
    const TThumbPlace place = OnlineIconPlace(picture.width(), picture.height(), ThumbSize());
    TBitmap background;
    DrawPictureOn(background, FThumbWidth, FThumbHeight, FBackgroundColor, picture, place.Left, place.Top,
                  place.Width, place.Height);
    thumb->SetBackground(background);
    thumb->SetColor(FBackgroundColor);
    thumb->ShowsRendering = false;
    thumb->IconPlace = place;
    thumb->Hint.clear();
    thumb->setToolTip(QString());
    thumb->update();
  }
}

void TVantorelLutManagerForm::LutPreviewCallback(const std::string& url, const std::string& body) {
  if (body.size() <= 1000 || !FOnlineMode) return;
  const int32_t id = PreviewIdOfUrl(url);
  for (size_t i = 0; i < FOnlineRecords.size(); ++i) {
    if (FOnlineRecords[i].id != id) continue;
    const TOnlineLutRecord record = FOnlineRecords[i];
    T3DLUTWithStatistics lut;
    const bool read = ReadOnlinePreviewLut(body, record, lut);
    UpdatePreviewLUT(static_cast<int32_t>(i), record.lutname, read ? &lut : nullptr);
  }
}

void TVantorelLutManagerForm::LutPopupMenuPopup(int32_t index) {
  const bool record = IsRecordIndex(index);
  const TOnlineLutRecord* r = record ? &FOnlineRecords[static_cast<size_t>(index)] : nullptr;
  Addtofavorites1->setVisible(r && r->id >= 1 && !r->favorite);
  Removefromfavorites1->setVisible(r && r->id > 0 && r->favorite);
  ExploreAction->setVisible(!FOnlineMode);
}

void TVantorelLutManagerForm::Addtofavorites1Click(int32_t index) {
  if (!FOnlineMode) {
    ShowMessageProc("Adding to favorites is possible only for Cirrovault");
    return;
  }
  if (LutStorageSession().empty()) {
    ShowMessageProc("Please log in to Cirrovault with your personal password to add favorites");
    return;
  }
  if (!IsRecordIndex(index)) return;
  TOnlineLutRecord& record = FOnlineRecords[static_cast<size_t>(index)];
  const std::string& entry = FFileList[static_cast<size_t>(index)];
  if (LutStorageSetFavorite(record.id, FHost.AccountEmail(), 1)) {
    FHost.ShowNotification("LUT \"" + entry + "\" added to Favorites");
    record.favorite = true;
  } else {
    FHost.ShowNotification("Failed to add " + entry + " to Favorites");
  }
}

void TVantorelLutManagerForm::Removefromfavorites1Click(int32_t index) {
  if (!FOnlineMode) {
    ShowMessageProc("Adding to favorites is possible only for Cirrovault");
    return;
  }
  if (LutStorageSession().empty()) {
    ShowMessageProc("Please log in to Cirrovault with your personal password to edit favorites");
    return;
  }
  if (!IsRecordIndex(index)) return;
  TOnlineLutRecord& record = FOnlineRecords[static_cast<size_t>(index)];
  const std::string& entry = FFileList[static_cast<size_t>(index)];
  if (LutStorageSetFavorite(record.id, FHost.AccountEmail(), 0)) {
    FHost.ShowNotification("LUT \"" + entry + "\" removed from Favorites");
    record.favorite = false;
  } else {
    FHost.ShowNotification("Failed to remove " + entry + " from Favorites");
  }
}
