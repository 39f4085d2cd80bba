// A dialog taller than its screen, shown as the program shows its windows:
// it fits the screen, its content scrolls and its buttons stay in sight.

#include "controls/WindowFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

#include "ControlsTestSupport.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

TEST(WindowFit, AWindowKeepsItsSizeWhereTheRoomHoldsItAndNeverGoesBelowItsLeast) {
  const struct {
    QSize Wanted, Least, Room, Fitted;
  } cases[] = {
      {{600, 400}, {300, 200}, {1366, 700}, {600, 400}},   // fits: as it is
      {{660, 813}, {655, 610}, {1366, 700}, {660, 700}},   // too tall: as tall as the room
      {{200, 100}, {300, 200}, {1366, 700}, {300, 200}},   // below its least: grown to it
      {{900, 900}, {800, 800}, {640, 480}, {640, 480}},    // a least larger than the room: the room
  };
  for (const auto& c : cases)
    EXPECT_EQ(FittedWindowSize(c.Wanted, c.Least, c.Room), c.Fitted) << c.Wanted.width() << "x" << c.Wanted.height();
}

class WindowFitTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    InstallProgramSkin();
  }
  void TearDown() override { UninstallProgramSkin(); }

  // A dialog of Rows check boxes over an OK and Cancel row.
  static void Fill(QDialog& dialog, int rows) {
    auto* column = new QVBoxLayout(&dialog);
    for (int i = 0; i < rows; ++i) column->addWidget(new QCheckBox(QString("Option %1").arg(i), &dialog));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton("OK", &dialog));
    buttons->addWidget(new QPushButton("Cancel", &dialog));
    column->addLayout(buttons);
  }
};

TEST_F(WindowFitTest, ADialogTallerThanTheScreenScrollsAndKeepsItsButtonsOnIt) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  // Taller than the screen however large its font.
  Fill(dialog, screen.height() / 8);
  ASSERT_GT(dialog.sizeHint().height(), screen.height());
  dialog.show();
  QApplication::processEvents();
  EXPECT_LE(dialog.frameGeometry().height(), screen.height());
  EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
  auto* scroll = dialog.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // The options scroll; the buttons stand under them, whole, on the screen.
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) EXPECT_TRUE(scroll->widget()->isAncestorOf(box));
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    EXPECT_FALSE(scroll->isAncestorOf(button)) << button->text().toStdString();
    const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(screen.contains(r)) << button->text().toStdString();
    EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->text().toStdString();
  }
  // The last option can be scrolled to.
  QCheckBox* last = dialog.findChildren<QCheckBox*>().back();
  scroll->ensureWidgetVisible(last);
  QApplication::processEvents();
  EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
  dialog.hide();
}

TEST_F(WindowFitTest, TallPagesUnderTabsScrollEachUnderTheTabs) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  auto* column = new QVBoxLayout(&dialog);
  auto* tabs = new QTabWidget(&dialog);
  column->addWidget(tabs);
  for (const char* name : {"Short", "Tall"}) {
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    const int count = std::string(name) == "Tall" ? screen.height() / 8 : 3;
    for (int i = 0; i < count; ++i) rows->addWidget(new QCheckBox(QString("Option %1").arg(i), page));
    tabs->addTab(page, name);
  }
  tabs->setCurrentIndex(1);
  auto* ok = new QPushButton("OK", &dialog);
  column->addWidget(ok, 0, Qt::AlignRight);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
  // The tabs stay where they were, on the same page; each page scrolls.
  EXPECT_EQ(tabs->parentWidget(), &dialog);
  EXPECT_EQ(tabs->currentIndex(), 1);
  ASSERT_EQ(tabs->count(), 2);
  for (int i = 0; i < tabs->count(); ++i) EXPECT_NE(qobject_cast<QScrollArea*>(tabs->widget(i)), nullptr) << i;
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Tall");
  EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
  dialog.hide();
}

TEST_F(WindowFitTest, ADialogTheScreenHoldsIsLeftAsItIs) {
  QDialog dialog;
  Fill(dialog, 3);
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.findChild<QScrollArea*>(), nullptr);
  EXPECT_EQ(dialog.height(), dialog.sizeHint().height());
  dialog.hide();
}

}  // namespace
