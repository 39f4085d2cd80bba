#pragma once
// "Upload 3DLUT to Online Cirrovault": the name, short name, tags, comment,
// input gamma and visibility of a LUT for the online storage. The short
// name follows the name (its first 16 characters) until it is typed by hand.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TVantorelLutSubmitDlg : public QDialog {
public:
  explicit TVantorelLutSubmitDlg(QWidget* parent = nullptr);

  static constexpr int ShortNameLength = 16;

  QLineEdit* LutNameEdit = nullptr;
  QLineEdit* LutShortNameEdit = nullptr;
  QLineEdit* ManualTagsEdit = nullptr;
  QLineEdit* CommentEdit = nullptr;
  QComboBox* InputLogComboBox = nullptr;
  QComboBox* CategoryComboBox = nullptr;
  QRadioButton* VisibleOnlyMeRadioButton = nullptr;
  QRadioButton* VisibleFriendsRadioButton = nullptr;
  QRadioButton* VisibleEveryOneRadioButton = nullptr;
  QRadioButton* CommercialRadioButton = nullptr;
  QLabel* TermsConditionsLabel = nullptr;
  QCheckBox* TermsAgreementCheckBox = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // What FormShow fills the lists from: the main window's input log items
  // and position, the storage client's category names.
  std::vector<std::string> MainInputLogItems;
  int32_t MainInputLogIndex = 0;
  std::vector<std::string> Categories;
  // Where the terms page lies ("cirrovault-terms.html" on this host).
  std::string TermsHost;

  bool ShortNameTypedByHand() const { return FTypedByHand; }
  // The main window's preset name: its file name without extension goes
  // into both name fields.
  void SetPresetName(const std::string& name);

  void FormShow();
  void LutNameEditChange();
  void LutShortNameEditChange();
  void TermsAgreementCheckBoxClick();
  void TermsConditionsLabelClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void WriteShortName(const std::string& text);
  bool FTypedByHand = false;
  int32_t FOwnWrite = 0;
};

TVantorelLutSubmitDlg& VantorelLutSubmitDlg();
void FreeLutSubmitDlg();
