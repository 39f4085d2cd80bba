#pragma once
// TVantorelHistoryForm: a small tool window listing the steps of the active
// version's undo history; clicking a line goes to that step. The main
// window fills the list (UpdateCaptionUndo), gives the window its place (a
// dock of its own) and follows its signals: a clicked line, the window
// hidden (its menu item unchecks).

#include <QListWidget>
#include <QWidget>

#include "controls/ToolWindowPlacement.h"

class TVantorelHistoryForm : public QWidget, public TToolContent {
  Q_OBJECT

public:
  explicit TVantorelHistoryForm(QWidget* parent = nullptr);
  ~TVantorelHistoryForm() override;

  QListWidget* HistoryListBox = nullptr;

  void HistoryListBoxClick();
  void FormHide();
  // A list as wide as its captions read, as high as its steps (a
  // screenful at most, the rest scrolling).
  QSize ContentSizeFor(const QSize& most) override;

signals:
  // The line the user clicked (its index): the history goes to that step.
  void StepClicked(int index);
  // The window was hidden ("History" unchecks).
  void Hidden();
  // Steps came or went: the room it asks for changed.
  void ContentSizeChanged();

protected:
  bool event(QEvent* event) override;
};
