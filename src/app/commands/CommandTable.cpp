/*
 * Builds the menu bar's menus and items from command rows and runs commands by name, whichever
 * control asks. Add makes a QAction, places it in its menu and stores the row in FEntries; a
 * triggered item, a bound button and Run then look the row up again by its name. A null Item marks
 * a row of the command line, and that alone separates CommandLineRows from Names. A row named in
 * After or Before must be in the table first, because a place is worked out from items already
 * standing in the menu.
 */
#include "app/commands/CommandTable.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "base/GetText.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelTips.h"

namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

std::string Upper(std::string s) {
  // The cast is needed because toupper is undefined for negative values other than EOF, which
  // UTF-8 bytes become where char is signed.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string MenuCaptionText(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    out += caption[i];
    // Skips the second "&" of a pair, so "A && B" becomes "A & B" and "&&&&" becomes "&&". A
    // single "&" stays.
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
  }
  return out;
}

// The verb is kept as given here; AddCommandLineRow upper-cases it when the row enters the table.
TCommand ArgumentRow(std::string name, std::string verb, TArgumentKind kind,
                     std::function<bool(const std::string&)> handler) {
  TCommand c;
  c.Name = std::move(name);
  c.Verb = std::move(verb);
  c.Argument = kind;
  c.WithArgument = std::move(handler);
  return c;
}

TCommandTable::TCommandTable(QMenuBar& bar, QObject* parent) : QObject(parent), FBar(bar) {
  setObjectName("CommandTable");
}

const std::vector<std::string>& TCommandTable::MenuOrder() {
  static const std::vector<std::string> order = {"File", "Edit", "Image", "View", "Window", "Help"};
  return order;
}

// FMenus and the order use the untranslated title, so finding and placing a menu does not depend
// on the language.
QMenu* TCommandTable::Menu(const std::string& title) {
  if (auto it = FMenus.find(title); it != FMenus.end()) return it->second;
  const auto& order = MenuOrder();
  // A title missing from the order gets rank 6, the list's size, and so goes behind the known
  // menus.
  const auto rank = [&](const std::string& t) {
    return size_t(std::find(order.begin(), order.end(), t) - order.begin());
  };
  // The first menu already made that comes after this one in the order.
  QAction* before = nullptr;
  // With File (0) and View (3) on the bar, Edit (1) stops at View and is inserted before it.
  // Actions that are not in FMenus are passed over.
  for (QAction* top : FBar.actions()) {
    const auto found = std::find_if(FMenus.begin(), FMenus.end(),
                                    [&](const auto& m) { return m.second->menuAction() == top; });
    if (found != FMenus.end() && rank(found->first) > rank(title)) {
      before = top;
      break;
    }
  }
  auto* menu = new QMenu(Text(gettext(title)), &FBar);
  menu->setObjectName(Text("Menu" + title));
  if (before)
    FBar.insertMenu(before, menu);
  else
    FBar.addMenu(menu);
  // The menu bar's captions carry no hot-key markers, whichever text (a
  // translation too) they are given.
  StripMenuHotkeys(&FBar);
  // The signal also comes when the caption is set later, so markers in a new text are stripped as
  // well.
  connect(menu->menuAction(), &QAction::changed, this, [this] { StripMenuHotkeys(&FBar); });
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateEnabled(); });
  FMenus[title] = menu;
  return menu;
}

// Keeps no map: a submenu is recognised by its translated caption, so two titles with the same
// translation share one submenu of that parent.
QMenu* TCommandTable::SubMenu(QMenu* parent, const std::string& title) {
  const QString text = Text(gettext(title));
  for (QAction* a : parent->actions())
    if (a->menu() && a->text() == text) return a->menu();
  QMenu* menu = parent->addMenu(text);
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateEnabled(); });
  return menu;
}

// An unknown name is a programming error here and throws, whereas Find, Item and Run answer null
// or false.
TCommandTable::TEntry& TCommandTable::Entry(const std::string& name) {
  auto it = FEntries.find(name);
  if (it == FEntries.end()) throw std::logic_error("No command " + name);
  return it->second;
}

void TCommandTable::Place(QMenu& where, QAction* item, const TCommand& command) {
  // The item right after the row's predecessor, or the menu's end.
  QAction* before = command.After.empty() && !command.Before.empty() ? Entry(command.Before).Item : nullptr;
  // Qt appends when the given action is not in the menu, so without this check the item would land
  // silently at the end.
  if (before && !where.actions().contains(before))
    throw std::logic_error(command.Name + " stands before " + command.Before + " of another menu");
  if (!command.After.empty()) {
    QAction* after = Entry(command.After).Item;
    const QList<QAction*> items = where.actions();
    const qsizetype at = items.indexOf(after);
    if (at < 0) throw std::logic_error(command.Name + " follows " + command.After + " of another menu");
    // With items A, B, C and After naming B, before becomes C. If After names the last item,
    // before stays null and the item is appended.
    if (at + 1 < items.size()) before = items[at + 1];
  }
  // Separator and item are inserted before the same action, in this sequence, so the line ends up
  // directly above the item.
  if (command.SeparatorBefore) where.insertSeparator(before);
  where.insertAction(before, item);
}

QAction* TCommandTable::Add(QMenu* where, TCommand command) {
  if (command.Name.empty()) throw std::logic_error("A command without a name");
  // The menu, or the table when there is none, owns the item. Deleting a pop-up therefore deletes
  // its items, and their rows leave through the destroyed handler below.
  auto* item = new QAction(Text(gettext(MenuCaptionText(command.Caption))), where ? static_cast<QObject*>(where) : this);
  item->setObjectName(Text(command.Name));
  if (!command.Keys.empty()) {
    item->setShortcuts(QList<QKeySequence>(command.Keys.begin(), command.Keys.end()));
    // Qt's default context would answer the key throughout the window; this one needs the focus on
    // a widget that holds the action.
    if (!command.WindowKey) item->setShortcutContext(Qt::WidgetShortcut);
  }
  command.Verb = Upper(command.Verb);
  if (command.Checkable) {
    item->setCheckable(true);
    item->setChecked(command.Checked);
  }
  if (where) Place(*where, item, command);
  // Copied because command is moved into the table further down while the lambdas still need the
  // name.
  const std::string name = command.Name;
  if (FEntries.count(name)) {
    // A part made a second time (a page made beside the window's own) has
    // items of its own; the command stays the first part's.
    if (command.Action) connect(item, &QAction::triggered, this, [run = command.Action] { run(); });
    return item;
  }
  connect(item, &QAction::triggered, this, [this, name] {
    const TEntry& e = Entry(name);
    if (e.Command.Action) e.Command.Action();
  });
  // The command goes with its item (a page that ends takes its rows along).
  connect(item, &QObject::destroyed, this, [this, name, item] {
    // The pointer is only compared, never followed, since the item is already being destroyed.
    if (auto it = FEntries.find(name); it != FEntries.end() && it->second.Item == item) FEntries.erase(it);
  });
  TEntry& e = FEntries[name];
  e.Command = std::move(command);
  e.Item = item;
  if (e.Command.Enabled) item->setEnabled(e.Command.Enabled());
  return item;
}

// The same QAction appears in both menus, so its check and enabled state are shared. A command
// line row has no item and is ignored; an unknown name throws.
void TCommandTable::AddTo(QMenu* where, const std::string& name) {
  if (QAction* item = Entry(name).Item; item && where) where->addAction(item);
}

void TCommandTable::AddCommandLineRow(TCommand command) {
  if (command.Name.empty() || FEntries.count(command.Name)) throw std::logic_error("Command twice: " + command.Name);
  command.Verb = Upper(command.Verb);
  // std::move is only a cast; the row is emptied by the assignment itself, after its name has
  // served as the key.
  FEntries[command.Name].Command = std::move(command);
}

void TCommandTable::SetArgument(const std::string& name, const std::string& verb, TArgumentKind kind,
                                std::function<bool(const std::string&)> handler) {
  TCommand& c = Entry(name).Command;
  c.Verb = Upper(verb);
  c.Argument = kind;
  c.WithArgument = std::move(handler);
}

void TCommandTable::Bind(TGlyphSwitch* button, const std::string& name) {
  if (!button) return;
  TEntry& e = Entry(name);
  e.Buttons.push_back(button);
  // The click carries the name, not the entry, so once the row has left the table it merely gets
  // false from Run.
  button->OnClick = [this, name](TController*) { Run(name); };
}

QAction* TCommandTable::Item(const std::string& name) const {
  auto it = FEntries.find(name);
  return it == FEntries.end() ? nullptr : it->second.Item;
}

const TCommand* TCommandTable::Find(const std::string& name) const {
  auto it = FEntries.find(name);
  return it == FEntries.end() ? nullptr : &it->second.Command;
}

std::vector<std::string> TCommandTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, e] : FEntries)
    if (e.Item) names.push_back(name);
  return names;
}

std::vector<std::string> TCommandTable::CommandLineRows() const {
  std::vector<std::string> names;
  for (const auto& [name, e] : FEntries)
    if (!e.Item) names.push_back(name);
  return names;
}

const TCommand* TCommandTable::FindVerb(const std::string& verb) const {
  const std::string v = Upper(verb);
  // Stored verbs are already upper case, so only the argument is converted. If two rows share a
  // verb, the one whose name sorts first wins.
  for (const auto& [name, e] : FEntries)
    if (!e.Command.Verb.empty() && e.Command.Verb == v) return &e.Command;
  return nullptr;
}

std::vector<TGlyphSwitch*> TCommandTable::Buttons(const std::string& name) const {
  auto it = FEntries.find(name);
  return it == FEntries.end() ? std::vector<TGlyphSwitch*>{} : it->second.Buttons;
}

bool TCommandTable::Run(const std::string& name) {
  auto it = FEntries.find(name);
  if (it == FEntries.end()) return false;
  TEntry& e = it->second;
  if (e.Command.Enabled) {
    const bool on = e.Command.Enabled();
    if (e.Item) e.Item->setEnabled(on);
    if (!on) return false;
  }
  // An item can be off without a rule. Triggering it would do nothing, so it must be caught here
  // or the run would be reported as done.
  if (e.Item) {
    // The item's trigger toggles a check item before its action runs.
    if (!e.Item->isEnabled()) return false;
    // The connection made in Add runs the Action; calling it here too would run it twice.
    e.Item->trigger();
    return true;
  }
  if (e.Command.Action) e.Command.Action();
  return true;
}

// Goes past the item: the handler is called directly, so a check item is not toggled.
bool TCommandTable::Run(const std::string& name, const std::string& argument) {
  auto it = FEntries.find(name);
  if (it == FEntries.end() || !it->second.Command.WithArgument) return false;
  TEntry& e = it->second;
  if (e.Command.Enabled && !e.Command.Enabled()) return false;
  return e.Command.WithArgument(argument);
}

void TCommandTable::UpdateEnabled() {
  for (auto& [name, e] : FEntries)
    if (e.Command.Enabled && e.Item) e.Item->setEnabled(e.Command.Enabled());
}
