#pragma once
// Where the window shows a command's item.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

#include "app/VantorelMainForm.h"

namespace vantorel::test {

// The title of the item's top menu, or the name of its pop-up; empty when
// no menu holds it.
inline std::string PlaceOf(const TVantorelMainForm& form, QAction* item) {
  for (QObject* o : item->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(o);
    if (!menu) continue;
    // Up the submenus to the menu bar or the pop-up.
    for (QMenu* m = menu; m;) {
      for (QAction* top : form.menuBar()->actions())
        if (top->menu() == m) return m->title().toStdString();
      QMenu* parent = nullptr;
      for (QObject* p : m->menuAction()->associatedObjects())
        if (auto* pm = qobject_cast<QMenu*>(p)) parent = pm;
      if (!parent) return m->objectName().toStdString();
      m = parent;
    }
  }
  return {};
}

// A work image of W x H: red grows to the right, green downwards, blue is
// speckled (a median filter has work); the left half is opaque, the right
// half transparent.
inline void MakeWorkImage(TVantorelMainForm& form, int w, int h) {
  form.Doc.SourceImage.Realloc(w, h, true);
  TImage64& im = form.Doc.SourceImage.Image64;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TRGBAPixel64& p = im.Data[size_t(y) * size_t(w) + size_t(x)];
      p.R = uint16_t(x * 65535 / (w - 1));
      p.G = uint16_t(y * 65535 / (h - 1));
      p.B = uint16_t((x * y) % 5 * 12000);
      p.A = uint16_t(x < w / 2 ? 65535 : 0);
    }
}

}  // namespace vantorel::test
