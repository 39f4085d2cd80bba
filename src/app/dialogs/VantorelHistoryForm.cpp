#include "app/dialogs/VantorelHistoryForm.h"

#include <QHideEvent>
#include <QPalette>
#include <QVBoxLayout>

// A tool window of the main window: above it, never above its dialogs.
TVantorelHistoryForm::TVantorelHistoryForm(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("VantorelHistoryForm");
  setWindowTitle("History");
  setMaximumWidth(400);
  setMinimumSize(80, 100);
  resize(220, 360);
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

void TVantorelHistoryForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}
