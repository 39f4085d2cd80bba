#include "platform/widgets/QtListViews.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <memory>

namespace {

QString FromUtf8(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

}  // namespace

int32_t TQtMenuView::ItemCount() const { return FMenu ? static_cast<int32_t>(FMenu->actions().size()) : 0; }

void TQtMenuView::AppendItem() {
  if (!FMenu) return;
  QAction* a = FMenu->addAction(QString());
  a->setData(0);
}

std::string TQtMenuView::ItemCaption(int32_t I) const {
  if (I < 0 || I >= ItemCount()) return {};
  return FMenu->actions().at(I)->text().toStdString();
}

int32_t TQtMenuView::ItemTag(int32_t I) const {
  if (I < 0 || I >= ItemCount()) return 0;
  return FMenu->actions().at(I)->data().toInt();
}

void TQtMenuView::SetItem(int32_t I, const std::string& Caption, int32_t Tag, TClickHandler OnClick) {
  if (I < 0 || I >= ItemCount()) return;
  QAction* a = FMenu->actions().at(I);
  a->setText(FromUtf8(Caption));
  a->setData(Tag);
  // One handler per item: the one set before goes.
  QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
  if (OnClick) {
    auto handler = std::make_shared<TClickHandler>(std::move(OnClick));
    QObject::connect(a, &QAction::triggered, a, [a, handler] { (*handler)(a->data().toInt()); });
  }
}

void TQtMenuView::DeleteItem(int32_t I) {
  if (I < 0 || I >= ItemCount()) return;
  QAction* a = FMenu->actions().at(I);
  FMenu->removeAction(a);
  // A handler may be running from this action's own signal.
  a->deleteLater();
}

bool TQtMenuView::Enabled() const { return FMenu && FMenu->menuAction()->isEnabled(); }

void TQtMenuView::SetEnabled(bool Value) {
  if (!FMenu) return;
  FMenu->setEnabled(Value);
  FMenu->menuAction()->setEnabled(Value);
}

int32_t TQtListView::LineCount() const { return FList ? FList->count() : 0; }

std::string TQtListView::Line(int32_t I) const {
  if (I < 0 || I >= LineCount()) return {};
  return FList->item(I)->text().toStdString();
}

void TQtListView::SetLine(int32_t I, const std::string& Text) {
  if (I < 0 || I >= LineCount()) return;
  FList->item(I)->setText(FromUtf8(Text));
}

void TQtListView::AppendLine(const std::string& Text) {
  if (FList) FList->addItem(FromUtf8(Text));
}

void TQtListView::DeleteLine(int32_t I) {
  if (I < 0 || I >= LineCount()) return;
  delete FList->takeItem(I);
}

int32_t TQtListView::SelectedIndex() const { return FList ? FList->currentRow() : -1; }

void TQtListView::SetSelectedIndex(int32_t I) {
  if (FList) FList->setCurrentRow(I);
}
