#include "app/dialogs/VantorelLutSubmitDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/document/Texts.h"

namespace {

std::unique_ptr<TVantorelLutSubmitDlg> Instance;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The first Count characters (not bytes) of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int count) {
  return QString::fromStdString(text).left(count).toStdString();
}

class TClickLabel : public QLabel {
public:
  TClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), FOnClick(std::move(onClick)) {}

protected:
  void mousePressEvent(QMouseEvent*) override {
    if (FOnClick) FOnClick();
  }

private:
  std::function<void()> FOnClick;
};

}  // namespace

TVantorelLutSubmitDlg::TVantorelLutSubmitDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(Tr("Upload 3DLUT to Online Cirrovault")));
  setFixedSize(446, 325);
  const auto label = [this](const char* text, int y) {
    auto* l = new QLabel(Q(Tr(text)), this);
    l->setGeometry(8, y, 100, 20);
  };
  label("LUT Name:", 10);
  LutNameEdit = new QLineEdit("LUT Name", this);
  LutNameEdit->setGeometry(110, 8, 328, 24);
  label("Short:", 40);
  LutShortNameEdit = new QLineEdit("LUT Name", this);
  LutShortNameEdit->setGeometry(110, 38, 200, 24);
  LutShortNameEdit->setMaxLength(ShortNameLength);
  label("Tags:", 70);
  ManualTagsEdit = new QLineEdit(this);
  ManualTagsEdit->setGeometry(110, 68, 328, 24);
  label("Comment:", 100);
  CommentEdit = new QLineEdit(this);
  CommentEdit->setGeometry(110, 98, 328, 24);
  label("Input Gamma", 130);
  InputLogComboBox = new QComboBox(this);
  InputLogComboBox->setGeometry(110, 128, 200, 24);
  CategoryComboBox = new QComboBox(this);
  CategoryComboBox->setGeometry(316, 128, 122, 24);
  label("Visible To", 162);
  VisibleOnlyMeRadioButton = new QRadioButton(Q(Tr("Only me")), this);
  VisibleOnlyMeRadioButton->setGeometry(110, 160, 80, 22);
  VisibleFriendsRadioButton = new QRadioButton(Q(Tr("Friends")), this);
  VisibleFriendsRadioButton->setGeometry(190, 160, 80, 22);
  VisibleEveryOneRadioButton = new QRadioButton(Q(Tr("Everyone")), this);
  VisibleEveryOneRadioButton->setGeometry(270, 160, 80, 22);
  VisibleEveryOneRadioButton->setChecked(true);
  CommercialRadioButton = new QRadioButton(Q(Tr("Commercial")), this);
  CommercialRadioButton->setGeometry(350, 160, 90, 22);
  CommercialRadioButton->setVisible(false);
  TermsConditionsLabel =
      new TClickLabel(Q(Tr("Click here to read terms and conditions")), this, [this] { TermsConditionsLabelClick(); });
  TermsConditionsLabel->setGeometry(8, 200, 430, 20);
  TermsConditionsLabel->setCursor(Qt::PointingHandCursor);
  TermsAgreementCheckBox = new QCheckBox(Q(Tr("I agree to terms and conditions")), this);
  TermsAgreementCheckBox->setGeometry(8, 228, 430, 22);
  OKBtn = new QPushButton(Q(Tr("OK")), this);
  OKBtn->setGeometry(250, 290, 90, 26);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(Q(Tr("Cancel")), this);
  CancelBtn->setGeometry(348, 290, 90, 26);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(LutNameEdit, &QLineEdit::textChanged, this, [this](const QString&) { LutNameEditChange(); });
  connect(LutShortNameEdit, &QLineEdit::textChanged, this, [this](const QString&) { LutShortNameEditChange(); });
  connect(TermsAgreementCheckBox, &QCheckBox::clicked, this, [this] { TermsAgreementCheckBoxClick(); });
}

void TVantorelLutSubmitDlg::WriteShortName(const std::string& text) {
  ++FOwnWrite;
  LutShortNameEdit->setText(Q(FirstCharacters(text, ShortNameLength)));
  --FOwnWrite;
}

void TVantorelLutSubmitDlg::SetPresetName(const std::string& name) {
  const std::string stem = std::filesystem::path(name).stem().string();
  if (stem.empty()) return;
  LutNameEdit->setText(Q(stem));
  WriteShortName(stem);
}

void TVantorelLutSubmitDlg::LutNameEditChange() {
  if (!FTypedByHand) WriteShortName(LutNameEdit->text().toStdString());
}

void TVantorelLutSubmitDlg::LutShortNameEditChange() {
  if (LutShortNameEdit->text().isEmpty())
    FTypedByHand = false;
  else if (FOwnWrite == 0)
    FTypedByHand = true;
}

void TVantorelLutSubmitDlg::TermsAgreementCheckBoxClick() { OKBtn->setEnabled(TermsAgreementCheckBox->isChecked()); }

void TVantorelLutSubmitDlg::TermsConditionsLabelClick() {
  if (TermsHost.empty()) return;
  QDesktopServices::openUrl(QUrl(Q("https://" + TermsHost + "/cirrovault-terms.html")));
}

void TVantorelLutSubmitDlg::FormShow() {
  TermsAgreementCheckBoxClick();
  const bool categories = !Categories.empty();
  CategoryComboBox->setVisible(categories);
  if (InputLogComboBox->count() == 0) {
    InputLogComboBox->addItem("Gamma");
    for (size_t i = 1; i + 1 < MainInputLogItems.size(); ++i) InputLogComboBox->addItem(Q(MainInputLogItems[i]));
    InputLogComboBox->setCurrentIndex(std::min(InputLogComboBox->count() - 1, std::max(0, MainInputLogIndex)));
  }
  if (categories) {
    const int keep = CategoryComboBox->currentIndex();
    CategoryComboBox->clear();
    CategoryComboBox->addItem("");
    for (const std::string& c : Categories) CategoryComboBox->addItem(Q(c));
    if (keep >= 0 && keep < CategoryComboBox->count()) CategoryComboBox->setCurrentIndex(keep);
  }
  CommercialRadioButton->setVisible(categories);
  if (LutNameEdit->text() == LutShortNameEdit->text()) FTypedByHand = false;
}

void TVantorelLutSubmitDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

TVantorelLutSubmitDlg& VantorelLutSubmitDlg() {
  if (!Instance) Instance = std::make_unique<TVantorelLutSubmitDlg>(nullptr);
  return *Instance;
}

void FreeLutSubmitDlg() { Instance.reset(); }
