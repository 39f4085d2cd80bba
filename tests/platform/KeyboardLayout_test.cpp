// The keyboard layout: a press leads to the names of the window's keys it
// stands for, on the layouts of the system's keyboard data pressed as their
// users press them (key numbers in, as the window system hands them over),
// on a layout's second group and, for a layout whose letters are not Latin,
// by what its other groups type on the key; on a window system's map that
// names its keys by number, and on presses a program made without a number.
// The layout in use is read once and again when it changes.

#include "platform/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <QKeySequence>

#include <string>
#include <vector>

#include "support/TestKeyboard.h"

using namespace vantorel::test;

namespace {

// The names as QKeySequence writes them, comma separated.
std::string Written(const std::vector<QKeyCombination>& names) {
  std::string out;
  for (const QKeyCombination& name : names)
    out += (out.empty() ? "" : ", ") + QKeySequence(name).toString(QKeySequence::PortableText).toStdString();
  return out;
}

TKeyPress PressOf(const TTypedKey& typed, bool groupSaid) {
  // Under Wayland the key's state does not name its group.
  return {typed.Key, typed.Modifiers, typed.Code, typed.Keysym,
          groupSaid ? int((typed.NativeModifiers >> 13) & 3) : -1};
}

struct TPressCase {
  const char* Layouts;  // the keyboard's groups
  uint32_t Group;       // the group typed in
  const char* Key;      // the key pressed, by the keysym it types alone
  unsigned Held;        // the modifier keys held with it
  const char* Names;    // what it stands for, the most specific first
};

const TPressCase PressCases[] = {
    // A US keyboard: with Shift a digit or mark key types its upper symbol.
    {"us", 0, "9", HeldCtrl | HeldShift, "Ctrl+Shift+9, Ctrl+(, Ctrl+Shift+("},
    {"us", 0, "0", HeldCtrl, "Ctrl+0"},
    {"us", 0, "equal", HeldCtrl | HeldShift, "Ctrl+Shift+=, Ctrl++, Ctrl+Shift++"},
    {"us", 0, "minus", HeldCtrl | HeldShift, "Ctrl+Shift+-, Ctrl+_, Ctrl+Shift+_"},
    {"us", 0, "1", HeldShift, "Shift+1, !, Shift+!"},
    {"us", 0, "z", HeldCtrl | HeldShift, "Ctrl+Shift+Z"},
    {"us", 0, "F5", HeldShift, "Shift+F5"},
    // German: "=" is Shift with the 0 key, "+" a key of its own, which
    // stands for "=" too; "/" is Shift with 7; AltGr types "\" on the ß key.
    {"de", 0, "0", HeldCtrl | HeldShift, "Ctrl+Shift+0, Ctrl+=, Ctrl+Shift+="},
    {"de", 0, "0", HeldShift, "Shift+0, =, Shift+="},
    {"de", 0, "plus", HeldCtrl, "Ctrl++, Ctrl+="},
    {"de", 0, "plus", HeldCtrl | HeldShift, "Ctrl+Shift++, Ctrl+Shift+=, Ctrl+*, Ctrl+Shift+*"},
    {"de", 0, "minus", HeldCtrl | HeldShift, "Ctrl+Shift+-, Ctrl+_, Ctrl+Shift+_"},
    {"de", 0, "ssharp", HeldCtrl | HeldShift, "Ctrl+Shift+\xc3\x9f, Ctrl+?, Ctrl+Shift+?"},
    {"de", 0, "ssharp", HeldAltGr, "\\"},
    {"de", 0, "ssharp", HeldCtrl | HeldAltGr, "Ctrl+\\"},
    {"de", 0, "7", HeldShift, "Shift+7, /, Shift+/"},
    {"de", 0, "z", HeldCtrl, "Ctrl+Z"},
    // French: the digits need Shift; the key carrying one stands for it
    // with Shift held or not, after what it types alone.
    {"fr", 0, "ampersand", HeldCtrl, "Ctrl+&, Ctrl+1"},
    {"fr", 0, "ampersand", HeldCtrl | HeldShift, "Ctrl+Shift+1, Ctrl+1, Ctrl+Shift+&"},
    {"fr", 0, "ampersand", HeldNone, "&, 1"},
    {"fr", 0, "ampersand", HeldShift, "Shift+1, 1, Shift+&"},
    {"fr", 0, "ccedilla", HeldCtrl | HeldShift, "Ctrl+Shift+9, Ctrl+9, Ctrl+Shift+\xc3\x87"},
    {"fr", 0, "agrave", HeldCtrl, "Ctrl+\xc3\x80, Ctrl+0"},
    {"fr", 0, "minus", HeldCtrl, "Ctrl+-, Ctrl+6"},
    {"fr", 0, "minus", HeldCtrl | HeldShift, "Ctrl+Shift+6, Ctrl+6, Ctrl+Shift+-"},
    {"fr", 0, "equal", HeldCtrl | HeldShift, "Ctrl+Shift+=, Ctrl++, Ctrl+Shift++"},
    {"fr", 0, "colon", HeldShift, "Shift+:, /, Shift+/"},
    {"fr", 0, "underscore", HeldAltGr, "\\"},
    {"fr", 0, "parenleft", HeldCtrl | HeldAltGr, "Ctrl+["},
    {"fr", 0, "KP_Subtract", HeldCtrl | HeldShift, "Ctrl+Shift+Num+-"},
    // A keyboard with a second layout: the group typed in decides.
    {"us,de", 0, "0", HeldCtrl | HeldShift, "Ctrl+Shift+0, Ctrl+), Ctrl+Shift+)"},
    {"us,de", 1, "0", HeldCtrl | HeldShift, "Ctrl+Shift+0, Ctrl+=, Ctrl+Shift+="},
    {"us,fr", 1, "ampersand", HeldCtrl, "Ctrl+&, Ctrl+1"},
    {"de,us", 1, "minus", HeldCtrl | HeldShift, "Ctrl+Shift+-, Ctrl+_, Ctrl+Shift+_"},
};

class KeyPressNames : public ::testing::TestWithParam<TPressCase> {};

TEST_P(KeyPressNames, AreTheKeysTheLayoutsUserReads) {
  const TPressCase& c = GetParam();
  const TTestKeyboard keyboard(c.Layouts);
  const TKeyboardLayout layout = KeyboardLayoutNamed(c.Layouts);
  ASSERT_TRUE(keyboard.Valid() && !layout.Empty()) << "no keyboard data for " << c.Layouts;
  const auto place = keyboard.KeyTyping(KeysymNamed(c.Key), c.Group);
  ASSERT_TRUE(place) << c.Key;
  const TTypedKey typed = keyboard.Press(place->Code, c.Held | place->Held, c.Group);
  // As an X server hands the press over (naming its group) and as a Wayland
  // compositor does (the symbol typed tells the group).
  for (const bool groupSaid : {true, false})
    EXPECT_EQ(Written(KeysOfPress(layout, PressOf(typed, groupSaid))), c.Names)
        << c.Layouts << " group " << c.Group << " " << c.Key << (groupSaid ? "" : " (group not said)");
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyPressNames, ::testing::ValuesIn(PressCases));

// A press in a layout whose letters are not Latin goes on by the same key in
// the keyboard's other groups, the first group first; a press in a Latin
// layout goes by its own symbol alone.
const TPressCase OtherGroupCases[] = {
    // The German "-" key types "." in the Russian layout, "," with Shift.
    {"de,ru", 1, "period", HeldCtrl, "Ctrl+-"},
    {"de,ru", 1, "comma", HeldCtrl | HeldShift, "Ctrl+Shift+-, Ctrl+_, Ctrl+Shift+_"},
    {"de,ru", 1, "Cyrillic_u", HeldNone, "E"},
    {"de,ru", 1, "Cyrillic_u", HeldShift, "Shift+E"},
    {"de,ru", 1, "Cyrillic_ya", HeldCtrl, "Ctrl+Y"},
    // The US "/" key types "." in the Russian layout, first or second.
    {"us,ru", 1, "period", HeldCtrl, "Ctrl+/"},
    {"ru,us", 0, "period", HeldCtrl, "Ctrl+/"},
    // A Hebrew layout types Latin capitals with Shift, yet alone it types
    // Hebrew letters and marks: its tool keys go by the US letters, first
    // group or second.
    {"il,us", 0, "apostrophe", HeldNone, "W"},
    {"il,us", 0, "hebrew_qoph", HeldNone, "E"},
    {"il,us", 0, "hebrew_resh", HeldNone, "R"},
    {"il,us", 0, "hebrew_aleph", HeldNone, "T"},
    {"il,us", 0, "hebrew_tet", HeldNone, "Y"},
    {"us,il", 1, "hebrew_qoph", HeldNone, "E"},
    // Georgian and Sinhala type some Latin capitals with Shift as well.
    {"ge,us", 0, "Georgian_en", HeldNone, "E"},
    {"us,lk", 1, "Sinh_e", HeldNone, "E"},
    // A key that types the same in both has nothing more to say: the
    // Hebrew layout's Shift with the E key types "E" as the US one does.
    {"de,ru", 1, "1", HeldCtrl, ""},
    {"il,us", 0, "hebrew_qoph", HeldShift, ""},
    // Latin layouts: the German ß key is the US "-" key.
    {"us,de", 1, "ssharp", HeldCtrl | HeldShift, ""},
    {"de,ru", 0, "minus", HeldCtrl, ""},
    {"de,ru", 1, "KP_Subtract", HeldCtrl, ""},
};

class OtherGroupNames : public ::testing::TestWithParam<TPressCase> {};

TEST_P(OtherGroupNames, FollowTheTypedOnes) {
  const TPressCase& c = GetParam();
  const TTestKeyboard keyboard(c.Layouts);
  const TKeyboardLayout layout = KeyboardLayoutNamed(c.Layouts);
  ASSERT_TRUE(keyboard.Valid() && layout.Groups() == 2) << "no keyboard data for " << c.Layouts;
  const auto place = keyboard.KeyTyping(KeysymNamed(c.Key), c.Group);
  ASSERT_TRUE(place) << c.Key;
  const TTypedKey typed = keyboard.Press(place->Code, c.Held | place->Held, c.Group);
  for (const bool groupSaid : {true, false}) {
    std::string names;
    for (const TKeyPress& other : PressInOtherGroups(layout, PressOf(typed, groupSaid)))
      names += (names.empty() ? "" : "; ") + Written(KeysOfPress(layout, other));
    EXPECT_EQ(names, c.Names) << c.Layouts << " group " << c.Group << " " << c.Key
                              << (groupSaid ? "" : " (group not said)");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OtherGroupNames, ::testing::ValuesIn(OtherGroupCases));

struct TTyped {
  const char* Layout;
  int Typed;  // the Qt key of the symbol a key types with Shift
  int Key;    // the Qt key the press stands for first with Ctrl and Shift
};

// Presses a program made, without a key number: the key that types the
// symbol with Shift, as the keyboards are printed.
const TTyped Typed[] = {
    {"us", Qt::Key_ParenLeft, Qt::Key_9},
    {"us", Qt::Key_ParenRight, Qt::Key_0},
    {"us", Qt::Key_Underscore, Qt::Key_Minus},
    {"us", Qt::Key_Plus, Qt::Key_Equal},
    {"us", Qt::Key_Exclam, Qt::Key_1},
    {"us", Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {"us", Qt::Key_Question, Qt::Key_Slash},
    {"us", Qt::Key_Bar, Qt::Key_Backslash},
    {"de", Qt::Key_ParenRight, Qt::Key_9},
    {"de", Qt::Key_Equal, Qt::Key_0},
    {"de", Qt::Key_ParenLeft, Qt::Key_8},
    {"de", Qt::Key_Question, Qt::Key_ssharp},
    {"de", Qt::Key_Underscore, Qt::Key_Minus},
    {"fr", Qt::Key_9, Qt::Key_9},
    {"fr", Qt::Key_8, Qt::Key_8},
    {"fr", Qt::Key_1, Qt::Key_1},
    {"fr", Qt::Key_degree, Qt::Key_ParenRight},
};

class TypedWithShift : public ::testing::TestWithParam<TTyped> {};

TEST_P(TypedWithShift, LeadsBackToTheKey) {
  const TTyped& t = GetParam();
  const TKeyboardLayout layout = KeyboardLayoutNamed(t.Layout);
  ASSERT_FALSE(layout.Empty()) << "no keyboard data for " << t.Layout;
  const Qt::KeyboardModifiers ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
  EXPECT_EQ(KeysOfPress(layout, {t.Typed, ctrlShift}).front(), QKeyCombination(ctrlShift, Qt::Key(t.Key)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TypedWithShift, ::testing::ValuesIn(Typed));

TEST(KeyboardLayout, APressTheLayoutDoesNotNameComesAsItWasPressed) {
  const TKeyboardLayout us = KeyboardLayoutNamed("us");
  ASSERT_FALSE(us.Empty());
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  // A letter with Shift, a key without Shift, a function key, a key the
  // layout does not number, and any press on an empty layout.
  for (const TKeyPress& press : {TKeyPress{Qt::Key_R, ctrlShift}, TKeyPress{Qt::Key_ParenLeft, Qt::ControlModifier},
                                 TKeyPress{Qt::Key_F5, Qt::ShiftModifier}, TKeyPress{Qt::Key_9, ctrlShift, 250, '9'}}) {
    const std::vector<QKeyCombination> keys = KeysOfPress(us, press);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], QKeyCombination(press.Modifiers, Qt::Key(press.Key)));
  }
  EXPECT_EQ(KeysOfPress(TKeyboardLayout(), {Qt::Key_ParenLeft, ctrlShift}).size(), 1u);
}

// Where the window system numbers the key pressed, the number decides: the
// same symbol may stand on two keys.
TEST(KeyboardLayout, AKeyNumberedByTheWindowSystemIsThatKey) {
  const TKeyboardLayout map({{18, 0, {'9', '('}}, {90, 0, {'8', '('}}, {38, 0, {'a', 'A'}}});
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  EXPECT_EQ(KeysOfPress(map, {Qt::Key_ParenLeft, ctrlShift, 18, '('}).front().key(), Qt::Key_9);
  EXPECT_EQ(KeysOfPress(map, {Qt::Key_ParenLeft, ctrlShift, 90, '('}).front().key(), Qt::Key_8);
  EXPECT_EQ(KeysOfPress(map, {Qt::Key_ParenLeft, ctrlShift}).front().key(), Qt::Key_9);
  EXPECT_EQ(KeysOfPress(map, {Qt::Key_ParenLeft, ctrlShift, 77, '('}).front().key(), Qt::Key_ParenLeft);
  EXPECT_EQ(KeysOfPress(map, {Qt::Key_A, Qt::ShiftModifier, 38, 'A'}).front(),
            QKeyCombination(Qt::ShiftModifier, Qt::Key_A));
}

// Without a window system the layout is the keyboard data's default: it is
// read once, kept through every press that fits it, and read again when the
// layout is said to change or a press shows that it did.
TEST(KeyboardLayout, TheLayoutInUseIsReadOnceAndAgainWhenItChanges) {
  std::shared_ptr<const TKeyboardLayout> german;
  {
    const ScopedKeyboardLayout de("de");
    german = CurrentKeyboardLayout();
    ASSERT_FALSE(german->Empty());
    EXPECT_EQ(german->GroupNames(), std::vector<std::string>{"German"});
    const TTestKeyboard keyboard("de");
    ASSERT_TRUE(keyboard.Valid());
    // Capitals and shifted symbols typed one after another.
    for (const char* key : {"a", "0", "ssharp", "7", "plus"}) {
      const auto place = keyboard.KeyTyping(KeysymNamed(key));
      ASSERT_TRUE(place) << key;
      const TTypedKey typed = keyboard.Press(place->Code, HeldShift);
      KeysOfPress(PressOf(typed, true));
      EXPECT_EQ(CurrentKeyboardLayout(), german) << key;
    }
    // The user switches to French; the program hears of it.
    setenv("XKB_DEFAULT_LAYOUT", "fr", 1);
    KeyboardLayoutChanged();
    const std::shared_ptr<const TKeyboardLayout> french = CurrentKeyboardLayout();
    EXPECT_NE(french, german);
    EXPECT_EQ(french->GroupNames(), std::vector<std::string>{"French"});
    EXPECT_EQ(CurrentKeyboardLayout(), french);
    // Back to German without a word: the "=" that Shift types on the German
    // 0 key is not on that key of the kept French map, so the press reads
    // the layout again.
    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    const TTestKeyboard germanKeys("de");
    const auto zero = germanKeys.KeyTyping(KeysymNamed("0"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(Written(KeysOfPress(PressOf(germanKeys.Press(zero->Code, HeldCtrl | HeldShift), true))),
              "Ctrl+Shift+0, Ctrl+=, Ctrl+Shift+=");
    EXPECT_EQ(CurrentKeyboardLayout()->GroupNames(), std::vector<std::string>{"German"});
  }
}

}  // namespace
