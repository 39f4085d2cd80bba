#pragma once
// TVantorelHistoryForm: a small always-on-top window listing the steps of
// the active version's undo history; clicking a line goes to that step.
// The main window fills the list (UpdateCaptionUndo) and follows its
// signals: a clicked line, the window hidden (its menu item unchecks).

#include <QListWidget>
#include <QWidget>

class TVantorelHistoryForm : public QWidget {
  Q_OBJECT

public:
  explicit TVantorelHistoryForm(QWidget* parent = nullptr);

  QListWidget* HistoryListBox = nullptr;

  void HistoryListBoxClick();
  void FormHide();

signals:
  // The line the user clicked (its index): the history goes to that step.
  void StepClicked(int index);
  // The window was hidden ("History" unchecks).
  void Hidden();

protected:
  void hideEvent(QHideEvent* event) override;
};
