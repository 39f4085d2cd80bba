#include "controls/AnalyzerSwatches.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "base/ImageHolder.h"
#include "colour/ColorHSL.h"
#include "controls/AnalyzerHost.h"
#include "controls/ControlWidget.h"
#include "io/LibACO.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

// ---- The swatch ----------------------------------------------------------------

TAnalyzerSwatch::TAnalyzerSwatch(QWidget* parent) : QWidget(parent) {
  resize(SwatchWidth, SwatchHeight);
  // The body drags the swatch up and down the list.
  setCursor(Qt::SizeVerCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAnalyzerSwatch::SetStatus(const std::string& status) {
  FStatus = status;
  update();
}

void TAnalyzerSwatch::SetReadoutMode(int32_t mode) {
  ReadoutMode = mode;
  update();
}

QRect TAnalyzerSwatch::PlateRect(int plate) { return QRect(1 + 34 * plate, 1, 33, 33); }
QRect TAnalyzerSwatch::StatusRect() { return QRect(SwatchWidth - 30, 1, 14, 16); }
QRect TAnalyzerSwatch::ModeRect() { return QRect(SwatchWidth - 30, 18, 14, 16); }
QRect TAnalyzerSwatch::DeleteRect() { return QRect(SwatchWidth - 15, 1, 14, 14); }

void TAnalyzerSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
  p.setPen(QColor(0x48, 0x48, 0x48));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.fillRect(PlateRect(0), ColorToQColor(Color1));
  if (ShowSecondColorPlate) p.fillRect(PlateRect(1), ColorToQColor(Color2));
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  const auto hex = [](uint32_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return QString::fromLatin1(text);
  };
  p.drawText(QRect(72, 1, 140, 16), Qt::AlignVCenter, hex(Color1));
  if (ShowSecondNumbers) p.drawText(QRect(72, 18, 140, 16), Qt::AlignVCenter, hex(Color2));
  p.drawText(StatusRect(), Qt::AlignCenter, QString::fromStdString(FStatus));
  p.drawText(ModeRect(), Qt::AlignCenter, QString::number(ReadoutMode));
  p.drawLine(DeleteRect().topLeft(), DeleteRect().bottomRight());
  p.drawLine(DeleteRect().topRight(), DeleteRect().bottomLeft());
}

void TAnalyzerSwatch::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  PressKeys = event->modifiers();
  FOnPlate = false;
  if (DeleteRect().contains(at)) {
    if (OnDeleteColorWatch) OnDeleteColorWatch(*this);
    FLeaving = true;
    hide();
    if (OnLeave) OnLeave(*this);
    deleteLater();
    return;
  }
  if (StatusRect().contains(at)) {
    SetStatus(IsGlobal() ? "L" : "G");
    if (OnStatusChange) OnStatusChange(*this);
    return;
  }
  if (ModeRect().contains(at)) {
    SetReadoutMode((ReadoutMode + 1) % 15);
    if (OnModeSwitch) OnModeSwitch(*this);
    return;
  }
  if (PlateRect(0).contains(at) || (ShowSecondColorPlate && PlateRect(1).contains(at))) {
    FOnPlate = true;
    if (OnColorMouseDown) OnColorMouseDown(*this, event->button(), at);
    return;
  }
  if (OnBodyMouseDown) OnBodyMouseDown(*this, event->button(), at);
}

void TAnalyzerSwatch::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const TSwatchMouseEvent& handler = FOnPlate ? OnColorMouseMove : OnBodyMouseMove;
  if (handler) handler(*this, Qt::NoButton, at);
}

void TAnalyzerSwatch::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const TSwatchMouseEvent& handler = FOnPlate ? OnColorMouseUp : OnBodyMouseUp;
  FOnPlate = false;
  if (handler) handler(*this, event->button(), at);
}

namespace {

// A drag moves colours and statuses; a sort moves the read-out too.
void ExchangeSwatches(TAnalyzerSwatch& a, TAnalyzerSwatch& b, bool withReadout) {
  std::swap(a.Color1, b.Color1);
  std::swap(a.Color2, b.Color2);
  if (withReadout) std::swap(a.ReadoutMode, b.ReadoutMode);
  const std::string status = a.Status();
  a.SetStatus(b.Status());
  b.SetStatus(status);
}

}  // namespace

void SwapColorWatches(TAnalyzerSwatch& a, TAnalyzerSwatch& b) { ExchangeSwatches(a, b, true); }

// ---- The list ------------------------------------------------------------------

TAnalyzerSwatches::TAnalyzerSwatches(QWidget* box, TAnalyzerHost* host) : FBox(box), FHost(host) {}

TAnalyzerSwatch* TAnalyzerSwatches::AddColorSwatch(const std::string& status, uint32_t color) {
  auto* w = new TAnalyzerSwatch(FBox);
  // Presses on the plates drag a swatch colour onto the image: the main
  // window's business.
  w->OnColorMouseDown = [this](TAnalyzerSwatch& s, Qt::MouseButton button, QPoint at) {
    if (FHost) FHost->ColorSwatchColorMouseDown(s, button == Qt::RightButton ? 2 : 1, at.x(), at.y());
  };
  w->OnColorMouseMove = [this](TAnalyzerSwatch& s, Qt::MouseButton, QPoint at) {
    if (FHost) FHost->ColorSwatchColorMouseMove(s, at.x(), at.y());
  };
  w->OnColorMouseUp = [this](TAnalyzerSwatch& s, Qt::MouseButton button, QPoint at) {
    if (FHost) FHost->ColorSwatchColorMouseUp(s, button == Qt::RightButton ? 2 : 1, at.x(), at.y());
  };
  w->OnBodyMouseDown = [this](TAnalyzerSwatch& s, Qt::MouseButton, QPoint) { ColorSwatchMouseDown(s); };
  w->OnBodyMouseMove = [this](TAnalyzerSwatch& s, Qt::MouseButton, QPoint at) { ColorSwatchMouseMove(s, at.y()); };
  w->OnBodyMouseUp = [this](TAnalyzerSwatch&, Qt::MouseButton, QPoint) { ColorSwatchMouseUp(); };
  w->OnStatusChange = [this](TAnalyzerSwatch& s) {
    if (FHost) FHost->SwatchStatusChanged(s);
  };
  w->OnModeSwitch = [this](TAnalyzerSwatch& s) { SwatchModeSwitch(&s); };
  w->OnDeleteColorWatch = [this](TAnalyzerSwatch& s) { OnColorWatchDelete(&s); };
  w->OnLeave = [this](TAnalyzerSwatch&) {
    if (RequestUpdateUI) RequestUpdateUI();
  };
  w->ReadoutMode = FHost ? FHost->DefaultPickerMode() : 0;
  w->SetStatus(status);
  w->Color1 = color;
  w->show();
  return w;
}

std::vector<TAnalyzerSwatch*> TAnalyzerSwatches::Swatches() const {
  std::vector<TAnalyzerSwatch*> list;
  if (!FBox) return list;
  for (QObject* child : FBox->children())
    if (auto* s = qobject_cast<TAnalyzerSwatch*>(child); s && !s->Leaving()) list.push_back(s);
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

void TAnalyzerSwatches::ColorSwatchMouseMove(TAnalyzerSwatch& swatch, int32_t y) {
  if (DraggedSwatch < 0) return;
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const int32_t count = static_cast<int32_t>(list.size());
  const int32_t d = DraggedSwatch;
  if (d >= count) return;
  int32_t t = -1;
  for (QWidget* w = FBox->childAt(swatch.x() + 10, swatch.y() + y); w; w = w->parentWidget())
    if (auto* s = qobject_cast<TAnalyzerSwatch*>(w)) {
      t = IndexOfSwatch(s);
      break;
    }
  if (t < 0) t = y < 0 ? 0 : count - 1;
  t = std::max(t, 0);
  const auto status = [&](int32_t i) { return list[static_cast<size_t>(i)]->Status(); };
  // The target is the nearest swatch of the dragged one's status.
  while (d < t && status(t) != status(d)) --t;
  while (t < d && status(t) != status(d)) ++t;
  if (t != d) {
    const std::string moving = status(d);
    const auto carry = [&](int32_t e) {
      if (status(e) != moving) return;
      int32_t j = e + 1;
      while (j < count - 1 && status(j) != status(e)) ++j;
      ExchangeSwatches(*list[static_cast<size_t>(e)], *list[static_cast<size_t>(j)], false);
    };
    if (t < d)
      for (int32_t e = d - 1; e >= t; --e) carry(e);
    else
      for (int32_t e = d; e <= t - 1; ++e) carry(e);
  }
  DraggedSwatch = t;
}

void TAnalyzerSwatches::SwatchModeSwitch(TAnalyzerSwatch* swatch) {
  if (!swatch || !(KeyStateDown(VK_SHIFT) || (swatch->PressKeys & Qt::ShiftModifier))) return;
  for (TAnalyzerSwatch* s : Swatches()) {
    s->SetReadoutMode(swatch->ReadoutMode);
    s->ShowDeltas = swatch->ShowDeltas;
  }
}

void TAnalyzerSwatches::OnColorWatchDelete(TAnalyzerSwatch* swatch) {
  if (!swatch || !(KeyStateDown(VK_CONTROL) || (swatch->PressKeys & Qt::ControlModifier))) return;
  std::vector<TAnalyzerSwatch*> list = Swatches();
  const auto it = std::find(list.begin(), list.end(), swatch);
  if (it == list.end()) return;
  const std::vector<TAnalyzerSwatch*> after(it + 1, list.end());
  for (auto k = after.rbegin(); k != after.rend(); ++k) delete *k;
}

void TAnalyzerSwatches::SortByLuminance() {
  const std::vector<TAnalyzerSwatch*> list = Swatches();
  const int32_t count = static_cast<int32_t>(list.size());
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = count - 2; j >= i; --j) {
      TAnalyzerSwatch& a = *list[static_cast<size_t>(j)];
      TAnalyzerSwatch& b = *list[static_cast<size_t>(j) + 1];
      if (PerceivedBrightness(b.Color1) < PerceivedBrightness(a.Color1)) SwapColorWatches(a, b);
    }
  if (FHost) FHost->UpdateAnalyzerWindow();
}

void TAnalyzerSwatches::SwapLocalAndGlobal() {
  for (TAnalyzerSwatch* s : Swatches()) s->SetStatus(s->IsGlobal() ? "L" : "G");
  if (ArrangePanels) ArrangePanels();
  if (FHost) {
    FHost->UpdateGradientAnalyzer();
    FHost->UpdateAnalyzerWindow();
  }
}

bool TAnalyzerSwatches::SwatchesToColorList(TImage32& list, bool includeLocal, bool includeGlobal) const {
  std::vector<uint32_t> pixels;
  for (const TAnalyzerSwatch* s : Swatches()) {
    if (s->IsGlobal() ? !includeGlobal : !includeLocal) continue;
    const uint32_t c = s->Color1;
    const uint32_t alpha = s->IsGlobal() ? 0u : 255u;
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
  if (!LoadACOPalette(fileName, colors.I)) return;
  if (SwatchCount() > 0 && FHost) {
    const int answer = FHost->AskYesNoCancel(
        "Confirmation",
        "You have colors in your color swatches panel, and loading a new colors set. Do you want to clear your "
        "current colors list?");
    if (answer == 0) return;
    if (answer == 1) FHost->ClearColorWatches();
  }
  if (!FHost) return;
  for (int64_t i = 0; i < colors.I.Size; ++i) {
    const uint32_t p = colors.I.Data[i];
    const uint32_t color = ((p >> 16) & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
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
  SwatchesToColorList(colors.I, !referenceOnly, true);
  if (SaveACOPalette(name, colors.I))
    FHost->AddRecentSwatchFile(name);
  else
    PlainMessageBox("Failed to save color swatches to " + name);
}
