#pragma once
// The arrow keys and the keypad's + and - change the value of the control
// that has the focus; they must reach its key handler and never move the
// focus or trigger a shortcut of the form.

#include <QEvent>
#include <QKeyEvent>

// True when Event is the shortcut check of such a key, which it accepts so
// that the key arrives as a key press.
inline bool ClaimNavigationKey(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Left ||
                     key->key() == Qt::Key_Right;
  const bool keypadSign =
      (key->modifiers() & Qt::KeypadModifier) && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus);
  if (!arrow && !keypadSign) return false;
  event->accept();
  return true;
}
