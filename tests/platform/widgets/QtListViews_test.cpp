#include "platform/widgets/QtListViews.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>

#include <string>
#include <vector>

#include "support/QtApplicationForTests.h"

TEST(QtMenuView, ItemsCarryCaptionTagAndOneClickHandler) {
  vantorel::test::EnsureApplication<QApplication>();
  QMenu parent;
  QMenu* recent = parent.addMenu("Recent");
  TQtMenuView view(recent);
  std::vector<int32_t> clicks;
  for (int32_t i = 0; i < 3; ++i) {
    view.AppendItem();
    view.SetItem(i, "/photos/été " + std::to_string(i) + ".jpg", i, [&](int32_t tag) { clicks.push_back(tag); });
  }
  ASSERT_EQ(view.ItemCount(), 3);
  EXPECT_EQ(view.ItemCaption(0), "/photos/été 0.jpg");
  EXPECT_EQ(recent->actions().at(0)->text(), QString::fromUtf8("/photos/été 0.jpg"));
  EXPECT_EQ(view.ItemTag(2), 2);

  // Setting an item again replaces its handler rather than adding one.
  view.SetItem(1, "again", 7, [&](int32_t tag) { clicks.push_back(100 + tag); });
  recent->actions().at(1)->trigger();
  recent->actions().at(2)->trigger();
  EXPECT_EQ(clicks, (std::vector<int32_t>{107, 2}));

  view.DeleteItem(0);
  EXPECT_EQ(view.ItemCount(), 2);
  EXPECT_EQ(view.ItemCaption(0), "again");
  view.SetEnabled(false);
  EXPECT_FALSE(view.Enabled());
  EXPECT_FALSE(recent->menuAction()->isEnabled());
  view.SetEnabled(true);
  EXPECT_TRUE(view.Enabled());
}

TEST(QtListView, LinesAndSelectionFollowTheWidget) {
  vantorel::test::EnsureApplication<QApplication>();
  QListWidget list;
  TQtListView view(&list);
  EXPECT_EQ(view.SelectedIndex(), -1);
  view.AppendLine("Default preset");
  view.AppendLine("Curve ✓");
  view.AppendLine("Grid");
  view.SetLine(2, "Mask");
  EXPECT_EQ(list.item(2)->text(), QString("Mask"));
  EXPECT_EQ(view.Line(1), "Curve ✓");
  view.SetSelectedIndex(1);
  EXPECT_EQ(list.currentRow(), 1);
  view.DeleteLine(2);
  EXPECT_EQ(view.LineCount(), 2);
  EXPECT_EQ(view.Line(5), "");
}
