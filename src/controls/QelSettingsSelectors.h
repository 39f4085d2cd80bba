#pragma once
// The settings rows of the preferences and option dialogs:
// TQelSettingsDirectorySelector shows a folder as a shortened label that can
// be edited in place (a click) or chosen with its "..." button, and accepts
// "online:" paths of the online LUT storage as they are;
// TQelSettingsFileSelector shows a file chosen with its "..." button.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QPushButton;

// The folder browser every directory row uses: true and the chosen folder on
// OK. Tests install their own; an empty function puts the desktop's back.
using TFolderBrowser = std::function<bool(QWidget* owner, const std::string& title, const std::string& rootFolder,
                                          std::string& folder)>;
TFolderBrowser SetFolderBrowser(TFolderBrowser browser);

// A path shortened to Width pixels by replacing leading folders with "...";
// "" when even the bare name does not fit after "...".
std::string ShortenPathToWidth(const std::string& path, const QFontMetrics& metrics, int width);

class TQelSettingsDirectorySelector : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ GetColor WRITE SetColor)

public:
  using TNotifyEvent = std::function<void(TQelSettingsDirectorySelector* sender)>;

  explicit TQelSettingsDirectorySelector(QWidget* parent = nullptr);

  TNotifyEvent OnChange;
  // The browse button opens a file dialog for applications instead.
  bool ChooseApplication = false;
  // Sounds when a typed folder is refused.
  std::function<void()> Beep;

  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& directory);
  uint GetColor() const { return FColor; }
  void SetColor(uint color);
  uint32_t FontColor() const { return FFontColor; }
  void SetFontColor(uint32_t color);

  QLabel* PathLabel() const { return FPathLabel; }
  QPushButton* BrowseButton() const { return FBrowseButton; }
  QLineEdit* Edit() const { return FEdit; }
  // The label click: the edit shows the folder and takes the focus.
  void StartEditing();
  // The edit's or the panel's exit: a typed "online:" path or existing
  // folder is taken, anything else beeps and the folder stays.
  void EndEditing();
  void BrowseClick();
  // As high as its browse button and its path need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ApplyLabelColour();
  void ShowDirectory();

  QLabel* FPathLabel = nullptr;
  QPushButton* FBrowseButton = nullptr;
  QLineEdit* FEdit = nullptr;
  std::string FDirectory;
  uint32_t FColor = 0xF0F0F0;
  uint32_t FFontColor = 0;
};

class TQelSettingsFileSelector : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ GetColor WRITE SetColor)

public:
  using TNotifyEvent = std::function<void(TQelSettingsFileSelector* sender)>;

  explicit TQelSettingsFileSelector(QWidget* parent = nullptr);

  TNotifyEvent OnChange;
  // The dialog's filter.
  std::string Mask;

  const std::string& FileName() const { return FFileName; }
  // Fires OnChange even when the name is the same.
  void SetFileName(const std::string& fileName);
  bool LabelValid() const { return FLabelValid; }
  uint GetColor() const { return FColor; }
  void SetColor(uint color);

  QLabel* PathLabel() const { return FPathLabel; }
  QPushButton* BrowseButton() const { return FBrowseButton; }
  void UpdateLabel();
  void BrowseClick();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* FPathLabel = nullptr;
  QPushButton* FBrowseButton = nullptr;
  std::string FFileName;
  bool FLabelValid = false;
  uint32_t FColor = 0xF0F0F0;
};
