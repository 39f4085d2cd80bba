/*
 * Builds the controls and rows of the editor pages and does the chores they share: redraw flags,
 * undo steps, text input and saving one tab's unit of the preset. A control is made first, then
 * sized, then wrapped with its caption, and only then put in a row, because each step reads the
 * size settings left by the one before. The input procedure is the one piece of state shared
 * between pages.
 */
#include "app/pages/EditorPageSupport.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QInputDialog>

#include "app/document/VantorelDocument.h"
#include "controls/LabelBox.h"
#include "app/pages/WindowLayout.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "base/RandomGenerator.h"
#include "platform/PlatformMessages.h"

namespace {

// A control and its caption as one cell of a row.
class TCaptionCell : public QWidget {
public:
  // The cell starts under the control's own parent; adding the control to the layout then makes it
  // a child of the cell, so the cell is what goes into a row.
  TCaptionCell(QWidget* control, const std::string& text, int32_t captionSize, bool under)
      : QWidget(control->parentWidget()), FControl(control) {
    setObjectName(control->objectName() + "Cell");
    // Read before the layout reparents the control. A control not yet shown also reports isHidden,
    // so the explicit mark tells a deliberate hide from a fresh widget.
    const bool hidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
    QBoxLayout* box = under ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(under ? 0 : 4);
    auto* caption = new TLabelBox(this);
    caption->setObjectName(control->objectName() + "Caption");
    caption->SetName(control->objectName().toStdString() + "Caption");
    caption->Locked = true;
    caption->ResetOnDoubleClick = false;
    caption->SetTabStop(false);
    caption->Alignment = under ? taCenter : taLeftJustify;
    caption->SetCaption(text);
    const int32_t h = control->minimumHeight() > 0 ? control->minimumHeight() : control->height();
    if (under) {
      QFont small = caption->font();
      small.setPixelSize(10);
      caption->setFont(small);
      caption->setFixedSize(captionSize, 14);
      box->addWidget(control, 0, Qt::AlignHCenter);
      box->addWidget(caption);
      setFixedSize(captionSize, h + 14);
    } else {
      // Never narrower than its text: a caption cut short says nothing.
      const int32_t needed = caption->fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 4;
      captionSize = std::max(captionSize, needed);
      caption->setFixedSize(captionSize, h);
      box->addWidget(caption);
      box->addWidget(control, 1);
      setSizePolicy(control->sizePolicy());
      setFixedHeight(h);
      // A fixed control fixes the cell: caption 60, gap 4 and control 100 make 164. An expanding
      // one sets just a minimum, so the row can stretch it.
      if (control->sizePolicy().horizontalPolicy() != QSizePolicy::Expanding)
        setFixedWidth(captionSize + 4 + control->width());
      else
        setMinimumWidth(captionSize + 4 + control->minimumWidth());
    }
    setVisible(!hidden);
    control->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The ToParent events arrive even while the cell itself is hidden, which a plain Show would
    // not, so showing the control again brings its caption back.
    if (watched == FControl && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
      setVisible(event->type() == QEvent::ShowToParent);
    return QWidget::eventFilter(watched, event);
  }

private:
  QWidget* FControl;
};

}  // namespace

int32_t RandomBelow(const TUniformSource& uniform, int32_t n) {
  if (n <= 1) return 0;
  const double u = uniform ? uniform() : RandomFloat();
  const int64_t k = static_cast<int64_t>(std::floor(u * n));
  // The clamp catches a source that returns exactly 1: with n = 5, 0.99 gives 4, and 1.0 gives 5,
  // which is brought back to 4.
  return static_cast<int32_t>(std::clamp<int64_t>(k, 0, n - 1));
}

namespace editorpage {

void Invalidate(TVantorelDocument& doc, int32_t stage) { doc.InvalidateLutStages(stage); }

void RaiseDistributions(TVantorelDocument& doc) {
  if (!doc.DistributionCalculator) return;
  // Walks the flags as numbers from 0 up to dfCount, so a flag numbered outside that range would
  // not be raised.
  for (int f = 0; f < TVantorelDistributionCalculator::dfCount; ++f)
    doc.DistributionCalculator->Set(static_cast<TVantorelDistributionCalculator::TFlag>(f), true);
}

void UpdateImage(TVantorelDocument& doc) { doc.UpdateImage(true, false); }

void SliderChangeEnd(const TPageContext& context, TGlyphScrollBar* slider) {
  if (!slider) return;
  // No undo step is added while updates are locked; otherwise it reads, say, "Change Opacity to
  // 50".
  if (context.Doc.UpdateLockCount > 0) return;
  context.Doc.AddUndoStep(Tr("Change ") + Tr(slider->Caption) + Tr(" to ") + std::to_string(slider->UserValue()),
                          false);
}

int32_t RowStage(const TBindingTable& table, const QWidget* control, int32_t otherwise) {
  // Answered before the search, so that a null control cannot match a row whose bound widget is
  // null. Among several rows for one control the first wins.
  if (!control) return otherwise;
  for (const TBinding& row : table)
    if (BoundWidget(row.Control) == control) return row.Stage;
  return otherwise;
}

namespace {

TInputValueProc& InputValueProc() {
  static TInputValueProc proc;
  return proc;
}

}  // namespace

TInputValueProc SetInputValueProc(TInputValueProc proc) {
  // Hands back the procedure set before, so a caller can restore it with a second call.
  TInputValueProc previous = std::move(InputValueProc());
  InputValueProc() = std::move(proc);
  return previous;
}

bool InputValue(const std::string& caption, std::string& value, QWidget* parent) {
  // A set procedure replaces the dialog altogether, and the parent goes unused; an empty one leads
  // to the dialog, where cancelling keeps value as it was.
  if (const TInputValueProc& proc = InputValueProc()) return proc(caption, caption, value);
  bool ok = false;
  const QString text = QInputDialog::getText(parent ? parent : QApplication::activeWindow(),
                                             QString::fromStdString(caption), QString::fromStdString(caption),
                                             QLineEdit::Normal, QString::fromStdString(value), &ok);
  if (!ok) return false;
  value = text.toStdString();
  return true;
}

TGlyphSwitch* NamedSwitch(QWidget* parent, const char* name, TSwitchKind kind, const std::string& caption,
                          const std::string& hint, const std::string& tip) {
  auto* s = Named(new TGlyphSwitch(parent), name);
  s->SetKind(kind);
  s->SetCaption(caption);
  s->Hint = hint;
  s->setToolTip(QString::fromStdString(tip));
  return s;
}

TDisplacementGridBox* ShapedGridBox(QWidget* parent, const char* name, const TGridBoxShape& shape) {
  auto* b = Named(new TDisplacementGridBox(parent), name);
  b->SetMinX(shape.MinX);
  b->SetMaxX(shape.MaxX);
  b->SetMinY(shape.MinY);
  b->SetMaxY(shape.MaxY);
  b->ZoomX = shape.ZoomX;
  b->ZoomY = shape.ZoomY;
  b->SetMargin(3);
  b->SetRulerShowCenter(true);
  b->SetRulerShowDiagonal(shape.RulerShowDiagonal);
  b->SetShowStartDotsPos(shape.ShowStartDotsPos);
  b->SetDotsCount(shape.Dots, shape.Dots);
  b->CreateGrid();
  return b;
}

TGlyphScrollBar* PageSlider(QWidget* parent, const char* name, const char* caption, int32_t min, int32_t max,
                            int32_t value, int32_t tag, int32_t y) {
  auto* s = Named(new TGlyphScrollBar(parent), name);
  s->Caption = caption;
  s->SetMin(min);
  s->SetMax(max);
  s->SetUserValueSilent(value);
  s->DefaultValue = value;
  s->Tag = tag;
  s->setGeometry(310, y, 240, 18);
  return s;
}

QWidget* Sized(QWidget* control, int32_t width, int32_t height) {
  if (!control) return control;
  control->setFixedHeight(height);
  // A width of 0 or less lets the control take the row's free width, from 40 up; the maximum is
  // lifted in case a width was fixed earlier. Null passes through, and AddRow skips it.
  if (width > 0) {
    control->setFixedWidth(width);
  } else {
    control->setMinimumWidth(40);
    control->setMaximumWidth(QWIDGETSIZE_MAX);
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  return control;
}

QWidget* WithCaption(QWidget* control, const std::string& caption, int32_t captionSize, bool under) {
  return new TCaptionCell(control, caption, captionSize, under);
}

QVBoxLayout* Column(QWidget* panel, int32_t margin, int32_t spacing) {
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(spacing);
  return column;
}

QHBoxLayout* AddRow(QBoxLayout* column, std::initializer_list<QWidget*> controls, int32_t spacing) {
  auto* row = new QHBoxLayout();
  row->setSpacing(spacing);
  row->setContentsMargins(0, 0, 0, 0);
  bool grows = false;
  for (QWidget* c : controls) {
    if (!c) continue;
    // The size policy is read here once, so Sized and WithCaption have to run before the row is
    // made.
    row->addWidget(c, c->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
    grows = grows || c->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
  }
  // With no growing control, the trailing stretch takes the spare width and keeps the controls
  // packed at the left.
  if (!grows) row->addStretch(1);
  column->addLayout(row);
  return row;
}

int32_t CommandButtonWidth(const TGlyphSwitch& button) {
  // The :: is needed: inside editorpage the plain name finds this function, which takes a switch
  // and not a text width.
  return ::CommandButtonWidth(
      QFontMetrics(button.font()).horizontalAdvance(QString::fromUtf8(button.Caption().c_str())));
}

bool PlaceOnShelves(const std::vector<TGlyphSwitch*>& buttons, const std::vector<QRect>& shelves) {
  std::vector<int32_t> widths;
  widths.reserve(buttons.size());
  for (const TGlyphSwitch* b : buttons) widths.push_back(CommandButtonWidth(*b));
  const std::vector<QRect> placed = FlowOnShelves(shelves, widths);
  bool all = true;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // An empty rectangle means the button got no place. It is hidden and keeps its old geometry,
    // while the loop goes on to the later ones; placed must hold one rectangle per button.
    const bool fits = !placed[i].isEmpty();
    if (fits) buttons[i]->setGeometry(placed[i]);
    buttons[i]->setVisible(fits);
    all = all && fits;
  }
  return all;
}

}  // namespace editorpage

TLUTProcessingUnit* PagePresetUnit(TVantorelPreset& p, TPagePresetKind kind) {
  switch (kind) {
    case TPagePresetKind::ABGrid:
      return p.ABGrid;
    case TPagePresetKind::CLGrid:
      return p.CLGrid;
    case TPagePresetKind::Curves2D:
      return p.Curves2D;
    case TPagePresetKind::Mask:
      return p.Mask;
    case TPagePresetKind::Volume:
    // Any other value falls to Volume too, so a new kind needs its own case.
    default:
      return p.Volume;
  }
}

bool SavePagePreset(TVantorelDocument& doc, TPagePresetKind kind, const std::filesystem::path& fileName) {
  TLUTProcessingUnit* unit = doc.Preset ? PagePresetUnit(*doc.Preset, kind) : nullptr;
  // Without a preset, unit is null and the && stops before Preset is used; that case and a failed
  // write give the same message.
  if (unit && doc.Preset->SaveToXMLFile(fileName, unit)) return true;
  PlainMessageBox(Tr("Failed to save Tab preset to ") + fileName.string());
  return false;
}

bool SavePagePresetToFile(TVantorelDocument& doc, QWidget* parent, TPagePresetKind kind) {
  std::string file, filterText;
  NewSaveFileDialog(parent, PagePresetFilter, "", file, filterText, 1, "");
  // A cancelled dialog returns false with no message, while a failed save has already shown its
  // own, so callers need not report either.
  if (file.empty()) return false;
  return SavePagePreset(doc, kind, file);
}

bool SavePagePresetToFile(TPage& page, TVantorelDocument& doc, TPagePresetKind kind) {
  if (!SavePagePresetToFile(doc, &page, kind)) return false;
  emit page.NotificationRequested(PagePresetSavedNote());
  return true;
}

std::string PagePresetSavedNote() { return Tr("Tab preset is saved."); }
