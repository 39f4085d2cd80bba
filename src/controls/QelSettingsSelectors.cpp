/*
 * Lets the user pick a folder or a file in a settings row that pairs a shortened path label with a
 * "..." button. In the directory row a click on the label puts an edit in its place; Enter, Escape
 * or the loss of focus leads to EndEditing, which hands an accepted text to SetDirectory, as the
 * browse button does with its result. SetDirectory redraws the label at once and reports changes
 * only. The file row just marks its label stale, and the next paint rebuilds it.
 */
#include "controls/QelSettingsSelectors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "base/MiscPortableFiles.h"
#include "controls/ControlWidget.h"
#include "controls/QelFileDialogs.h"
#include "controls/ReplaceableRoutine.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/MiscPortableGUIWidgets.h"

namespace {

// Shown from construction until the first path is set; an empty path set later shows kEmpty
// instead.
const char kNotSelected[] = "<not selected>";
const char kEmpty[] = "<Empty>";
constexpr uint32_t kLightGrey = 0xC0C0C0;

bool DesktopFolderBrowser(QWidget* owner, const std::string& title, const std::string& root, std::string& folder) {
  return SelectFolderW(owner, title, root, folder);
}

// One routine for the whole process, made on the first call, so a replacement reaches every
// directory row at once.
TReplaceableRoutine<bool(QWidget*, const std::string&, const std::string&, std::string&)>& Browser() {
  static TReplaceableRoutine<bool(QWidget*, const std::string&, const std::string&, std::string&)> browser(
      DesktopFolderBrowser);
  return browser;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFolderBrowser SetFolderBrowser(TFolderBrowser browser) {
  return Browser().Replace(std::move(browser));
}

// With "/a/b/name" the tries are the whole path, ".../b/name" and ".../name"; if none fits the
// result is empty. A text without a separator past its first character is never cut: it fits whole
// or yields an empty string.
std::string ShortenPathToWidth(const std::string& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(Q(path)) <= width) return path;
  // Drop leading folders one at a time: ".../b/c/name", ".../c/name", ...
  size_t cut = 0;
  for (;;) {
    // The search starts at 1 on the first round, so that a leading "/" is not taken as the first
    // cut, which would only make the path longer.
    const size_t next = path.find_first_of("/\\", cut == 0 ? 1 : cut + 1);
    if (next == std::string::npos) return {};
    cut = next;
    const std::string shortened = "..." + path.substr(cut);
    if (metrics.horizontalAdvance(Q(shortened)) <= width) return shortened;
  }
}

// ---------------------------------------------------------------------------
// TQelSettingsDirectorySelector

TQelSettingsDirectorySelector::TQelSettingsDirectorySelector(QWidget* parent) : QWidget(parent) {
  Beep = [] { QApplication::beep(); };
  setFocusPolicy(Qt::ClickFocus);
  FPathLabel = new QLabel(Q(kNotSelected), this);
  // A QLabel has no click signal, so eventFilter watches for the mouse release on it.
  FPathLabel->installEventFilter(this);
  FEdit = new QLineEdit(this);
  FEdit->hide();
  FEdit->installEventFilter(this);
  FBrowseButton = new QPushButton(QStringLiteral("..."), this);
  connect(FBrowseButton, &QPushButton::clicked, this, [this] { BrowseClick(); });
}

// The additions mirror resizeEvent: the button gets the height less 1 and the edit the height less
// 2, and 30 pixels of width are kept for the button. Change both together.
QSize TQelSettingsDirectorySelector::sizeHint() const {
  const int height = std::max({FBrowseButton->sizeHint().height() + 1, FEdit->sizeHint().height() + 2,
                               FPathLabel->sizeHint().height()});
  return {std::max(FPathLabel->sizeHint().width() + 30, 120), height};
}

QSize TQelSettingsDirectorySelector::minimumSizeHint() const { return {60, sizeHint().height()}; }

void TQelSettingsDirectorySelector::SetColor(uint color) {
  FColor = color;
  ApplyLabelColour();
  update();
}

void TQelSettingsDirectorySelector::SetFontColor(uint32_t color) {
  FFontColor = color;
  ApplyLabelColour();
}

// Only the low 24 bits are compared, so a flag in the top byte does not hide a black colour.
// FFontColor itself is left alone: the chosen font colour returns as soon as the background
// changes.
void TQelSettingsDirectorySelector::ApplyLabelColour() {
  // Black on black would hide the path.
  const bool blackOnBlack = (FColor & 0xFFFFFF) == 0 && (FFontColor & 0xFFFFFF) == 0;
  SetWidgetFontColor(FPathLabel, blackOnBlack ? kLightGrey : FFontColor);
}

// The right 30 pixels belong to the button: in a row 200 wide the path ends at 170 and the button
// covers 176 to 198. The lower bound of 1 keeps the sizes positive in a very small row.
void TQelSettingsDirectorySelector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int W = width(), H = height();
  // The path centred in the row's height, inside the row.
  FPathLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FPathLabel->setGeometry(0, 0, std::max(1, W - 30), H);
  FEdit->setGeometry(0, 1, std::max(1, W - 30), std::max(1, H - 2));
  FBrowseButton->setGeometry(W - 24, 0, 22, std::max(1, H - 1));
  ApplyLabelColour();
}

void TQelSettingsDirectorySelector::ShowDirectory() {
  FPathLabel->setText(FDirectory.empty()
                          ? Q(kEmpty)
                          : Q(ShortenPathToWidth(FDirectory, FPathLabel->fontMetrics(), FPathLabel->width())));
}

// Setting the same folder again ends early without OnChange. As FDirectory starts empty, setting
// "" on a new row also leaves "<not selected>" in place. OnChange comes last, so a handler sees
// the new folder and label.
void TQelSettingsDirectorySelector::SetDirectory(const std::string& directory) {
  ApplyLabelColour();
  if (directory == FDirectory) return;
  FDirectory = directory;
  setAccessibleName(Q(directory));
  ShowDirectory();
  if (OnChange) OnChange(this);
}

void TQelSettingsDirectorySelector::StartEditing() {
  FEdit->setText(Q(FDirectory));
  // Shown before it is focused, since a hidden widget cannot hold the keyboard focus.
  FEdit->show();
  FEdit->setFocus(Qt::MouseFocusReason);
  FPathLabel->hide();
}

void TQelSettingsDirectorySelector::EndEditing() {
  // Several paths lead here for one edit: the key handler, the focus loss it causes, and the
  // panel's own focus loss. The first call hides the edit, so the later ones stop here and the
  // text is taken or refused once.
  if (FEdit->isHidden()) return;
  FEdit->hide();
  FPathLabel->show();
  const std::string typed = FEdit->text().toStdString();
  // A prefix test: rfind limited to position 0 matches only at the start. Such paths skip the
  // check for a folder on disk.
  if (typed.rfind("online:", 0) == 0 || DirectoryExistsW(typed))
    SetDirectory(typed);
  else if (Beep)
    Beep();
}

void TQelSettingsDirectorySelector::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  EndEditing();
}

bool TQelSettingsDirectorySelector::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPathLabel && event->type() == QEvent::MouseButtonRelease) {
    StartEditing();
    return true;
  }
  if (watched == FEdit) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Escape ends the editing by the same route as Enter, so the stored folder is put back
      // first; otherwise the typed text would be taken.
      if (key == Qt::Key_Escape) FEdit->setText(Q(FDirectory));
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Moving the focus to the panel is what ends the editing.
        setFocus(Qt::OtherFocusReason);
        EndEditing();
        // Consumed, so that the key does not travel on to a dialog, where Enter could press the
        // default button and Escape close it.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      EndEditing();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TQelSettingsDirectorySelector::BrowseClick() {
  if (ChooseApplication) {
    const std::string chosen = NewOpenFileDialog(nullptr, "Applications|*.app|*.*|*.*", FDirectory);
    if (!chosen.empty()) SetDirectory(chosen);
    return;
  }
  // A copy carries the current folder in and the chosen one out, so a cancelled browser leaves
  // FDirectory untouched.
  std::string folder = FDirectory;
  if (Browser()(window(), "Please choose directory", "/", folder)) SetDirectory(folder);
}

// ---------------------------------------------------------------------------
// TQelSettingsFileSelector

TQelSettingsFileSelector::TQelSettingsFileSelector(QWidget* parent) : QWidget(parent) {
  FPathLabel = new QLabel(Q(kNotSelected), this);
  FPathLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FBrowseButton = new QPushButton(QStringLiteral("..."), this);
  FBrowseButton->setFixedHeight(20);
  connect(FBrowseButton, &QPushButton::clicked, this, [this] { BrowseClick(); });
}

void TQelSettingsFileSelector::SetColor(uint color) {
  FColor = color;
  update();
}

void TQelSettingsFileSelector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int W = width(), H = height();
  FPathLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FPathLabel->setGeometry(0, 0, std::max(1, W - 30), H);
  FBrowseButton->setGeometry(W - 24, 0, 22, std::max(1, H - 2));
  // The text depends on the width, so it has to be shortened anew; paintEvent does that once,
  // however many resizes came before it.
  FLabelValid = false;
  update();
}

// OnChange runs before the label is rebuilt: a handler can rely on FileName(), but PathLabel() may
// still show the old text.
void TQelSettingsFileSelector::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  setAccessibleName(QString::fromStdString(fileName));
  FLabelValid = false;
  update();
  if (OnChange) OnChange(this);
}

void TQelSettingsFileSelector::UpdateLabel() {
  try {
    if (FFileName.empty()) {
      FPathLabel->setText(Q(kEmpty));
    } else {
      const int room = width() - FBrowseButton->width() - 4;
      std::string shown = ShortenPathToWidth(FFileName, FPathLabel->fontMetrics(), room);
      // When not even ".../name" fits, the bare file name is shown, though the label may clip it.
      if (shown.empty()) shown = ExtractFileNameW(FFileName);
      FPathLabel->setText(Q(shown));
      FPathLabel->resize(FPathLabel->width(), std::max(1, height()));
    }
    // Set only after the text is in place, so an exception leaves the label stale and the next
    // paint tries again.
    FLabelValid = true;
  } catch (...) {
    PlainMessageBox("Exception in FileSelector.UpdateLabel");
  }
}

// The label is brought up to date here, on demand. The fill lies behind the label and button,
// because child widgets paint after their parent.
void TQelSettingsFileSelector::paintEvent(QPaintEvent*) {
  if (!FLabelValid) UpdateLabel();
  QPainter painter(this);
  painter.fillRect(rect(), ColorToQColor(FColor));
}

void TQelSettingsFileSelector::BrowseClick() {
  // The dialog starts from the folder of the current file; an empty result keeps the current name.
  const std::string chosen = NewOpenFileDialog(nullptr, Mask, ExtractFilePathW(FFileName));
  if (!chosen.empty()) SetFileName(chosen);
}
