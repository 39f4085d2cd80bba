#pragma once
// The window's commands, each once: its name (the routine it runs), caption,
// keys, check state, enabled rule, action, its place in its menu and the
// command line's verb with its argument handler. The menu bar, the pop-up
// menus, the page buttons that run a command, the keys and the command
// line's action verbs all reach a command through this table, so that one
// command is one row wherever the user meets it. Rows that only the command
// line reaches (its switches and the verbs no item shows) have no item.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class TGlyphSwitch;

// What a command does with the argument the command line gives its verb.
enum class TArgumentKind {
  None,     // the verb takes no argument: it runs the command as its item would, or its handler where it has one
  Text,     // any text, given as it stands (empty when none)
  Integer,  // a whole decimal number, checked strictly before the handler runs
};

struct TCommand {
  TCommand() = default;
  TCommand(std::string name, std::string caption, std::vector<QKeySequence> keys = {}, bool checkable = false,
           bool checked = false, std::function<bool()> enabled = {}, std::function<void()> action = {},
           std::string verb = {})
      : Name(std::move(name)), Caption(std::move(caption)), Keys(std::move(keys)), Checkable(checkable),
        Checked(checked), Enabled(std::move(enabled)), Action(std::move(action)), Verb(std::move(verb)) {}

  std::string Name;  // the routine's name; unique in the table
  std::string Caption;
  std::vector<QKeySequence> Keys;  // the first is the one the menu shows
  bool Checkable = false;
  bool Checked = false;
  std::function<bool()> Enabled;  // no rule: enabled as the item was made
  std::function<void()> Action;
  std::string Verb;  // the command line's action verb (upper case); empty when none
  // The verb's argument and its handler (false when it failed; the handler
  // has said why). A verb without an argument has a handler where the
  // command line must learn whether the command did its work.
  TArgumentKind Argument = TArgumentKind::None;
  std::function<bool(const std::string&)> WithArgument;
  // The row whose item this one follows in the same menu; empty: the menu's
  // end as it stands when the row is added.
  std::string After;
  // The row whose item this one stands before in the same menu (when no
  // After is given).
  std::string Before;
  // A separator line stands right before the item.
  bool SeparatorBefore = false;
  // The key is the window's own, answered wherever the focus is in it;
  // otherwise the window's key filter hands it on (edit boxes, the numeric
  // pad and the pages' own menus first).
  bool WindowKey = false;
};

// A row the command line reaches with an argument: Name, the verb that
// runs it (empty: a switch's row, run by name) and its handler.
TCommand ArgumentRow(std::string name, std::string verb, TArgumentKind kind,
                     std::function<bool(const std::string&)> handler);

class TCommandTable : public QObject {
public:
  explicit TCommandTable(QMenuBar& bar, QObject* parent = nullptr);

  // The top-level menus in the order the menu bar shows them.
  static const std::vector<std::string>& MenuOrder();
  // The one top-level menu of that title, made at its place on first use.
  QMenu* Menu(const std::string& title);
  // The one submenu of Parent with that title.
  QMenu* SubMenu(QMenu* parent, const std::string& title);

  // Makes the command an item of Where (a menu of the bar or a pop-up; null:
  // an item of no menu), at the place its row gives. The row leaves the
  // table when its item ends. A part made a second time (a page made beside
  // the window's own) gets items of its own, but the command stays the
  // first part's.
  QAction* Add(QMenu* where, TCommand command);
  // The command's item stands in Where too, at its end.
  void AddTo(QMenu* where, const std::string& name);
  // Adds a row the command line alone reaches: no item, key or button.
  void AddCommandLineRow(TCommand command);
  // The command line's action verb that runs the command, with the handler
  // it hands its argument (or, for a verb without one, that tells whether
  // the command did its work).
  void SetArgument(const std::string& name, const std::string& verb, TArgumentKind kind,
                   std::function<bool(const std::string&)> handler);
  // A page button that runs the command.
  void Bind(TGlyphSwitch* button, const std::string& name);

  QAction* Item(const std::string& name) const;
  const TCommand* Find(const std::string& name) const;
  // The commands the user meets (each has an item).
  std::vector<std::string> Names() const;
  // The rows the command line alone reaches.
  std::vector<std::string> CommandLineRows() const;
  // The command of an action verb (compared upper-cased); null when none.
  const TCommand* FindVerb(const std::string& verb) const;
  // The buttons bound to the command.
  std::vector<TGlyphSwitch*> Buttons(const std::string& name) const;

  // Runs the command as its item would: false when it is unknown or
  // disabled now.
  bool Run(const std::string& name);
  // Runs the command with the command line's argument: its handler's
  // result; false when the command is unknown, disabled now or takes no
  // argument.
  bool Run(const std::string& name, const std::string& argument);
  // Applies every enabled rule to its item.
  void UpdateEnabled();

private:
  struct TEntry {
    TCommand Command;
    QAction* Item = nullptr;
    std::vector<TGlyphSwitch*> Buttons;
  };
  TEntry& Entry(const std::string& name);
  void Place(QMenu& where, QAction* item, const TCommand& command);

  QMenuBar& FBar;
  std::map<std::string, TEntry> FEntries;
  std::map<std::string, QMenu*> FMenus;
};

// "Caption" with the "&&" of a menu text made a single "&".
std::string MenuCaptionText(const std::string& caption);
