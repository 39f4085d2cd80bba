// The window's key routing to the A/B page's grid boxes: the box a colour's
// lightness belongs to becomes the current one, and a key pressed on the
// image view moves the current box's dot nearest the picked colour.

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/TransformPage.h"
#include "base/Images.h"
#include "controls/DisplacementGridBox.h"

void TVantorelMainForm::SelectABGridBoxByLightness(bool notify, double lightness) {
  if (!Pages || !Pages->Transform || Pages->PageIndex() != piTransform) return;
  TDisplacementGridBox* box = Pages->Transform->GridBoxForLightness(lightness);
  if (!box) return;
  ActiveGridBox = box;
  if (notify) box->SetManualFocus(true);
}

bool TVantorelMainForm::ImageWithZoom1KeyDown(int key, Qt::KeyboardModifiers keys) {
  if (!Pages || Pages->PageIndex() != piTransform || !ActiveGridBox || key == Qt::Key_Shift) return false;
  T2DEnvelopeDots& l = *ActiveGridBox->Lattice();
  l.DeselectAll();
  int32_t col = -1, row = -1;
  l.NearestIndexAt(RoundHalfEven<int32_t>(EditorState.PickerA * 10), RoundHalfEven<int32_t>(EditorState.PickerB * 10),
                   col, row);
  l.EditCol = col;
  l.EditRow = row;
  // The box's keys move the selected dots: the current one is the selection.
  if (col >= 0 && row >= 0 && col < l.Cols && row < l.Rows) l.Dots[col][row].Selected = 1;
  QKeyEvent press(QEvent::KeyPress, key, keys);
  QCoreApplication::sendEvent(ActiveGridBox, &press);
  return true;
}
