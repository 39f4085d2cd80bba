#pragma once
// TVantorelHistoryForm: a small always-on-top window listing the steps of
// the active version's undo history; clicking a line goes to that step.
// The main window fills the list (UpdateCaptionUndo); hiding the window
// unchecks its menu item.

#include <QListWidget>
#include <QWidget>

#include <functional>

class TVantorelHistoryForm : public QWidget {
  Q_OBJECT

public:
  explicit TVantorelHistoryForm(QWidget* parent = nullptr);

  QListWidget* HistoryListBox = nullptr;
  // The line the user clicked (its index); the main window's GoToHistoryStep.
  std::function<void(int index)> OnStepClick;
  // The window was hidden (the main window unchecks "History").
  std::function<void()> OnHide;

  void HistoryListBoxClick();
  void FormHide();

protected:
  void hideEvent(QHideEvent* event) override;
};
