// The keyboard layout: a symbol typed with Shift leads back to the key that
// typed it, on the layouts of the system's keyboard data and on a window
// system's map that names its keys by number.

#include "platform/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TTyped {
  const char* Layout;
  int Typed;  // the Qt key of the symbol a key types with Shift
  int Key;    // the Qt key of what that key types alone
};

// What each layout's keys type, as the keyboards are printed.
const TTyped Typed[] = {
    {"us", Qt::Key_ParenLeft, Qt::Key_9},     {"us", Qt::Key_ParenRight, Qt::Key_0},
    {"us", Qt::Key_Underscore, Qt::Key_Minus}, {"us", Qt::Key_Plus, Qt::Key_Equal},
    {"us", Qt::Key_Exclam, Qt::Key_1},        {"us", Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {"us", Qt::Key_Question, Qt::Key_Slash},  {"us", Qt::Key_Bar, Qt::Key_Backslash},
    {"de", Qt::Key_ParenRight, Qt::Key_9},    {"de", Qt::Key_Equal, Qt::Key_0},
    {"de", Qt::Key_ParenLeft, Qt::Key_8},     {"de", Qt::Key_Question, Qt::Key_ssharp},
    {"de", Qt::Key_Underscore, Qt::Key_Minus}, {"fr", Qt::Key_9, Qt::Key_Ccedilla},
    {"fr", Qt::Key_8, Qt::Key_Underscore},    {"fr", Qt::Key_1, Qt::Key_Ampersand},
};

class TypedWithShift : public ::testing::TestWithParam<TTyped> {};

TEST_P(TypedWithShift, LeadsBackToTheKey) {
  const TTyped& t = GetParam();
  const TKeyboardLayout layout = KeyboardLayoutNamed(t.Layout);
  ASSERT_FALSE(layout.Empty()) << "no keyboard data for " << t.Layout;
  EXPECT_EQ(layout.PlainKey(t.Typed, 0), t.Key);
  EXPECT_EQ(PressedKey(layout, t.Typed, Qt::ShiftModifier | Qt::ControlModifier, 0), t.Key);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TypedWithShift, ::testing::ValuesIn(Typed));

TEST(KeyboardLayout, ThePressIsTheKeyWithEveryModifierThenTheSymbolAsTyped) {
  const TKeyboardLayout us = KeyboardLayoutNamed("us");
  ASSERT_FALSE(us.Empty());
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const std::vector<QKeyCombination> paren = KeysOfPress(us, Qt::Key_ParenLeft, ctrlShift, 0);
  ASSERT_EQ(paren.size(), 3u);
  EXPECT_EQ(paren[0], QKeyCombination(ctrlShift, Qt::Key_9));
  EXPECT_EQ(paren[1], QKeyCombination(ctrlShift, Qt::Key_ParenLeft));
  EXPECT_EQ(paren[2], QKeyCombination(Qt::ControlModifier, Qt::Key_ParenLeft));
  // A letter with Shift, a key without Shift and a key no layout knows come
  // as they were pressed.
  for (const QKeyCombination press : {QKeyCombination(ctrlShift, Qt::Key_R), QKeyCombination(Qt::ControlModifier,
                                                                                           Qt::Key_ParenLeft),
                                      QKeyCombination(Qt::ShiftModifier, Qt::Key_F5)}) {
    const std::vector<QKeyCombination> keys = KeysOfPress(us, press.key(), press.keyboardModifiers(), 0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], press);
  }
  EXPECT_EQ(KeysOfPress(TKeyboardLayout(), Qt::Key_ParenLeft, ctrlShift, 0).size(), 1u);
}

// Where the window system numbers the key pressed, the number decides: the
// same symbol may stand on two keys.
TEST(KeyboardLayout, AKeyNumberedByTheWindowSystemIsThatKey) {
  const TKeyboardLayout map({{18, U'9', U'('}, {90, U'8', U'('}, {38, U'a', U'A'}});
  EXPECT_EQ(map.PlainKey(Qt::Key_ParenLeft, 18), Qt::Key_9);
  EXPECT_EQ(map.PlainKey(Qt::Key_ParenLeft, 90), Qt::Key_8);
  EXPECT_EQ(map.PlainKey(Qt::Key_ParenLeft, 0), Qt::Key_9);
  EXPECT_EQ(map.PlainKey(Qt::Key_ParenLeft, 77), 0);
  EXPECT_EQ(PressedKey(map, Qt::Key_A, Qt::ShiftModifier, 38), Qt::Key_A);
}

}  // namespace
