#include "app/dialogs/VantorelHistoryForm.h"

#include <QEvent>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The width its step captions read at, and a screenful of steps.
constexpr QSize kWantedSize(220, 360);
// The margin the list's frame and spacing take beside its rows.
constexpr int kListMargin = 8;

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
  QAbstractItemModel* steps = HistoryListBox->model();
  connect(steps, &QAbstractItemModel::rowsInserted, this, &TVantorelHistoryForm::ContentSizeChanged);
  connect(steps, &QAbstractItemModel::rowsRemoved, this, &TVantorelHistoryForm::ContentSizeChanged);
  connect(steps, &QAbstractItemModel::modelReset, this, &TVantorelHistoryForm::ContentSizeChanged);
}

TVantorelHistoryForm::~TVantorelHistoryForm() {
  // The list's steps go with it: that is no change anyone follows.
  HistoryListBox->model()->disconnect(this);
}

void TVantorelHistoryForm::HistoryListBoxClick() { emit StepClicked(HistoryListBox->currentRow()); }

void TVantorelHistoryForm::FormHide() { emit Hidden(); }

QSize TVantorelHistoryForm::ContentSizeFor(const QSize& most) {
  const int row = std::max(HistoryListBox->sizeHintForRow(0), HistoryListBox->fontMetrics().height());
  const int rows = row * std::max(HistoryListBox->count(), 1) + 2 * HistoryListBox->frameWidth() + kListMargin;
  return {std::max(std::min(kWantedSize.width(), most.width()), minimumWidth()),
          std::max(std::min({rows, kWantedSize.height(), most.height()}), minimumHeight())};
}

bool TVantorelHistoryForm::event(QEvent* event) {
  // Hidden itself (closed, or its menu item unchecked), not with the dock
  // or the tab it stands in.
  if (event->type() == QEvent::HideToParent) FormHide();
  return QWidget::event(event);
}
