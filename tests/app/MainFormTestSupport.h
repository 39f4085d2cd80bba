#pragma once
// A clean program state for every main-window test: settings in a private
// file at their defaults, no flags, recorded message boxes, the
// confirmation answered by the test, and a fake update service and clock.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/UpdateCheck.h"
#include "app/VantorelMainForm.h"
#include "MainFormAccess.h"
#include "app/commands/MainFormPages.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"
#include "base/DebugLog.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelTips.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformRegistry.h"
#include "support/QtApplicationForTests.h"
#include "support/TestKeyboard.h"
#include "support/TestSupport.h"

namespace vantorel::test {

class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication<QApplication>();
    // No key is held from an earlier test's clicks.
    ClearKeyStates();
    previousRegistry = SetRegistryFile(dir / "registry.json");
    VantorelPreferences().ResetToDefaults();
    ResetProgramFlags();
    ResetDebugLogState();
    ResetShowMessageState();
    SetCommandLineArguments(std::vector<std::string>{"vantorel"});
    // Dialogs open where the test's own image lies, or where they are told.
    SetFallbackDialogFolder("");
    SetConfirmProc([this](const std::string&, const std::string& text) {
      questions.push_back(text);
      return answer;
    });
    UpdateCheckServices().Now = [this] { return now; };
    UpdateCheckServices().Get = [this](const std::string& url, std::function<void(const std::string&)> reply) {
      requests.push_back(url);
      replies.push_back(std::move(reply));
    };
  }
  void TearDown() override {
    SetConfirmProc({});
    ResetUpdateCheckServices();
    ResetProgramFlags();
    ResetDebugLogState();
    SetRegistryFile(previousRegistry);
  }

  // Texts of the boxes shown so far that contain Part.
  std::vector<std::string> Shown(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& t : sink->Texts())
      if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
  }

  // A window's placement as a run that left it so stored it: Prefix is the
  // window's ("Analyzer", "LookManager").
  void StoreWindowPlacement(const std::string& prefix, bool visible, int left, int top, int width, int height) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteBool(prefix + "WindowVisible", visible);
    reg.WriteInteger(prefix + "WindowLeft", left);
    reg.WriteInteger(prefix + "WindowTop", top);
    reg.WriteInteger(prefix + "WindowWidth", width);
    reg.WriteInteger(prefix + "WindowHeight", height);
    ASSERT_TRUE(reg.CloseKey());
  }

  void SetServiceAddress(const std::string& address) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("UpdateServiceAddress", address);
    ASSERT_TRUE(reg.CloseKey());
  }

  TempDir dir;
  std::filesystem::path previousRegistry;
  mutable ScopedRecordingSink sink;
  bool answer = true;
  std::vector<std::string> questions;
  double now = 46000.0;
  std::vector<std::string> requests;
  std::vector<std::function<void(const std::string&)>> replies;
};

// Answers every file dialog with Name (cancelled when empty).
class ScopedDialogAnswer {
public:
  explicit ScopedDialogAnswer(std::string name)
      : FPrevious(SetFileDialogRoutine([name](const TFileDialogRequest&) {
          TFileDialogAnswer a;
          a.Accepted = !name.empty();
          if (!name.empty()) a.Names = {name};
          return a;
        })) {}
  ~ScopedDialogAnswer() { SetFileDialogRoutine(FPrevious); }
  ScopedDialogAnswer(const ScopedDialogAnswer&) = delete;
  ScopedDialogAnswer& operator=(const ScopedDialogAnswer&) = delete;

private:
  TFileDialogRoutine FPrevious;
};

// The text of the last note the window showed; empty before the first.
inline std::string LastNote(const TVantorelMainForm& form) {
  const TQuickStartTipWindow* tip =
      Parts(form).Navigation() ? Parts(form).Navigation()->Notifier().TipWindow() : nullptr;
  return tip ? tip->TipText() : std::string();
}

// Every calculation and render pass asked for so far has ended and handed
// its GUI calls over. A pause alone is not enough: a request whose run has
// not started yet finds the thread idle, and its run would start after the
// test looked; and idleness and the pending request are asked in one step,
// since a run that starts between two questions would pass both. A thread
// someone holds paused counts as settled (it starts nothing until that
// pause ends).
inline void SettleThreads(TVantorelMainForm& form) {
  const auto settled = [](TRequestThread* t) { return !t || t->Paused() || t->Settled(); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    RunPendingGuiCalls();
    for (TRequestThread* t : {static_cast<TRequestThread*>(form.Doc.LutCalculator.get()),
                              static_cast<TRequestThread*>(form.Doc.LutRenderer.get())}) {
      if (!t) continue;
      t->Pause();
      t->Unpause();
    }
    RunPendingGuiCalls();
    if ((settled(form.Doc.LutCalculator.get()) && settled(form.Doc.LutRenderer.get())) ||
        std::chrono::steady_clock::now() > deadline)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The window as the program starts it: created, shown (offscreen) and
// ready, its first calculation and render pass over, so that a test may edit
// the preset as the GUI thread does between runs.
inline std::unique_ptr<TVantorelMainForm> StartedForm() {
  auto form = std::make_unique<TVantorelMainForm>();
  form->show();
  SettleThreads(*form);
  return form;
}

// A menu item's caption without its accelerator marks.
// Puts a W x H 8-bit processing image, Pixel(x, y) giving 0xAARRGGBB, and
// a result image of its size in while no render pass reads the images.
template <typename Pixel>
void PutProcessingImage(TVantorelMainForm& form, int32_t w, int32_t h, Pixel&& pixel) {
  const bool blocked = form.Doc.RendererBlock();
  TImageVBPP& p = form.Doc.ProcessingImage();
  // Whatever depth the view's last picture had, this one is 8-bit.
  TImageVBPP::Dispose(&p);
  p.Realloc(w, h, false);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.Image32.Data[int64_t(y) * w + x] = pixel(x, y);
  TImage32::Realloc(form.Doc.ResultImage(), w, h);
  if (blocked) form.Doc.RendererCreate();
}

inline std::string PlainCaption(const QString& text) {
  QString t = text;
  t.remove('&');
  return t.toStdString();
}

// The item of the menu bar's menu Menu whose caption starts with Caption.
inline QAction* MenuItem(TVantorelMainForm& form, const std::string& menu, const std::string& caption) {
  for (QAction* top : form.menuBar()->actions()) {
    if (PlainCaption(top->text()) != menu || !top->menu()) continue;
    for (QAction* item : top->menu()->actions())
      if (PlainCaption(item->text()).rfind(caption, 0) == 0) return item;
  }
  return nullptr;
}

// The item of any menu of the menu bar that answers Keys.
inline QAction* ItemWithKey(TVantorelMainForm& form, const QKeySequence& keys) {
  for (QAction* top : form.menuBar()->actions()) {
    if (!top->menu()) continue;
    for (QAction* item : top->menu()->actions())
      if (item->shortcuts().contains(keys)) return item;
  }
  return nullptr;
}

// A key as a shortcut names it ("Ctrl+Shift+9") as a US keyboard sends it:
// with Shift held, a digit or mark key arrives as the symbol printed above
// it ("(" with Ctrl and Shift held), a letter as its capital.
inline QKeyCombination AsAKeyboardSendsIt(QKeyCombination key) {
  if (!key.keyboardModifiers().testFlag(Qt::ShiftModifier)) return key;
  static const std::pair<char, char> shifted[] = {
      {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'},  {'6', '^'},  {'7', '&'},
      {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'},  {'[', '{'},  {']', '}'},
      {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'}};
  for (const auto& [plain, typed] : shifted)
    if (key.key() == Qt::Key(plain)) return QKeyCombination(key.keyboardModifiers(), Qt::Key(typed));
  return key;
}

// Presses Key on Form's window as the user's keyboard sends it: the window
// system hands it to the window, which gives it to the control in focus.
inline void PressOnWindow(TVantorelMainForm& form, QKeyCombination key) {
  form.activateWindow();
  const QKeyCombination sent = AsAKeyboardSendsIt(key);
  QTest::keyClick(form.windowHandle(), sent.key(), sent.keyboardModifiers());
}

// Presses a key on Form's window, then lets it go, as the window system
// hands it over (Typed: made by a TTestKeyboard): the window gives it to the
// control in focus.
inline void PressOnWindow(TVantorelMainForm& form, const TTypedKey& typed) {
  // A window an earlier key opened may still be about to take the keyboard
  // (a window it owns counts as active for Qt's own wait): the window takes
  // it back before the key.
  QCoreApplication::processEvents();
  for (int i = 0; i < 500 && QApplication::activeWindow() != &form; ++i) {
    form.activateWindow();
    QTest::qWait(10);
  }
  EXPECT_EQ(QApplication::activeWindow(), &form) << "the window does not take the keyboard";
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    const std::unique_ptr<QKeyEvent> event = KeyEventOf(typed, type);
    QApplication::sendEvent(form.windowHandle(), event.get());
  }
}

// Chooses Item as a user does: a click on its menu's title in the menu bar,
// then on the item in the menu that opens. False when no menu of the bar
// holds the item.
inline bool ClickMenuItem(TVantorelMainForm& form, QAction* item) {
  QMenuBar* bar = form.menuBar();
  for (QAction* top : bar->actions()) {
    QMenu* menu = top->menu();
    if (!menu || !item || !menu->actions().contains(item)) continue;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
    if (!menu->isVisible()) return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    return true;
  }
  return false;
}

// A file dialog that answers with the names in Answers, one a dialog (and
// cancels once they are used up), keeping the filter the program chose.
inline TFileDialogRoutine AnswerFileDialogsWith(std::vector<std::string>& answers) {
  return [&answers](const TFileDialogRequest& r) {
    TFileDialogAnswer a;
    a.Accepted = !answers.empty();
    if (a.Accepted) {
      a.Names = {answers.front()};
      answers.erase(answers.begin());
    }
    a.FilterIndex = r.FilterIndex > 0 ? r.FilterIndex : 1;
    return a;
  };
}

// A left-button drag as a hand makes it: press, four moves on the way with
// the button held, release. QTest's own mouseMove carries no button.
inline void DragWithLeftButton(QWidget* target, QPoint from, QPoint to) {
  QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
  for (int k = 1; k <= 4; ++k) {
    const QPointF at(from + (to - from) * k / 4);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, to);
}

inline void CloseAndWait(TVantorelMainForm& form) {
  form.close();
  RunPendingGuiCalls();
}

// A test's window, if it has one, closed without asking whether to keep
// what the test edited, and let go.
inline void CloseEdited(std::unique_ptr<TVantorelMainForm>& form) {
  if (!form) return;
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
  form.reset();
}

}  // namespace vantorel::test
