// Every kind of skinned control, skinned the way the program skins its
// windows, paints something a user can read: its grab is not one flat
// colour, and what it says is in its accessible name or its hint.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "controls/MultiRangeScrollBar.h"
#include "controls/QelColorPlate.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "controls/QelSettingsSelectors.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

struct ControlCase {
  const char* Kind;
  // Makes the control on the form, sized; returns it.
  std::function<QWidget*(QWidget& form)> Make;
  // A text the control must say (accessible name or hint).
  const char* Text;
};

int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000u);
  return static_cast<int>(colours.size());
}

template <typename T>
T* Sized(T* control, int w, int h) {
  control->resize(w, h);
  return control;
}

const ControlCase kCases[] = {
    {"tumbler", [](QWidget& f) {
       auto* s = Sized(new TGlyphSwitch(&f), 60, 22);
       s->SetCaption("Hist");
       s->Hint = "Switch Histogram on/off";
       return s;
     }, "Hist"},
    {"button", [](QWidget& f) {
       auto* s = Sized(new TGlyphSwitch(&f), 80, 22);
       s->SetKind(skButton);
       s->SetCaption("Reset");
       return s;
     }, "Reset"},
    {"selector", [](QWidget& f) {
       auto* s = Sized(new TGlyphSwitch(&f), 60, 22);
       s->SetKind(skSelector);
       s->SetCaption("Lin;Log;Gamma");
       s->SetSelectorPosition(1);
       return s;
     }, "Log"},
    {"text toggle", [](QWidget& f) {
       auto* s = Sized(new TGlyphSwitch(&f), 60, 22);
       s->SetKind(skTumblerWithoutButton);
       s->SetCaption("Compare~ this");
       s->SetState(true);
       return s;
     }, "Compare"},
    {"scroll bar", [](QWidget& f) {
       auto* b = Sized(new TGlyphScrollBar(&f), 200, 20);
       b->Hint = "Exposure";
       b->SetPosition(30);
       return b;
     }, "Exposure"},
    {"label box", [](QWidget& f) {
       auto* b = Sized(new TLabelBox(&f), 80, 18);
       b->SetCaption("Hue 120");
       return b;
     }, "Hue 120"},
    {"slider with caption", [](QWidget& f) {
       auto* s = Sized(new TGlyphScrollBarWithCaption(&f), 300, 20);
       s->SetCaption("Saturation");
       s->SetValue(40);
       return s;
     }, "Saturation"},
    {"multi-range bar", [](QWidget& f) {
       auto* b = Sized(new TMultiRangeScrollBar(&f), 200, 20);
       b->Hint = "Tonal rings";
       return b;
     }, "Tonal rings"},
    {"colour plate", [](QWidget& f) {
       auto* p = Sized(new TQelColorPlate(&f), 40, 20);
       p->SetBevel(2);
       p->SetColor(0x2060C0);
       p->Hint = "Mask color";
       return p;
     }, "Mask color"},
    {"combo box", [](QWidget& f) {
       auto* c = Sized(new TQelComboBoxController(&f), 120, 22);
       c->SetCaption("Off;Rec709;LogC");
       c->SetSelectorPosition(2);
       return c;
     }, "LogC"},
    {"check box", [](QWidget& f) {
       auto* c = new TQelCheckBox(&f);
       c->SetBounds(0, 0, 120, 18);
       c->SetCaption("Show effect");
       c->SetChecked(true);
       return c;
     }, "Show effect"},
    {"radio group", [](QWidget& f) {
       auto* g = new TQelRadioGroup(&f);
       g->SetBounds(0, 0, 240, 22);
       g->SetItems({"Full`Analyze full image", "Inside", "Outside"});
       g->SetColumns(3);
       g->SetItemIndex(0);
       return g;
     }, "Full"},
    {"colour watch", [](QWidget& f) {
       auto* w = Sized(new TQelColorWatch(&f), 235, 34);
       w->SetTitle("Average");
       w->SetColor1(0x336699);
       return w;
     }, "Average"},
    {"knob", [](QWidget& f) {
       auto* k = Sized(new TKnob(&f), 40, 40);
       k->SetHintText("Exposure");
       return k;
     }, "Exposure"},
    {"directory selector", [](QWidget& f) {
       auto* d = Sized(new TQelSettingsDirectorySelector(&f), 200, 20);
       d->SetDirectory("/tmp");
       return d;
     }, "/tmp"},
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.Kind; }

class SkinnedControlTest : public ::testing::TestWithParam<ControlCase> {};

std::string SaysText(QWidget* control) {
  std::string said = control->accessibleName().toStdString() + "\n" + control->toolTip().toStdString();
  if (auto* widget = dynamic_cast<TControlWidget*>(control)) said += "\n" + widget->Hint;
  return said;
}

TEST_P(SkinnedControlTest, PaintsItsFaceAndSaysItsText) {
  EnsureWidgetApplication();
  QWidget form;
  form.resize(400, 100);
  QWidget* control = GetParam().Make(form);
  SkinWindow(&form);
  form.show();
  const QImage face = control->grab().toImage();
  EXPECT_GT(DistinctColours(face), 1) << GetParam().Kind;
  EXPECT_NE(SaysText(control).find(GetParam().Text), std::string::npos) << SaysText(control);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SkinnedControlTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.Kind;
                           for (char& c : name)
                             if (c == ' ' || c == '-') c = '_';
                           return name;
                         });

}  // namespace
