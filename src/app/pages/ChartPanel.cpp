/*
 * Builds the colour chart's bar of controls and its dot overlay, folds the bar's rows to fit the
 * width on offer, and answers the small decisions behind them. The free functions come first and
 * need no panel: they turn sampled pixels into patch lines, map selector positions to meanings and
 * parse typed numbers. Questions go through a replaceable procedure, then the unattended answer,
 * then a real dialog. The panel's constructor makes the rows before the controls that fill them,
 * and keeps pointers to the layouts. Layout events later measure those layouts, change their
 * direction and tell the owner when the height needed has changed.
 */
#include "app/pages/ChartPanel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/MiscPortable.h"
#include "controls/DisplacementGridBox.h"
#include "controls/LabelBox.h"
#include "controls/QelColorWatch.h"
#include "matching/ChartTemplates.h"
#include "platform/RunAttendance.h"

namespace {

// Static inside the function, so it is built at first use and does not depend on the order in
// which files initialise their globals. Empty means that the real dialog is used.
TChartInputProc& InputProc() {
  static TChartInputProc proc;
  return proc;
}

TChartYesNoCancelProc& YesNoCancelProc() {
  static TChartYesNoCancelProc proc;
  return proc;
}

}  // namespace

// Pixel i of both images and patch i of the table belong together. The result is empty when an
// image has no data or there is no converter, and it can be shorter than the table, so an index
// into it is not a patch number.
std::vector<TChartPatchLine> ChartPatchLines(const TColorPairs& pairs, const TTessellonTable& table,
                                             const T3DLut* stage, TColorModelConverter forward) {
  std::vector<TChartPatchLine> lines;
  const TImage128& source = pairs.Source.I;
  const TImage128& target = pairs.Target.I;
  if (!source.Data || !target.Data || !forward) return lines;
  // A stage that is null, not computed or without planes is no error: the samples are then
  // converted just as they were measured.
  const bool mapped = stage && stage->Computed && stage->HasPlanes();
  // The smallest of the four sizes keeps i valid in both images and in the patch list. With 24
  // pixels in each image, a Count of 24 and 20 patches, only 20 are visited.
  const int64_t n = std::min({source.Size, target.Size, int64_t(table.Count), int64_t(table.Patches.size())});
  for (int64_t i = 0; i < n; ++i) {
    // Written as a negated comparison so that a NaN lightness is skipped too; a test for <= 0
    // would let it through.
    if (!(table.Patches[size_t(i)].LabL > 0)) continue;
    const TBGRAPixel128& ref = target.Data[i];
    // A copy, so the measured pixel in the pairs stays as it was, and it is also the value used
    // when no stage applies.
    TBGRAPixel128 sample = source.Data[i];
    if (mapped) stage->ProcessColorRecord(source.Data[i], sample);
    TChartPatchLine line;
    forward(line.RefL, line.RefA, line.RefB, ref.R, ref.G, ref.B);
    forward(line.SampleL, line.SampleA, line.SampleB, sample.R, sample.G, sample.B);
    lines.push_back(line);
  }
  return lines;
}

// Counts from the end of the list, so the four command items are found however many cards precede
// them. With a count of 10, index 9 is Swatches, 8 Save, 7 Load and 6 Custom. The index -1 that a
// combo box reports without a selection gives None.
TChartTypeItem ChartTypeItemAt(int32_t index, int32_t count) {
  TChartTypeItem item;
  if (index < 0 || index >= count) return item;
  const int32_t fromEnd = count - 1 - index;
  switch (fromEnd) {
    case 0:
      item.Kind = TChartTypeKind::Swatches;
      return item;
    case 1:
      item.Kind = TChartTypeKind::Save;
      return item;
    case 2:
      item.Kind = TChartTypeKind::Load;
      return item;
    case 3:
      item.Kind = TChartTypeKind::Custom;
      return item;
    default:
      break;
  }
  // Reached only by items before the last four. One that lies past the built-in cards matches
  // neither rule and stays None with Template -1.
  if (index < kChartTemplateCount) {
    item.Kind = TChartTypeKind::Template;
    item.Template = index;
  }
  return item;
}

std::vector<std::string> ChartTypeItems() {
  std::vector<std::string> items;
  for (const TChartTemplate& t : ChartTemplates()) items.emplace_back(t.Name);
  // The order is tied to the switch in ChartTypeItemAt: the last text here is its case 0 and
  // "Custom" its case 3. Adding or moving an item means changing both.
  for (const char* s : {"Custom", "Load...", "Save...", "Color swatches"}) items.emplace_back(s);
  return items;
}

// Blanks around the number are accepted, other text is not: " 12 " gives 12, while "12x", "1.5",
// "0", "51" and an empty answer give nothing, the same result as a cancelled question.
std::optional<int32_t> CustomLatticeSide(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  std::string text = *answer;
  TrimLeftBlanks(text);
  TrimRightBlanks(text);
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  long value = 0;
  // stol throws both when there is no number at all and when it does not fit a long; either way
  // the answer counts as none.
  try {
    value = std::stol(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  // stol stops at the first character it cannot use: for "12x" it reads 2 of 3 characters, and the
  // difference rejects the text. The range check also ensures that the narrowing below loses
  // nothing.
  if (used != text.size() || value < 1 || value > 50) return std::nullopt;
  return static_cast<int32_t>(value);
}

TDeltaEFormula NextDeltaEFormula(TDeltaEFormula formula) {
  switch (formula) {
    case TDeltaEFormula::CIE76:
      return TDeltaEFormula::CIE94;
    case TDeltaEFormula::CIE94:
      return TDeltaEFormula::CIEDE2000;
    // CIEDE2000 lands here and closes the cycle; so would a value outside the enumeration.
    default:
      return TDeltaEFormula::CIE76;
  }
}

std::string ExposureShiftMenuCaption(double shift) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", shift);
  return std::string("Reference exposure shift: ") + text + " ...";
}

// ---- progress ----

TChartProgressThrottle::TChartProgressThrottle(TClock clock) : FClock(std::move(clock)) {
  // Due calls the clock without checking it, and calling an empty std::function throws, so an
  // empty one is replaced here. The steady clock does not jump when the system time is set.
  if (!FClock) FClock = [] { return std::chrono::steady_clock::now(); };
}

// FLast moves only on a true answer, so refused calls do not prolong the wait. Calls at 0, 30, 60,
// 100 and 110 ms answer true, false, true, false, true; a gap of exactly 50 ms is enough.
bool TChartProgressThrottle::Due() {
  const auto now = FClock();
  if (FLast && now - *FLast < std::chrono::milliseconds(50)) return false;
  FLast = now;
  return true;
}

// ---- questions ----

TChartInputProc SetChartInputProc(TChartInputProc proc) {
  // The previous procedure is handed back so that a caller can restore it afterwards. Setting an
  // empty one brings the dialog back.
  TChartInputProc previous = std::move(InputProc());
  InputProc() = std::move(proc);
  return previous;
}

std::optional<std::string> ChartInputQuery(const std::string& caption, const std::string& prompt,
                                           const std::string& value) {
  // Asked first, so an installed procedure decides even in an unattended run.
  if (InputProc()) return InputProc()(caption, prompt, value);
  // What the answer would set is a change nobody asked for: cancelled.
  if (UnattendedAnswer(caption, prompt, TYesDoes::Change, "OK", "Cancel")) return std::nullopt;
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                             QString::fromStdString(prompt), QLineEdit::Normal,
                                             QString::fromStdString(value), &ok);
  // The flag is what tells a cancelled box from an empty text confirmed with OK; the latter is
  // returned as an empty string.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

TChartYesNoCancelProc SetChartYesNoCancelProc(TChartYesNoCancelProc proc) {
  TChartYesNoCancelProc previous = std::move(YesNoCancelProc());
  YesNoCancelProc() = std::move(proc);
  return previous;
}

int ChartYesNoCancel(const std::string& caption, const std::string& text) {
  if (YesNoCancelProc()) return YesNoCancelProc()(caption, text);
  // An unattended answer is only ever 1 or 0, so a -1 comes from the installed procedure or from
  // the box itself.
  if (const auto yes = UnattendedAnswer(caption, text, TYesDoes::Change)) return *yes ? 1 : 0;
  const auto answer = QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(caption),
                                            QString::fromStdString(text),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Whatever is neither Yes nor No counts as Cancel, including closing the box with Escape.
  return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
}

// ---- the panel ----

namespace {

QPushButton* RowButton(QWidget* panel, QHBoxLayout* row, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(QString::fromUtf8(caption), panel);
  b->setObjectName(name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  // As wide as its caption: the bar's commands fit a small window.
  b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // This minimum is also the width RowWidth counts for the button when it decides about folding. A
  // caption 20 pixels wide gives a minimum of 38 and a maximum of 64; one of 90 gives 108 for
  // both, since the maximum may not fall below the minimum.
  b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
  b->setMaximumWidth(std::max(b->minimumWidth(), 64));
  row->addWidget(b);
  return b;
}

// A combo box as wide as its current item needs.
void FitToCurrentItem(QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  const QSize text(box.fontMetrics().horizontalAdvance(box.currentText()), box.fontMetrics().height());
  // The style adds the frame and the arrow to the bare text size. The result is set as a minimum
  // because RowWidth reads the minimum width, so a longer item can make its row fold.
  box.setMinimumWidth(box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &box).width());
}

QLabel* RowLabel(QWidget* panel, QHBoxLayout* row, const char* name, const char* caption) {
  auto* l = new QLabel(QString::fromUtf8(caption), panel);
  l->setObjectName(name);
  row->addWidget(l);
  return l;
}

}  // namespace

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("ColorCheckerGridQelPanel");
  // A bar of its own over the image: it paints its background.
  setAutoFillBackground(true);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 3, 4, 3);
  rows->setSpacing(2);
  auto* grid = new QHBoxLayout;
  auto* match = new QHBoxLayout;
  rows->addLayout(grid);
  rows->addLayout(match);
  // Kept as members because FoldFor later turns these same layouts; they must be set before the
  // panel is first measured.
  FCommandRow = grid;
  FFigureRow = match;
  CreateCommandRow(grid);
  CreateFigureRow(match);
  CreatePopupMenu();
  CreateOverlay();
  setVisible(false);
}

// The grid's commands: close, the chart's type, reset, turns, pin, menu.
void TChartPanel::CreateCommandRow(QHBoxLayout* row) {
  auto* start = new QHBoxLayout;
  auto* end = new QHBoxLayout;
  // Two nested halves let a fold put the second group under the first while each group stays on
  // one line. The row has no spacing of its own and inherits 2 from the layout above it, which is
  // copied to the halves.
  for (QHBoxLayout* half : {start, end}) {
    half->setSpacing(row->spacing());
    row->addLayout(half);
  }
  FCommandStart = start;
  FCommandEnd = end;
  ColorCheckerGridEditDoneGlyphSwitch =
      RowButton(this, start, "ColorCheckerGridEditDoneGlyphSwitch", "Close", "Close Color Checker matching toolbar");
  ColorCheckerTypeComboBox = new QComboBox(this);
  ColorCheckerTypeComboBox->setObjectName("ColorCheckerTypeComboBox");
  for (const std::string& item : ChartTypeItems()) ColorCheckerTypeComboBox->addItem(QString::fromStdString(item));
  ColorCheckerTypeComboBox->setCurrentIndex(0);
  // As wide as the chosen card's name needs.
  FitToCurrentItem(*ColorCheckerTypeComboBox);
  // Connected after the first item is chosen, which is why the fit above is called by hand once.
  // Passing the panel as context ends the connection when the panel goes.
  QObject::connect(ColorCheckerTypeComboBox, &QComboBox::currentIndexChanged, this,
                   [this] { FitToCurrentItem(*ColorCheckerTypeComboBox); });
  start->addWidget(ColorCheckerTypeComboBox);
  start->addStretch(1);
  ColorCheckerGridEditResetGlyphSwitch = RowButton(this, end, "ColorCheckerGridEditResetGlyphSwitch", "Reset",
                                                   "Reset the grid; with Shift held, find the chart in the picture");
  ColorCheckerRotateCWGlyphSwitch =
      RowButton(this, end, "ColorCheckerRotateCWGlyphSwitch", "CW", "Turn the grid clockwise");
  ColorCheckerRotateCCWGlyphSwitch =
      RowButton(this, end, "ColorCheckerRotateCCWGlyphSwitch", "CCW", "Turn the grid counter-clockwise");
  ColorCheckerPanelPinGlyphSwitch =
      RowButton(this, end, "ColorCheckerPanelPinGlyphSwitch", "Pin", "Keep this panel shown");
  ColorCheckerPanelPinGlyphSwitch->setCheckable(true);
  TessellonPopupMenuGlyphSwitch = RowButton(this, end, "TessellonPopupMenuGlyphSwitch", "...", "Chart menu");
  end->addStretch(1);
  row->addStretch(1);
}

// The match: its mode and command, the read-outs of how near the patches
// are (Delta E, then exposure and the light's evenness, then contrast and
// noise), and the selected patch's colours beside them.
void TChartPanel::CreateFigureRow(QHBoxLayout* row) {
  auto* readouts = new QVBoxLayout;
  readouts->setSpacing(1);
  auto* commands = new QHBoxLayout;
  auto* deltaE = new QHBoxLayout;
  auto* selection = new QHBoxLayout;
  auto* exposure = new QHBoxLayout;
  auto* contrast = new QHBoxLayout;
  // The figures on lines of their own under the commands, two or so a line:
  // whole beside the patch's colours even where the view is narrow.
  for (QHBoxLayout* line : {commands, deltaE, selection, exposure, contrast}) readouts->addLayout(line);
  // The stretch of 1 gives spare width to the figures, so the colour watch stays at the right
  // edge.
  row->addLayout(readouts, 1);
  ColorCheckerMatchingModeComboBox = new QComboBox(this);
  ColorCheckerMatchingModeComboBox->setObjectName("ColorCheckerMatchingModeComboBox");
  // The position in this list is the mode: MatchingMode casts the index straight to
  // TChartMatchMode, so the texts must keep the order of that enumeration. The default index 6 is
  // "3DLUT".
  for (const QString& item : QString::fromUtf8(ChartMatchingModeItems).split(';'))
    ColorCheckerMatchingModeComboBox->addItem(item);
  ColorCheckerMatchingModeComboBox->setCurrentIndex(DefaultChartMatchingMode);
  FitToCurrentItem(*ColorCheckerMatchingModeComboBox);
  QObject::connect(ColorCheckerMatchingModeComboBox, &QComboBox::currentIndexChanged, this,
                   [this] { FitToCurrentItem(*ColorCheckerMatchingModeComboBox); });
  ColorCheckerMatchingModeComboBox->setToolTip("Matching method");
  commands->addWidget(ColorCheckerMatchingModeComboBox);
  ColorCheckerMatchGlyphSwitch = RowButton(this, commands, "ColorCheckerMatchGlyphSwitch", "Match",
                                           "Match the chart's colours to its reference values");
  ColorCheckerGridEditAddWatchGlyphSwitch = RowButton(this, commands, "ColorCheckerGridEditAddWatchGlyphSwitch", "+",
                                                      "Add colors from the chart plates to swatches palette");
  DeltaELabel = RowLabel(this, deltaE, "DeltaELabel", "---");
  MaxDeltaELabel = RowLabel(this, deltaE, "MaxDeltaELabel", "---");
  SelectedDeltaELabel = RowLabel(this, selection, "SelectedDeltaELabel", "");
  // Hidden, it does not keep its room, so RowWidth leaves it out until there is a figure to show.
  SelectedDeltaELabel->setVisible(false);
  TessellonPatchNeutralLabel = RowLabel(this, selection, "TessellonPatchNeutralLabel", "Neutral");
  ColorCheckerExposureLabel = RowLabel(this, exposure, "ColorCheckerExposureLabel", "Exposure: 0");
  ColorCheckerDeviationLabel = RowLabel(this, exposure, "ColorCheckerDeviationLabel", "Deviation: -");
  CheckerContrastLabel = RowLabel(this, contrast, "CheckerContrastLabel", "Contrast: N/A");
  ColorCheckerNoiseLabel = RowLabel(this, contrast, "ColorCheckerNoiseLabel", "");
  for (QHBoxLayout* line : {commands, deltaE, selection, exposure, contrast}) {
    line->setSpacing(10);
    line->addStretch(1);
    // Only the lines listed here are measured and folded by FoldFor; a new line of figures must
    // join both loops.
    FFigureLines.push_back(line);
  }
  ColorCheckerSelectedColorWatch = new TQelColorWatch(this);
  ColorCheckerSelectedColorWatch->setObjectName("ColorCheckerSelectedColorWatch");
  ColorCheckerSelectedColorWatch->SetColor1Title("Ref:");
  ColorCheckerSelectedColorWatch->SetColor2Title("Cur:");
  // The two colours side by side on one plate, their numbers beside it.
  ColorCheckerSelectedColorWatch->SetColorPlatesTogether(true);
  ColorCheckerSelectedColorWatch->Editable = false;
  // Nothing to delete or tag: the watch shows the selected patch.
  ColorCheckerSelectedColorWatch->DeleteBox()->setVisible(false);
  ColorCheckerSelectedColorWatch->StatusBox()->setVisible(false);
  // FoldFor reserves this same constant for the watch instead of measuring it, so the two must
  // stay equal.
  ColorCheckerSelectedColorWatch->setFixedSize(SelectedColorWatchSize);
  ColorCheckerSelectedColorWatch->setVisible(false);
  // Hidden, it keeps its room: the read-outs do not jump when a dot is
  // chosen.
  QSizePolicy keep = ColorCheckerSelectedColorWatch->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  ColorCheckerSelectedColorWatch->setSizePolicy(keep);
  row->addWidget(ColorCheckerSelectedColorWatch, 0, Qt::AlignRight | Qt::AlignTop);
}

void TChartPanel::CreatePopupMenu() {
  TessellonPopupMenu = new QMenu(this);
  TessellonPopupMenu->setObjectName("TessellonPopupMenu");
  // Its items are the chart commands' rows; the hidden white point submenu
  // stands among them.
  WhitePointMenu = new QMenu("White point...", TessellonPopupMenu);
  WhitePointMenu->menuAction()->setVisible(false);
}

// The chart's grid over the image; the window hands it to the image view's
// parent.
void TChartPanel::CreateOverlay() {
  // Made without a parent, so at first nothing but the panel's destructor would delete it.
  // FOverlay watches it from here on, in case a later parent deletes it sooner.
  ColorCheckerDisplacementGridBox = new TDisplacementGridBox(nullptr);
  ColorCheckerDisplacementGridBox->setObjectName("ColorCheckerDisplacementGridBox");
  ColorCheckerDisplacementGridBox->setVisible(false);
  ColorCheckerDisplacementGridBox->DotSize = 5;
  ColorCheckerDisplacementGridBox->SetAllowBrightnessEdit(false);
  // The picture under the dots has no plane to rule.
  ColorCheckerDisplacementGridBox->SetRulerShowCenter(false);
  ColorCheckerDisplacementGridBox->SetRulerShowZero(false);
  ColorCheckerDisplacementGridBox->SetRulerShowDiagonal(false);
  FOverlay = ColorCheckerDisplacementGridBox;
}

namespace {

// A row's width laid out side by side: its items at their preferred widths
// (a hidden one that keeps its room counts), the spacing between them.
int RowWidth(const QBoxLayout& row) {
  // The sum does not depend on the direction the row has now, so a folded row can be measured to
  // see whether it would fit unfolded. Two items of 40 and 60 with a spacing of 2 and no margins
  // give 102.
  int width = 0, items = 0;
  for (int i = 0; i < row.count(); ++i) {
    QLayoutItem* item = row.itemAt(i);
    // Stretches take only what is left over, so they add neither width nor a gap.
    if (item->spacerItem()) continue;
    if (QWidget* w = item->widget(); w && w->isHidden() && !w->sizePolicy().retainSizeWhenHidden()) continue;
    const auto* inner = qobject_cast<const QBoxLayout*>(item->layout());
    if (inner)
      width += RowWidth(*inner);
    else if (QWidget* w = item->widget())
      width += w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
    else
      width += item->minimumSize().width();
    ++items;
  }
  const QMargins m = row.contentsMargins();
  // The gaps are one fewer than the items counted; the lower bound of 0 keeps an empty row from
  // coming out negative.
  return width + std::max(0, items - 1) * std::max(0, row.spacing()) + m.left() + m.right();
}

// Side by side, or one under another, left-aligned (a widget gets its own
// alignment back when the row unfolds); true when it changed.
bool Fold(QBoxLayout& row, bool fold) {
  const QBoxLayout::Direction direction = fold ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  // More than a shortcut: folding a row twice would store the folded alignment as the original
  // one, and unfolding could no longer restore it.
  if (row.direction() == direction) return false;
  row.setDirection(direction);
  for (int i = 0; i < row.count(); ++i) {
    QLayoutItem* item = row.itemAt(i);
    QWidget* w = item->widget();
    if (!w) continue;
    if (fold) {
      // Kept on the widget itself, so the colour watch gets its right and top alignment back when
      // its row unfolds. Nested layouts have no widget and are passed over.
      w->setProperty("unfoldedAlignment", int(item->alignment()));
      row.setAlignment(w, Qt::AlignLeft | Qt::AlignTop);
    } else {
      row.setAlignment(w, Qt::Alignment(w->property("unfoldedAlignment").toInt()));
    }
  }
  return true;
}

}  // namespace

// Decides from the outside in: the command halves, then the place of the watch, then the single
// lines, whose room depends on the step before. It is const because heightForWidth must be, yet it
// does change the layouts through the stored pointers.
bool TChartPanel::FoldFor(int width) const {
  const QMargins m = layout()->contentsMargins();
  const int room = width - m.left() - m.right();
  bool changed = Fold(*FCommandRow, RowWidth(*FCommandStart) + FCommandRow->spacing() + RowWidth(*FCommandEnd) > room);
  int lines = 0;
  for (const QBoxLayout* line : FFigureLines) lines = std::max(lines, RowWidth(*line));
  const int watch = SelectedColorWatchSize.width() + FFigureRow->spacing();
  // With a width of 500 the margins leave 492 and the watch with its gap takes 222, so it stays
  // beside lines of up to 270. At a width of 400 lines of 200 would need 422 of 392, and the watch
  // moves below.
  const bool beside = lines + watch <= room;
  // Fold stands left of the || here and in the loop below; the other way round, an earlier change
  // would skip the call and leave the row in its old direction.
  changed = Fold(*FFigureRow, !beside) || changed;
  // When the watch is beside the figures, the widest line already fits this room, so a line folds
  // only once the watch has moved below.
  const int lineRoom = beside ? room - watch : room;
  for (QBoxLayout* line : FFigureLines) changed = Fold(*line, RowWidth(*line) > lineRoom) || changed;
  return changed;
}

// Asking has an effect: the rows stay folded for the width asked about, since the layout can only
// give the height of its present arrangement.
int TChartPanel::heightForWidth(int width) const {
  FoldFor(width);
  return layout()->totalSizeHint().height();
}

bool TChartPanel::event(QEvent* event) {
  // A figure's new text may need the room of another folding.
  if (event->type() == QEvent::Resize && width() > 0) FoldFor(width());
  // Arrives when a child's size needs change, for instance through a new label text, even though
  // the panel keeps its width.
  if (event->type() == QEvent::LayoutRequest && width() > 0) {
    const int wanted = heightForWidth(width());
    if (wanted != FWantedHeight) {
      const bool first = FWantedHeight < 0;
      // Stored before the callback runs, so a layout request caused by the owner's new arrangement
      // finds the same height and does not call again. The first measurement, from -1, is only
      // remembered.
      FWantedHeight = wanted;
      if (!first && OnFoldingChanged) OnFoldingChanged();
    }
  }
  return QWidget::event(event);
}

// If the overlay's parent was destroyed first, the QPointer is already null and the delete does
// nothing. The public raw pointer is not cleared, so it must not be used after the overlay is
// gone.
TChartPanel::~TChartPanel() {
  // The overlay lives on the image view's parent once placed; it goes with
  // the panel.
  delete FOverlay.data();
}

// The reference points into the overlay's own lattice, so changes made through it alter the
// chart's grid directly. It holds only while the overlay exists.
T2DEnvelopeDots& TChartPanel::Lattice() const { return *ColorCheckerDisplacementGridBox->Lattice(); }

// Returns a cached object, remade when the white point differs in any of its three numbers or the
// profile is another object; profiles are compared by address, not by content. The reference is
// good only until a call with other arguments replaces it.
const TChartColourSpace& TChartPanel::Colour(const cmsCIExyY& white, const std::shared_ptr<void>& workingProfile) {
  const bool same = FColour && FColourProfile == workingProfile && FColourWhite.x == white.x &&
                    FColourWhite.y == white.y && FColourWhite.Y == white.Y;
  if (!same) {
    FColour = std::make_unique<TChartColourSpace>(white, static_cast<cmsHPROFILE>(workingProfile.get()));
    FColourWhite = white;
    // Replaced last: the old colour space is already gone when its profile may be released.
    // Holding the profile also keeps its address from being reused by a new one, which the
    // comparison above would take for the same.
    FColourProfile = workingProfile;
  }
  return *FColour;
}

TChartMatchMode TChartPanel::MatchingMode() const {
  // The clamp turns the -1 of an empty selection into mode 0, so the cast stays within the eight
  // items.
  return static_cast<TChartMatchMode>(std::clamp(ColorCheckerMatchingModeComboBox->currentIndex(), 0, 7));
}

bool TChartPanel::Swatches() const {
  // Uses the selector's live count, because the swatches are recognised as its last item rather
  // than by a fixed index.
  return ChartTypeItemAt(ColorCheckerTypeComboBox->currentIndex(), ColorCheckerTypeComboBox->count()).Kind ==
         TChartTypeKind::Swatches;
}
