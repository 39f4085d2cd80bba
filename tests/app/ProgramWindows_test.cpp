// The windows the program has are reached from the menus of the started
// program.

#include <gtest/gtest.h>

#include <QAction>

#include "app/MainFormTestSupport.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

using namespace vantorel::test;

namespace {

// The windows the program has are opened from where a user looks for them:
// Ctrl+B brings up the batch window in front of the main window, the "Look
// manager" item the LUT browser.
TEST_F(MainFormTest, TheBatchWindowAndTheLookManagerOpenFromTheMenus) {
  auto form = StartedForm();
  QAction* batch = ItemWithKey(*form, QKeySequence(Qt::CTRL | Qt::Key_B));
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(PlainCaption(batch->text()), "Batch processing...");
  ASSERT_TRUE(batch->isEnabled());
  batch->trigger();
  RunPendingGuiCalls();
  EXPECT_TRUE(Parts(*form).BatchWindow().isVisible());
  EXPECT_EQ(Parts(*form).BatchWindow().windowModality(), Qt::ApplicationModal);
  Parts(*form).BatchWindow().hide();

  QAction* looks = MenuItem(*form, "View", "Look manager");
  ASSERT_NE(looks, nullptr);
  EXPECT_TRUE(looks->shortcuts().contains(QKeySequence(Qt::Key_F3)));
  ASSERT_TRUE(looks->isEnabled());
  looks->trigger();
  RunPendingGuiCalls();
  EXPECT_TRUE(Parts(*form).LookManager().isVisible());
  Parts(*form).LookManager().hide();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

}  // namespace
