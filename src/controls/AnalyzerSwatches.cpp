/*
 * Keeps a list of colour swatches that lives only as child widgets of a box: the child order is
 * the list order, so an index holds only until a swatch is added or deleted. Mouse events on a
 * swatch come back through the callbacks set in AddColorSwatch and either go on to the host or
 * change the list. Dragging and sorting exchange contents between the widgets, while Arrange turns
 * list order and status into positions. Palettes pass through a one-row image whose alpha tells
 * local from global swatches.
 */
#include "controls/AnalyzerSwatches.h"

#include <QMouseEvent>

#include <algorithm>

#include "base/ImageHolder.h"
#include "colour/ColorHSL.h"
#include "controls/AnalyzerHost.h"
#include "controls/ControlWidget.h"
#include "io/LibACO.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

// ---- The swatch ----------------------------------------------------------------

TAnalyzerSwatch::TAnalyzerSwatch(QWidget* parent) : TQelColorWatch(parent) {
  resize(SwatchWidth, SwatchHeight);
  // The body drags the swatch up and down the list.
  setCursor(Qt::SizeVerCursor);
}

void TAnalyzerSwatch::mousePressEvent(QMouseEvent* event) {
  TQelColorWatch::mousePressEvent(event);
  if (OnBodyMouseDown) OnBodyMouseDown(*this, event->button(), event->position().toPoint());
}

// Qt keeps sending moves to the widget that took the press, so during a drag the y passed on can
// be negative or lie below the swatch.
void TAnalyzerSwatch::mouseMoveEvent(QMouseEvent* event) {
  TQelColorWatch::mouseMoveEvent(event);
  if (OnBodyMouseMove) OnBodyMouseMove(*this, Qt::NoButton, event->position().toPoint());
}

void TAnalyzerSwatch::mouseReleaseEvent(QMouseEvent* event) {
  TQelColorWatch::mouseReleaseEvent(event);
  if (OnBodyMouseUp) OnBodyMouseUp(*this, event->button(), event->position().toPoint());
}

namespace {

// A drag moves colours and statuses; a sort moves the read-out too.
void ExchangeSwatches(TAnalyzerSwatch& a, TAnalyzerSwatch& b, bool withReadout) {
  const uint32_t c1 = a.Color1(), c2 = a.Color2();
  a.SetColor1(b.Color1());
  a.SetColor2(b.Color2());
  b.SetColor1(c1);
  b.SetColor2(c2);
  if (withReadout) {
    const int32_t mode = a.ReadoutMode();
    a.SetReadoutMode(b.ReadoutMode());
    b.SetReadoutMode(mode);
  }
  const std::string status = a.Status();
  a.SetStatus(b.Status());
  b.SetStatus(status);
}

}  // namespace

// The read-out mode travels along here, so after a sort each colour still shows the read-out it
// had before.
void SwapColorWatches(TAnalyzerSwatch& a, TAnalyzerSwatch& b) { ExchangeSwatches(a, b, true); }

// ---- The list ------------------------------------------------------------------

TAnalyzerSwatches::TAnalyzerSwatches(QWidget* box, TAnalyzerHost* host) : FBox(box), FHost(host) {}

TAnalyzerSwatch* TAnalyzerSwatches::AddColorSwatch(const std::string& status, uint32_t color) {
  // The box owns the swatch. The handlers below capture this list by pointer, so it has to be
  // alive whenever a swatch handles an event.
  auto* w = new TAnalyzerSwatch(FBox);
  // Presses on the plates drag a swatch colour onto the image: the main
  // window's business.
  const auto colorDown = [this](TQelColorWatch* s, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (FHost)
      FHost->ColorSwatchColorMouseDown(static_cast<TAnalyzerSwatch&>(*s), button == Qt::RightButton ? 2 : 1, x, y);
  };
  const auto colorUp = [this](TQelColorWatch* s, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (FHost)
      FHost->ColorSwatchColorMouseUp(static_cast<TAnalyzerSwatch&>(*s), button == Qt::RightButton ? 2 : 1, x, y);
  };
  w->OnColorMouseDown = w->OnColor2MouseDown = colorDown;
  w->OnColorMouseUp = w->OnColor2MouseUp = colorUp;
  w->OnColorMouseMove = [this](TQelColorWatch* s, Qt::KeyboardModifiers, int x, int y) {
    if (FHost) FHost->ColorSwatchColorMouseMove(static_cast<TAnalyzerSwatch&>(*s), x, y);
  };
  w->OnBodyMouseDown = [this](TAnalyzerSwatch& s, Qt::MouseButton, QPoint) { ColorSwatchMouseDown(s); };
  w->OnBodyMouseMove = [this](TAnalyzerSwatch& s, Qt::MouseButton, QPoint at) { ColorSwatchMouseMove(s, at.y()); };
  w->OnBodyMouseUp = [this](TAnalyzerSwatch&, Qt::MouseButton, QPoint) { ColorSwatchMouseUp(); };
  w->OnStatusChange = [this](TQelColorWatch* s) {
    if (FHost) FHost->SwatchStatusChanged(static_cast<TAnalyzerSwatch&>(*s));
  };
  w->OnModeSwitch = [this](TQelColorWatch* s) { SwatchModeSwitch(static_cast<TAnalyzerSwatch*>(s)); };
  w->OnDeleteColorWatch = [this](TQelColorWatch* s) {
    // Has to run while the swatch is still a child of the box, because it looks the swatch up
    // there to find the ones after it.
    OnColorWatchDelete(static_cast<TAnalyzerSwatch*>(s));
    // The watch leaves the box right after this; it is freed once its own
    // event is over, and the window refreshes from its event loop.
    s->deleteLater();
    if (RequestUpdateUI) RequestUpdateUI();
  };
  w->SetReadoutMode(FHost ? FHost->DefaultPickerMode() : 0);
  w->SetStatus(status);
  w->SetColor1(color);
  // Qt does not show a child by itself when it is added to a parent that is already visible.
  w->show();
  return w;
}

// Builds a fresh vector on each call, so callers may delete swatches while walking it. Children of
// other types are skipped. Raising or lowering a swatch would change Qt's child order and with it
// the list.
std::vector<TAnalyzerSwatch*> TAnalyzerSwatches::Swatches() const {
  std::vector<TAnalyzerSwatch*> list;
  if (!FBox) return list;
  for (QObject* child : FBox->children())
    if (auto* s = qobject_cast<TAnalyzerSwatch*>(child)) list.push_back(s);
  return list;
}

int32_t TAnalyzerSwatches::SwatchCount() const { return static_cast<int32_t>(Swatches().size()); }

TAnalyzerSwatch* TAnalyzerSwatches::GetSwatch(int32_t index) const {
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

int32_t TAnalyzerSwatches::IndexOfSwatch(const QWidget* control) const {
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const auto it = std::find(list.begin(), list.end(), control);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TAnalyzerSwatches::Clear() {
  for (TAnalyzerSwatch* s : Swatches()) delete s;
}

// Places the swatches and returns the height of the whole list, without the scroll offset. A box
// wider than two swatches gets local ones on the left and global ones on the right, each column
// counting its own rows. For statuses L, G, L that gives two rows on the left and one on the
// right, so the height is 2 * RowStep; in a single column it is 3 * RowStep.
int32_t TAnalyzerSwatches::Arrange(int32_t width, int32_t scrollY) {
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const bool twoLists = width > 2 * TAnalyzerSwatch::SwatchWidth;
  int32_t local = 0, global = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    TAnalyzerSwatch* s = list[i];
    if (!twoLists)
      s->move(0, TAnalyzerSwatch::RowStep * static_cast<int32_t>(i) - scrollY);
    else if (s->IsGlobal())
      s->move(TAnalyzerSwatch::SwatchWidth, TAnalyzerSwatch::RowStep * global++ - scrollY);
    else
      s->move(0, TAnalyzerSwatch::RowStep * local++ - scrollY);
  }
  const int32_t rows = twoLists ? std::max(local, global) : static_cast<int32_t>(list.size());
  return TAnalyzerSwatch::RowStep * rows;
}

void TAnalyzerSwatches::ColorSwatchMouseDown(TAnalyzerSwatch& swatch) { DraggedSwatch = IndexOfSwatch(&swatch); }

void TAnalyzerSwatches::ColorSwatchMouseUp() { DraggedSwatch = -1; }

// Moves the dragged colour to the swatch under the pointer, shifting the ones between by one
// place. The widgets stay put, so the swatch argument remains the one first pressed and serves
// only to turn y into box coordinates, while DraggedSwatch follows the colour.
void TAnalyzerSwatches::ColorSwatchMouseMove(TAnalyzerSwatch& swatch, int32_t y) {
  if (DraggedSwatch < 0) return;
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const int32_t count = static_cast<int32_t>(list.size());
  const int32_t d = DraggedSwatch;
  if (d >= count) return;
  int32_t t = -1;
  // childAt returns the deepest child, which may be a part inside a swatch, so the walk goes up
  // through the parents until it meets a swatch.
  for (QWidget* w = FBox->childAt(swatch.x() + 10, swatch.y() + y); w; w = w->parentWidget())
    if (auto* s = qobject_cast<TAnalyzerSwatch*>(w)) {
      t = IndexOfSwatch(s);
      break;
    }
  // Off the swatches, a pointer above the pressed one means the first place and any other the
  // last.
  if (t < 0) t = y < 0 ? 0 : count - 1;
  t = std::max(t, 0);
  const auto status = [&](int32_t i) { return list[static_cast<size_t>(i)]->Status(); };
  // The target is the nearest swatch of the dragged one's status.
  while (d < t && status(t) != status(d)) --t;
  while (t < d && status(t) != status(d)) ++t;
  if (t != d) {
    const std::string moving = status(d);
    // Exchanges e with the next swatch of the same status and steps over the others, so a drag
    // never changes which places are local or global. Such a swatch exists after each e, since the
    // higher of d and t has the moving status.
    const auto carry = [&](int32_t e) {
      if (status(e) != moving) return;
      int32_t j = e + 1;
      while (j < count - 1 && status(j) != status(e)) ++j;
      ExchangeSwatches(*list[static_cast<size_t>(e)], *list[static_cast<size_t>(j)], false);
    };
    // The direction of each loop keeps the order of the rest. Dragging D from 3 to 0 in A B C D
    // gives A B D C, A D B C, D A B C; dragging A from 0 to 2 gives B A C D, then B C A D.
    if (t < d)
      for (int32_t e = d - 1; e >= t; --e) carry(e);
    else
      for (int32_t e = d; e <= t - 1; ++e) carry(e);
  }
  // The next move starts from where the colour now is.
  DraggedSwatch = t;
}

// With Shift held, a mode change on one swatch is copied to the whole list, its delta display
// included.
void TAnalyzerSwatches::SwatchModeSwitch(TAnalyzerSwatch* swatch) {
  if (!swatch || !KeyStateDown(VK_SHIFT)) return;
  for (TAnalyzerSwatch* s : Swatches()) {
    s->SetReadoutMode(swatch->ReadoutMode());
    s->SetShowDeltas(swatch->ShowDeltas());
  }
}

// With Ctrl held, deleting a swatch also deletes the ones after it in list order. The swatch
// itself is left to the caller, as its own event is still running.
void TAnalyzerSwatches::OnColorWatchDelete(TAnalyzerSwatch* swatch) {
  if (!swatch || !KeyStateDown(VK_CONTROL)) return;
  std::vector<TAnalyzerSwatch*> list = Swatches();
  const auto it = std::find(list.begin(), list.end(), swatch);
  if (it == list.end()) return;
  const std::vector<TAnalyzerSwatch*> after(it + 1, list.end());
  for (auto k = after.rbegin(); k != after.rend(); ++k) delete *k;
}

// Bubble sort, darkest first: each pass carries the darkest remaining colour up to place i.
// Brightnesses 30, 10, 20 become 10, 30, 20 and then 10, 20, 30. The strict comparison keeps equal
// colours in their order.
void TAnalyzerSwatches::SortByLuminance() {
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const int32_t count = static_cast<int32_t>(list.size());
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = count - 2; j >= i; --j) {
      TAnalyzerSwatch& a = *list[static_cast<size_t>(j)];
      TAnalyzerSwatch& b = *list[static_cast<size_t>(j) + 1];
      if (PerceivedBrightness(b.Color1()) < PerceivedBrightness(a.Color1())) SwapColorWatches(a, b);
    }
  if (FHost) FHost->UpdateAnalyzerWindow();
}

void TAnalyzerSwatches::SwapLocalAndGlobal() {
  for (TAnalyzerSwatch* s : Swatches()) s->SetStatus(s->IsGlobal() ? "L" : "G");
  // With two columns the status decides the column, so the swatches need placing again.
  if (ArrangePanels) ArrangePanels();
  if (FHost) {
    FHost->UpdateGradientAnalyzer();
    FHost->UpdateAnalyzerWindow();
  }
}

// Replaces the image with one pixel per chosen swatch. No matching swatch gives an emptied image
// and true; false means the allocation failed.
bool TAnalyzerSwatches::SwatchesToColorList(TImage32& list, bool includeLocal, bool includeGlobal) const {
  std::vector<uint32_t> pixels;
  for (const TAnalyzerSwatch* s : Swatches()) {
    if (s->IsGlobal() ? !includeGlobal : !includeLocal) continue;
    const uint32_t c = s->Color1();
    const uint32_t alpha = s->IsGlobal() ? 0u : 255u;
    // Swatch colours hold red in the low byte and pixels hold it in the third, so the two ends
    // trade places: a local 0x00FF8040 becomes 0xFF4080FF.
    pixels.push_back(alpha << 24 | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF));
  }
  TImage32::Dispose(list);
  if (pixels.empty()) return true;
  if (!TImage32::Alloc(list, static_cast<int32_t>(pixels.size()), 1)) return false;
  std::copy(pixels.begin(), pixels.end(), list.Data);
  return true;
}

void TAnalyzerSwatches::LoadColorSwatches(const std::string& fileName) {
  TImage32Holder colors;
  // Reading comes before the question, so a file that fails to load leaves the current swatches
  // alone.
  if (!LoadACOPalette(fileName, colors.I)) return;
  if (SwatchCount() > 0 && FHost) {
    const int answer = FHost->AskYesNoCancel(
        "Confirmation",
        "You have colors in your color swatches panel, and loading a new colors set. Do you want to clear your "
        "current colors list?");
    // Cancel drops the loaded colours, Yes clears the old swatches first, and No adds the new ones
    // to them.
    if (answer == 0) return;
    if (answer == 1) FHost->ClearColorWatches();
  }
  if (!FHost) return;
  for (int64_t i = 0; i < colors.I.Size; ++i) {
    const uint32_t p = colors.I.Data[i];
    const uint32_t color = ((p >> 16) & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
    // Alpha below 128 makes a global swatch, matching the 0 and 255 that SwatchesToColorList
    // writes.
    FHost->ShowAnalyzerSwatch(color, (p >> 24) < 128);
  }
  FHost->AddRecentSwatchFile(fileName);
  FHost->CalcAnalyzer(0);
  FHost->UpdateAnalyzerWindow();
}

void TAnalyzerSwatches::AddCustomColor() {
  uint32_t color = 0;
  if (FHost && FHost->ChooseColor(color)) FHost->ShowAnalyzerSwatch(color, false);
}

void TAnalyzerSwatches::LoadFromMenu() {
  if (!FHost) return;
  const std::string name = FHost->AskOpenFileName("*.aco|*.aco|*.*|*.*");
  if (!name.empty()) LoadColorSwatches(name);
}

void TAnalyzerSwatches::SaveFromMenu(bool referenceOnly) {
  if (!FHost) return;
  const std::string name = FHost->AskSaveFileName("Color palette (*.aco)|*.aco|*.*|*.*");
  if (name.empty()) return;
  TImage32Holder colors;
  // Global swatches are saved in either case; referenceOnly leaves out the local ones.
  SwatchesToColorList(colors.I, !referenceOnly, true);
  if (SaveACOPalette(name, colors.I))
    FHost->AddRecentSwatchFile(name);
  else
    PlainMessageBox("Failed to save color swatches to " + name);
}
