#include "app/pages/MasterPage.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "app/VantorelMainForm.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/TransformPage.h"
#include "base/ImagesGeometry.h"
#include "colour/LogGamma.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "matching/ChartOverlay.h"
#include "matching/ChartTable.h"
#include "pipeline/Envelope2DDots.h"

// ---------------------------------------------------------------- plain rules

std::string ChangeEndCaption(TController* sender) {
  if (auto* slider = dynamic_cast<TGlyphScrollBarWithCaption*>(sender))
    return Tr("Change ") + Tr(slider->Caption()) + Tr(" to ") + slider->ValueText(slider->Value());
  return Tr("Set controller ") + std::to_string(sender ? sender->GetControllerNumber() : 0);
}

std::vector<std::string> ColorDialogCustomColors(const std::vector<uint32_t>& globalSwatches) {
  std::vector<std::string> out;
  for (size_t i = 0; i < globalSwatches.size() && i < 16; ++i) {
    const uint32_t c = globalSwatches[i];
    char hex[8];
    // The dialog's custom colours are read as 0xBBGGRR, as the swatches keep them.
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(c & 0xFFFFFFu));
    out.push_back(std::string("Color") + static_cast<char>('A' + i) + "=" + hex);
  }
  return out;
}

uint32_t EstimateLogMaximumColor(const TImage32& image) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return 0xFFFFFF;
  TImage32 work{};
  TImage32::Alloc(work, image.Width, image.Height);
  TImage32::Copy(work, image);
  // Three minimum passes: a lone hot pixel or a thin highlight is not the
  // sensor's clipping level.
  for (int k = 0; k < 3; ++k) FilterMin(work);
  uint32_t darkest = 0, brightest = 0;
  CalcAverageColor(work, darkest, brightest, true);
  TImage32::Dispose(work);
  return brightest & 0xFFFFFFu;
}

int32_t CurrentChartPatch(const T2DEnvelopeDots& lattice) { return lattice.EditRow * lattice.Cols + lattice.EditCol; }

void ChartNeutralLabelClick(TTessellonTable& table, const T2DEnvelopeDots& lattice) {
  TogglePatchNeutral(table, lattice, CurrentChartPatch(lattice));
}

// ---------------------------------------------------------------- the controls

namespace {

template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->SetName(name);
  c->setObjectName(name);
  c->setGeometry(x, y, w, h);
  return c;
}

TGlyphScrollBarWithCaption* MakeSlider(QWidget* parent, const char* name, const char* caption, const char* hint,
                                       int y, int32_t tag) {
  auto* s = Make<TGlyphScrollBarWithCaption>(parent, name, 4, y, 260, 20);
  s->SetMin(-200);
  s->SetMax(200);
  s->SetDefaultValue(100);
  s->SetValueSilent(100);
  s->SetCaption(caption);
  s->Tag = tag;
  s->setToolTip(QString::fromStdString(Tr(hint)));
  return s;
}

TQelComboBoxController* MakeSelector(QWidget* parent, const char* name, const std::string& items, const char* hint,
                                     int x, int y) {
  auto* c = Make<TQelComboBoxController>(parent, name, x, y, 160, 20);
  c->SetCaption(items);
  c->SetSelectorPosition(0);
  c->setToolTip(QString::fromStdString(Tr(hint)));
  return c;
}

TGlyphSwitch* MakeSwitch(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int y) {
  auto* s = Make<TGlyphSwitch>(parent, name, x, y, 60, 20);
  s->SetKind(skTumbler);
  s->SetCaption(caption);
  if (hint) s->setToolTip(QString::fromStdString(Tr(hint)));
  return s;
}

// The last stage: the master mixes the finished LUT with the dry one.
constexpr int32_t MasterStage = 6;

}  // namespace

TPaletteLutSettings PaletteLutSettingsFrom(const TMasterControls& m) {
  TPaletteLutSettings s;
  for (size_t i = 0; i < s.Colours.size(); ++i) {
    TPaletteLutColour& c = s.Colours[i];
    if (m.SourceShapes[i]) c.Source = m.SourceShapes[i]->GetColor();
    if (m.TargetShapes[i]) {
      c.Target = m.TargetShapes[i]->GetColor();
      // The page itself is hidden: what counts is the shape's own switch.
      c.Visible = !m.TargetShapes[i]->isHidden();
    }
    const auto value = [&](size_t k) {
      const TKnob* knob = m.DiscreteColorKnobs[i * 3 + k];
      return knob ? double(knob->Value()) : 0.0;
    };
    c.Priority = value(0);
    c.Variation = value(1);
    c.LumRange = value(2);
  }
  if (m.VariationLimitKnob) s.VariationLimit = m.VariationLimitKnob->Value();
  if (m.LuminosityKnob) s.Luminosity = m.LuminosityKnob->Value();
  if (m.ModeTotalRadioButton) s.Total = m.ModeTotalRadioButton->State();
  if (m.SmoothingComboBox) s.SmoothItem = m.SmoothingComboBox->SelectorPosition();
  return s;
}

TMasterPage::TMasterPage(TVantorelMainForm& form, QWidget* tools, QWidget* transform, QWidget* hidden)
    : QObject(&form), FForm(form) {
  setObjectName("MasterPage");
  if (tools) CreateGrandMaster(tools);
  if (transform) CreateLog(transform);
  if (hidden) CreateHiddenPages(hidden);
}

TMasterPage::~TMasterPage() = default;

void TMasterPage::CreateGrandMaster(QWidget* parent) {
  TPresetControls& c = FForm.PresetControls;
  TMasterControls& m = FForm.MasterControls;
  auto* group = new QWidget(parent);
  group->setObjectName("GrandMasterPanel");
  // Under the mask's own controls (the window's LayOutPages keeps it there).
  group->setGeometry(0, 344, 560, 116);
  auto* master = MakeSwitch(group, "MasterGlyphSwitch", "Master",
                            "Master section controls the total effect of resulting LUT", 4, 2);
  c.MasterGlyphSwitch = master;
  auto* blend = MakeSlider(group, "GrandMasterOpacityScrollBar", "Blend", "Set the master opacity of the LUT", 26,
                           MasterStage);
  auto* lum = MakeSlider(group, "MasterLuminanceScrollBar", "Luminance", "Set the luminance effect of the LUT", 48,
                         MasterStage);
  auto* hue = MakeSlider(group, "MasterHueScrollBar", "Hue", "Set the hue effect of the LUT", 70, MasterStage);
  auto* sat = MakeSlider(group, "MasterSaturationScrollBar", "Saturation", "Set the saturation effect of the LUT", 92,
                         MasterStage);
  c.GrandMasterOpacityScrollBar = blend;
  c.MasterLuminanceScrollBar = lum;
  c.MasterHueScrollBar = hue;
  c.MasterSaturationScrollBar = sat;
  auto* mode = MakeSelector(group, "LutModeComboBox",
                            "Normal;Lighten;Darken;Less Sat;More Sat;Multiply;Screen;Overlay;Soft Light;Linear "
                            "Light;LL Difference",
                            "Blend mode of processed image and original image", 280, 26);
  auto* model = MakeSelector(group, "MasterColorModelComboBox", "LAB;SXY;HSP;YUV",
                             "The color model used to adjust the Hue / Luminance / Saturation effects", 280, 48);
  mode->Tag = model->Tag = MasterStage;
  c.LutModeComboBox = mode;
  c.MasterColorModelComboBox = model;
  auto* smooth = MakeSwitch(group, "MasterSmoothGlyphSwitch", "Smooth", "Smooth resulting LUT", 280, 70);
  c.MasterSmoothGlyphSwitch = smooth;
  auto* reset = MakeSwitch(group, "MasterResetButton", "Reset", nullptr, 280, 92);
  m.MasterResetButton = reset;

  TVantorelMainForm& f = FForm;
  for (TGlyphScrollBarWithCaption* s : {blend, lum, hue, sat}) {
    s->OnChange = [&f](TController* sender) { f.GrandMasterOpacityScrollBarChange(sender); };
    s->OnChangeEnd = [&f](TController* sender) { f.GrandMasterOpacityScrollBarChangeEnd(sender); };
  }
  for (TQelComboBoxController* s : {mode, model})
    s->OnChange = [&f](TController* sender) { f.LutModeComboBoxChange(sender); };
  master->OnClick = [&f](TController* sender) { f.MasterGlyphSwitchClick(sender); };
  master->OnChange = [&f](TController* sender) { f.MasterGlyphSwitchChange(sender); };
  smooth->OnClick = [&f](TController* sender) { f.MasterSmoothGlyphSwitchClick(sender); };
  reset->OnChange = [&f](TController* sender) { f.MasterResetButtonChange(sender); };
}

void TMasterPage::CreateLog(QWidget* parent) {
  TPresetControls& c = FForm.PresetControls;
  TMasterControls& m = FForm.MasterControls;
  auto* group = new QWidget(parent);
  group->setObjectName("LogPanel");
  auto* input = MakeSelector(group, "InputLogComboBox", LogCurveNamesList(true) + ";" + Tr("Load Custom 1DLUT..."),
                             "Log decoding curve for decoding logarithmic video or raw", 0, 0);
  auto* output = MakeSelector(group, "OutputLogComboBox", LogCurveNamesList(false),
                              "Log encoding curve for encoding logarithmic video or raw", 0, 0);
  input->Tag = output->Tag = StageMaskKey;
  c.InputLogComboBox = input;
  c.OutputLogComboBox = output;
  auto* plate = Make<TQelColorPlate>(group, "LogMaximumColorShape", 0, 0, 24, 20);
  plate->setToolTip(QString::fromStdString(Tr("Maximum value of the image where sensor clipping occured")));
  plate->SetColor(0xFFFFFF);
  // A rim, so that a white plate stands out from the white it may show.
  plate->SetBevel(1);
  plate->installEventFilter(this);
  c.LogMaximumColorShape = plate;
  m.AutomaticallyMaximumGlyphSwitch =
      MakeSwitch(group, "AutomaticallyMaximumGlyphSwitch", "A", "Automatically find maximum value for current image",
                 0, 0);
  m.BasicWhiteBalanceAutoGlyphSwitch =
      MakeSwitch(group, "BasicWhiteBalanceAutoGlyphSwitch", "A",
                 "Automatically calculate average Temparature and Tint compensation", 0, 0);
  // One row: the two curves, the clipping colour and its estimate.
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(editorpage::WithCaption(editorpage::Sized(input, 130, 20), Tr("LOG in"), 44));
  row->addWidget(editorpage::WithCaption(editorpage::Sized(output, 130, 20), Tr("LOG out"), 50));
  row->addWidget(editorpage::Sized(plate, 24, 20));
  row->addWidget(editorpage::Sized(m.AutomaticallyMaximumGlyphSwitch, 24, 20));
  row->addStretch(1);
  group->setFixedHeight(20);
  // The white balance "A" sits with the temperature and tint knobs.
  if (auto* page = dynamic_cast<TTransformPage*>(parent)) {
    page->AddWhiteBalanceButton(m.BasicWhiteBalanceAutoGlyphSwitch);
    page->AddLowerToolsRow(group);
  }
  TVantorelMainForm& f = FForm;
  input->OnChange = [&f](TController* sender) { f.InputLogComboBoxChange(sender); };
  input->OnClick = [&f](TController* sender) { f.InputLogComboBoxClick(sender); };
  output->OnChange = [&f](TController* sender) { f.OutputLogComboBoxChange(sender); };
  m.AutomaticallyMaximumGlyphSwitch->OnClick = [&f](TController*) { f.AutomaticallyMaximumGlyphSwitchClick(); };
  m.BasicWhiteBalanceAutoGlyphSwitch->OnClick = [&f](TController*) { f.BasicWhiteBalanceAutoGlyphSwitchClick(); };
}

void TMasterPage::CreateHiddenPages(QWidget* parent) {
  CreateDiscreteColorsPage(parent);
  CreateOperationsPage(parent);
  CreateBasicPage(parent);
}

// "Discrete Colors".
void TMasterPage::CreateDiscreteColorsPage(QWidget* parent) {
  TMasterControls& m = FForm.MasterControls;
  TVantorelMainForm& f = FForm;
  auto* discrete = new QWidget(parent);
  discrete->setObjectName("TabSheet1");
  m.DiscreteColorsPage = discrete;
  static const char* knobKinds[3] = {"PriorityKnob", "VariationKnob", "LumRangeKnob"};
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    auto* src = Make<TQelColorPlate>(discrete, ("Color" + n + "SShape").c_str(), 4, 4 + 30 * i, 24, 24);
    auto* dst = Make<TQelColorPlate>(discrete, ("Color" + n + "Shape").c_str(), 32, 4 + 30 * i, 24, 24);
    src->Tag = dst->Tag = i;
    src->installEventFilter(this);
    dst->installEventFilter(this);
    m.SourceShapes[static_cast<size_t>(i)] = src;
    m.TargetShapes[static_cast<size_t>(i)] = dst;
    // A right-click on a source shape shows or hides the target of its pair;
    // a pair takes part only while its target shows, none at first.
    m.PairedControls[static_cast<size_t>(i)] = dst;
    dst->setVisible(false);
    for (int k = 0; k < 3; ++k) {
      auto* knob = Make<TKnob>(discrete, ("Color" + n + knobKinds[k]).c_str(), 64 + 40 * k, 4 + 30 * i, 28, 28);
      knob->Tag = i;
      knob->SetMin(k == 2 ? 0 : -100);
      knob->SetMax(100);
      knob->OnChange = [&f](TController* s) { f.ScaleBPlusKnobChange(s); };
      knob->OnChangeEnd = [&f](TController* s) { f.ScaleBPlusKnobChangeEnd(s); };
      m.DiscreteColorKnobs[static_cast<size_t>(i * 3 + k)] = knob;
    }
  }
  m.VariationLimitKnob = Make<TKnob>(discrete, "VariationLimitKnob", 200, 4, 28, 28);
  m.VariationLimitKnob->SetMin(0);
  m.VariationLimitKnob->SetMax(100);
  m.VariationLimitKnob->DefaultValue = 50;
  m.VariationLimitKnob->SetValue(50);
  m.VariationLimitKnob->OnChange = [&f](TController* s) { f.ScaleBPlusKnobChange(s); };
  m.VariationLimitKnob->OnChangeEnd = [&f](TController* s) { f.ScaleBPlusKnobChangeEnd(s); };
  m.LuminosityKnob = Make<TKnob>(discrete, "LuminosityScrollBar", 200, 40, 28, 28);
  m.LuminosityKnob->SetMin(0);
  m.LuminosityKnob->SetMax(255);
  m.LuminosityKnob->OnChange = [&f](TController*) { f.Doc.UpdateImage(true, false); };
  m.SmoothingComboBox = MakeSelector(discrete, "SmoothRadioGroup",
                                     "No smoothing;Smooth x1;Smooth x5;Smooth x10;Smooth x25", "", 200, 80);
  m.SmoothingComboBox->SetSelectorPosition(2);
  m.SmoothingComboBox->OnChange = [&f](TController*) { f.Doc.UpdateImage(true, false); };
}

// "Operations": its LUT routine computes nothing; the controls only record.
void TMasterPage::CreateOperationsPage(QWidget* parent) {
  TMasterControls& m = FForm.MasterControls;
  TVantorelMainForm& f = FForm;
  auto* operations = new QWidget(parent);
  operations->setObjectName("TabSheet2");
  m.OperationsPage = operations;
  struct TKnobSpec {
    const char* Name;
    int32_t Min, Max, Default;
  };
  static constexpr TKnobSpec specs[] = {
      {"LabHUERotateKnob", 0, 360, 0},    {"ScaleAPlusKnob", -200, 200, 100}, {"ScaleBPlusKnob", -200, 200, 100},
      {"ScaleAMinusKnob", -200, 200, 100}, {"ScaleBMinusKnob", -200, 200, 100}, {"ShiftAKnob", -50, 50, 0},
      {"ShiftBKnob", -50, 50, 0},          {"WhiteBalanceKnob", 0, 200, 100},   {"TintKnob", 0, 200, 100},
      {"ContrastKnob", -100, 100, 0},      {"BrightnessKnob", -100, 100, 0},    {"SaturationKnob", -100, 100, 0},
      {"ChannelOperationDepthKnob", -100, 100, 0}};
  int x = 4;
  for (const TKnobSpec& s : specs) {
    auto* knob = Make<TKnob>(operations, s.Name, x, 4, 28, 28);
    knob->SetMin(s.Min);
    knob->SetMax(s.Max);
    knob->DefaultValue = s.Default;
    knob->SetValue(s.Default);
    knob->OnChange = [&f](TController* c) { f.ScaleBPlusKnobChange(c); };
    knob->OnChangeEnd = [&f](TController* c) { f.ScaleBPlusKnobChangeEnd(c); };
    m.OperationKnobs.push_back(knob);
    x += 32;
  }
  m.RotateBackCheckBox = Make<TQelCheckBox>(operations, "RotateBackCheckBox", 4, 40, 100, 20);
  m.RotateBackCheckBox->SetCaption("Rotate Back");
  m.RotateBackCheckBox->OnChange = [&f](TController* c) { f.ScaleBPlusKnobChangeEnd(c); };
  m.SrcChannelComboBox = MakeSelector(operations, "SrcChannelComboBox",
                                      "Constant;Lightness;RGB Red;RGB Green;RGB Blue;RGB 50%Red+%0Green;LAB A;LAB A+;LAB "
                                      "A-;LAB B;LAB B+;LAB B-;Saturation",
                                      "", 4, 64);
  m.DestChannelComboBox = MakeSelector(operations, "DestChannelComboBox",
                                       "Lightness;RGB Red;RGB Green;RGB Blue;LAB A;LAB B;Saturation", "", 170, 64);
  m.OperationComboBox =
      MakeSelector(operations, "OperationComboBox", "Off;Set;Add;Subtract;Multiply;Darken;Lighten", "", 336, 64);
  for (TQelComboBoxController* s : {m.SrcChannelComboBox, m.DestChannelComboBox, m.OperationComboBox})
    s->OnChange = [&f](TController* c) { f.ScaleBPlusKnobChangeEnd(c); };
}

// "Basic": the second external-LUT group; its other handlers belong to the
// external LUT's commands.
void TMasterPage::CreateBasicPage(QWidget* parent) {
  TMasterControls& m = FForm.MasterControls;
  TVantorelMainForm& f = FForm;
  auto* basic = new QWidget(parent);
  basic->setObjectName("BasicTabSheet");
  m.BasicPage = basic;
  m.DisplayLUTGlyphSwitch = MakeSwitch(basic, "DisplayLUTGlyphSwitch", "On", nullptr, 4, 4);
  m.DisplayLUTScrollBarWithCaption = MakeSlider(basic, "DisplayLUTScrollBarWithCaption", "LUT Blend", "", 28, 0);
  m.DisplayLUTScrollBarWithCaption->OnChangeEnd = [&f](TController* c) { f.GrandMasterOpacityScrollBarChangeEnd(c); };
}

bool TMasterPage::eventFilter(QObject* watched, QEvent* event) {
  // Only the mouse matters here. Plates also see events while they are torn
  // down, when the controls named below may be half destroyed already.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const TMasterControls& m = FForm.MasterControls;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  const bool isLogPlate = watched == dynamic_cast<QObject*>(FForm.PresetControls.LogMaximumColorShape);
  const bool isSource = std::find(m.SourceShapes.begin(), m.SourceShapes.end(), watched) != m.SourceShapes.end() ||
                        (m.CurvesPickerColorShape && watched == m.CurvesPickerColorShape);
  const bool isTarget = std::find(m.TargetShapes.begin(), m.TargetShapes.end(), watched) != m.TargetShapes.end();
  if (!isLogPlate && !isSource && !isTarget) return false;
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (isLogPlate) {
        FForm.LogMaximumColorShapeMouseDown();
        return true;
      }
      if (isSource) {
        FForm.Color1SShapeMouseDown(widget, mouse->button());
        return true;
      }
      return true;
    case QEvent::MouseMove:
      if (isLogPlate) FForm.LogMaximumColorShapeMouseMove(mouse->position().toPoint().x(), mouse->position().toPoint().y());
      return isLogPlate;
    case QEvent::MouseButtonRelease:
      if (isLogPlate)
        FForm.LogMaximumColorShapeMouseUp(mouse->button());
      else
        FForm.Color1ShapeMouseUp(widget, mouse->button());
      return true;
    default:
      return false;
  }
}
