#include "app/dialogs/VantorelHistoryForm.h"

#include <QEvent>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The width its step captions read at, and a screenful of steps.
constexpr QSize kWantedSize(220, 360);

}  // namespace

TVantorelHistoryForm::TVantorelHistoryForm(QWidget* parent) : QWidget(parent) {
  setObjectName("VantorelHistoryForm");
  setWindowTitle("History");
  setMaximumWidth(400);
  setMinimumSize(80, 100);
  resize(kWantedSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  HistoryListBox = new QListWidget(this);
  HistoryListBox->setObjectName("HistoryListBox");
  HistoryListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette palette = HistoryListBox->palette();
  palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  palette.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  HistoryListBox->setPalette(palette);
  HistoryListBox->setAutoFillBackground(true);
  layout->addWidget(HistoryListBox);
  connect(HistoryListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { HistoryListBoxClick(); });
}

void TVantorelHistoryForm::HistoryListBoxClick() { emit StepClicked(HistoryListBox->currentRow()); }

void TVantorelHistoryForm::FormHide() { emit Hidden(); }

QSize TVantorelHistoryForm::ContentSizeFor(const QSize& most) {
  return {std::max(std::min(kWantedSize.width(), most.width()), minimumWidth()),
          std::max(std::min(kWantedSize.height(), most.height()), minimumHeight())};
}

bool TVantorelHistoryForm::event(QEvent* event) {
  // Hidden itself (closed, or its menu item unchecked), not with the dock
  // or the tab it stands in.
  if (event->type() == QEvent::HideToParent) FormHide();
  return QWidget::event(event);
}
