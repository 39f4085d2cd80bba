#include "pipeline/ControlledParameterKinds.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "base/StreamBytes.h"
#include "base/StreamEndWatch.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::detail;

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Position of the stream as reports quote it.
std::string PositionText(std::istream& s) {
  const std::streampos p = s.tellg();
  if (p == std::streampos(-1)) {
    s.clear();
    return "-1";
  }
  return std::to_string(static_cast<int64_t>(p));
}

bool ReadTag(std::istream& s, int32_t& tag) { return ReadInt32LE(s, tag); }

// Decimal integer, whole text; 0 for anything else.
int32_t StrToIntDef0(const std::string& s) {
  int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return (r.ec == std::errc() && r.ptr == s.data() + s.size()) ? v : 0;
}

// Reads a count and that many int32 values; refuses a count the rest of
// the payload cannot hold, so a corrupt count never allocates.
bool ReadCountedInts(std::istream& s, std::vector<int32_t>& out) {
  int32_t n = 0;
  if (!ReadInt32LE(s, n) || n < 0) return false;
  const std::streamoff left = BytesLeft(s);
  if (left >= 0 && int64_t(n) * 4 > left) {
    NoteReadPastEnd(s);
    return false;
  }
  std::vector<int32_t> values;
  values.reserve(left >= 0 ? static_cast<size_t>(n) : 0);
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = 0;
    if (!ReadInt32LE(s, v)) return false;
    values.push_back(v);
  }
  out = std::move(values);
  return true;
}

}  // namespace

// ------------------------------------------------------------------- curve

TControlledParameterCurve::TControlledParameterCurve(TSectionPreset* Owner, TParameterList* List,
                                                     const std::string& Name, int32_t Kind)
    : TControlledParameter(Owner, List, Name), Dots(std::make_unique<TEnvelopeDots>()) {
  Dots->SetKind(Kind);
  Dots->Name = Name.substr(0, 63);
  Dots->Isolate = Isolate;
}

TControlledParameterCurve::~TControlledParameterCurve() {
  if (Dots->Box != nullptr) Dots->Box->UnlinkParameterCurve(this);
}

void TControlledParameterCurve::SetIsolate(bool Value) {
  TControlledParameter::SetIsolate(Value);
  // Called from the base constructor before Dots exists.
  if (Dots) Dots->Isolate = Isolate;
}

std::string TControlledParameterCurve::GetTag() const { return "curve name=" + Quoted(Name); }

std::string TControlledParameterCurve::GetXML() const {
  std::string out = "<" + GetTag() + " points=" + Quoted(std::to_string(Dots->Count())) + ">\n";
  for (int32_t i = 0; i < Dots->Count(); ++i) {
    out += "<pointx>" + std::to_string(Dots->Point(i).X) + "</pointx>\n";
    out += "<pointy>" + std::to_string(Dots->Point(i).Y) + "</pointy>\n";
  }
  out += "</curve>\n";
  return out;
}

bool TControlledParameterCurve::SetFromXML(const std::string& Text) {
  const std::string part = XMLGetTagContent(Text, "curve", false);
  if (part.empty()) return false;
  const int32_t n = StrToIntLoose(GetNumberAfterKey(part, "points=\""));
  // A curve holds at most 131 points; a text asking for more is refused whole.
  if (n < 1 || n > TEnvelopeDots::MaxPoints) {
    PlainMessageBox("Error parsing curve from XML: " + Text);
    return false;
  }
  {
    // Readers get the new curve whole, before anyone is told of it.
    const TEnvelopeDots::TEditScope edit(*Dots);
    Dots->SetCount(n);
    for (int32_t i = 0; i < n; ++i) {
      TEnvelopePoint& p = Dots->Point(i);
      p.X = StrToIntLoose(GetNumberAfterKey(XMLGetIndexedTagContent(part, "pointx", i), ">"));
      p.Y = StrToIntLoose(GetNumberAfterKey(XMLGetIndexedTagContent(part, "pointy", i), ">"));
    }
    Dots->Changed();
  }
  if (Dots->OnChange) Dots->OnChange(Dots->Box);
  return true;
}

bool TControlledParameterCurve::LoadFromStream(std::istream& Stream) {
  int32_t tag = 0;
  if (!ReadTag(Stream, tag) || tag != ValueTagCurve) {
    ShowMessageProc("Error in TControlledParameterCurve.LoadFromStream, data corrupt at position " +
                    PositionText(Stream) + " while reading " + Name);
    return false;
  }
  return Dots->LoadFromStream(Stream);
}

int32_t TControlledParameterCurve::SaveToStream(std::ostream& Stream) {
  WriteInt32LE(Stream, ValueTagCurve);
  return 4 + Dots->SaveToStream(Stream);
}

// ----------------------------------------------------------- switch array

TControlledParameterSwitchesArray::TControlledParameterSwitchesArray(TSectionPreset* Owner, TParameterList* List,
                                                                     const std::string& Name, int32_t Count,
                                                                     bool Initial)
    : TControlledParameter(Owner, List, Name),
      Switches(static_cast<size_t>(std::max(Count, 0)), Initial),
      Flags(static_cast<size_t>(std::max(Count, 0)), false) {}

void TControlledParameterSwitchesArray::SetSwitch(int32_t Index, bool Value) {
  if (Index >= 0 && Index < static_cast<int32_t>(Switches.size())) Switches[Index] = Value;
}

std::string TControlledParameterSwitchesArray::GetTag() const { return "switcharray name=" + Quoted(Name); }

std::string TControlledParameterSwitchesArray::GetXML() const {
  std::string out = "<" + GetTag() + " numswitches=" + Quoted(std::to_string(Switches.size())) + ">\n";
  for (size_t i = 0; i < Switches.size(); ++i) {
    const std::string I = std::to_string(i);
    out += "<parameter" + I + ">" + (Switches[i] ? "1" : "0") + "</parameter" + I + ">\n";
  }
  out += "</switcharray>\n";
  return out;
}

bool TControlledParameterSwitchesArray::SetFromXML(const std::string& Text) {
  for (size_t i = 0; i < Switches.size(); ++i) {
    const std::string s = XMLGetTagContent(Text, "parameter" + std::to_string(i), true);
    if (!s.empty()) Switches[i] = s[0] == '1';
  }
  return true;
}

bool TControlledParameterSwitchesArray::LoadFromStream(std::istream& Stream) {
  const std::streampos start = Stream.tellg();
  int32_t tag = 0;
  if (!ReadTag(Stream, tag)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc("Failed to read CPSwitchesArray from Stream " + Name);
    return false;
  }
  if (tag != ValueTagSwitchArray) ShowMessageProc("Failed to read CPSwitchesArray from Stream " + Name);
  std::vector<int32_t> values;
  if (!ReadCountedInts(Stream, values)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc("Failed to read CPSwitchesArray from Stream " + Name);
    return false;
  }
  Switches.assign(values.size(), false);
  for (size_t i = 0; i < values.size(); ++i) Switches[i] = values[i] != 0;
  return true;
}

int32_t TControlledParameterSwitchesArray::SaveToStream(std::ostream& Stream) {
  const int32_t n = static_cast<int32_t>(Switches.size());
  WriteInt32LE(Stream, ValueTagSwitchArray);
  WriteInt32LE(Stream, n);
  for (bool b : Switches) WriteInt32LE(Stream, b ? 1 : 0);
  if (!Stream) {
    ShowMessageProc("Exception in TControlledParameterSwitchesArray.SaveToStream, count=" + std::to_string(n));
    return 0;
  }
  return 8 + 4 * n;
}

// ---------------------------------------------------------- integer array

TControlledParameterIntegerArray::TControlledParameterIntegerArray(TSectionPreset* Owner, TParameterList* List,
                                                                   const std::string& Name, int32_t NumParameters,
                                                                   int32_t AMinParameters)
    : TControlledParameter(Owner, List, Name), MinParameters(AMinParameters) {
  if (NumParameters < MinParameters)
    ShowMessageProc("Error in TControlledParameterSingleArray, MinParameters>NumParameters");
  const int32_t n = std::max(NumParameters, 0);
  Values.assign(static_cast<size_t>(n), 0);
  Flags.assign(static_cast<size_t>(n), false);
  for (int32_t i = 0; i < n; ++i) SetValue(i, n > 1 ? i * 1000 / (n - 1) : 0);
}

int32_t TControlledParameterIntegerArray::GetValue(int32_t Index) const {
  return (Index >= 0 && Index < static_cast<int32_t>(Values.size())) ? Values[Index] : 0;
}

void TControlledParameterIntegerArray::SetValue(int32_t Index, int32_t V) {
  if (Index < 0 || Index >= static_cast<int32_t>(Values.size())) return;
  Values[Index] = V;
  if (OnChange) OnChange(this);
}

std::string TControlledParameterIntegerArray::GetTag() const { return "integers name=" + Quoted(Name); }

std::string TControlledParameterIntegerArray::GetXML() const {
  std::string out = "<" + GetTag() + " count=" + Quoted(std::to_string(Values.size())) + ">\n";
  for (size_t i = 0; i < Values.size(); ++i) {
    const std::string I = std::to_string(i);
    out += "<value" + I + ">" + std::to_string(Values[i]) + "</value" + I + ">\n";
  }
  out += "</integers>\n";
  return out;
}

bool TControlledParameterIntegerArray::SetFromXML(const std::string& Text) {
  const int32_t n = StrToIntDef0(GetNumberAfterKey(Text, "count=\""));
  if (n < MinParameters || n > kMaxTextCount) {
    ShowMessageProc("Error in TControlledParameterIntegerArray.SetFromXML, ElementsCount=" + std::to_string(n));
    return false;
  }
  Values.resize(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    const std::string s = XMLGetTagContent(Text, "value" + std::to_string(i), true);
    if (!s.empty()) SetValue(i, StrToIntDef0(s));
  }
  return true;
}

bool TControlledParameterIntegerArray::LoadFromStream(std::istream& Stream) {
  const std::streampos start = Stream.tellg();
  int32_t tag = 0;
  if (!ReadTag(Stream, tag)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc("Failed to read CPIntegerArray from Stream " + Name);
    return false;
  }
  if (tag != ValueTagIntegerArray) ShowMessageProc("Failed to read CPIntegerArray from Stream " + Name);
  std::vector<int32_t> values;
  if (!ReadCountedInts(Stream, values)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc("Failed to read CPIntegerArray from Stream " + Name);
    return false;
  }
  Values = std::move(values);
  return true;
}

int32_t TControlledParameterIntegerArray::SaveToStream(std::ostream& Stream) {
  const int32_t n = static_cast<int32_t>(Values.size());
  WriteInt32LE(Stream, ValueTagIntegerArray);
  WriteInt32LE(Stream, n);
  for (int32_t v : Values) WriteInt32LE(Stream, v);
  if (!Stream) {
    ShowMessageProc("Exception in TControlledParameterIntegerArray.SaveToStream, count=" + std::to_string(n));
    return 0;
  }
  return 8 + 4 * n;
}

// ------------------------------------------------------------ colour wheel

void SaveCWDotPoint(std::ostream& Stream, const TCWDotPoint& P) {
  WriteInt32LE(Stream, 1);
  WriteInt32LE(Stream, P.X);
  WriteInt32LE(Stream, P.Y);
  WriteInt32LE(Stream, P.Brightness);
}

bool LoadCWDotPoint(std::istream& Stream, TCWDotPoint& P) {
  int32_t v[4];
  for (int32_t& x : v)
    if (!ReadInt32LE(Stream, x)) return false;
  if (v[0] > 1) ShowMessageProc("Error loading TCWDotPoint, incompatible version");
  P.X = v[1];
  P.Y = v[2];
  P.Brightness = v[3];
  return true;
}

TControlledParameterColorWheel::TControlledParameterColorWheel(TSectionPreset* Owner, TParameterList* List,
                                                               const std::string& Name)
    : TControlledParameter(Owner, List, Name) {}

std::string TControlledParameterColorWheel::GetTag() const { return "colorwheel name=" + Quoted(Name); }

std::string TControlledParameterColorWheel::GetXML() const {
  return "<" + GetTag() + ">\n<x>" + std::to_string(Point.X) + "</x>\n<y>" + std::to_string(Point.Y) +
         "</y>\n<brightness>" + std::to_string(Point.Brightness) + "</brightness>\n</colorwheel>\n";
}

bool TControlledParameterColorWheel::SetFromXML(const std::string& Text) {
  // Strict conversion: a value that is not an integer is an error for the
  // section reader to report; the point then keeps what it had.
  auto strict = [](const std::string& s) {
    int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
      throw std::invalid_argument("'" + s + "' is not a valid integer value");
    return v;
  };
  TCWDotPoint p = Point;
  const struct {
    const char* name;
    int32_t* field;
  } fields[] = {{"x", &p.X}, {"y", &p.Y}, {"brightness", &p.Brightness}};
  for (const auto& f : fields) {
    const std::string s = XMLGetTagContent(Text, f.name, true);
    if (!s.empty()) *f.field = strict(s);
  }
  Point = p;
  return true;
}

bool TControlledParameterColorWheel::LoadFromStream(std::istream& Stream) {
  const std::streampos start = Stream.tellg();
  int32_t tag = 0;
  if (!ReadTag(Stream, tag) || tag != ValueTagColorWheel) {
    ShowMessageProc("Error in TControlledParameterColorWheel.LoadFromStream, data corrupt at position " +
                    PositionText(Stream) + " while reading " + Name);
    return false;
  }
  if (!LoadCWDotPoint(Stream, Point)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc("Error in TControlledParameterColorWheel.LoadFromStream, data corrupt at position " +
                    PositionText(Stream) + " while reading " + Name);
    return false;
  }
  return true;
}

int32_t TControlledParameterColorWheel::SaveToStream(std::ostream& Stream) {
  WriteInt32LE(Stream, ValueTagColorWheel);
  SaveCWDotPoint(Stream, Point);
  return 20;
}

// ----------------------------------------------------------------- values

bool TControlledParameterCurve::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<std::shared_ptr<const TEnvelopeDots>>(&Value);
  return v != nullptr && *v && SameCurve(**v, *Dots);
}

TParameterValue TControlledParameterCurve::CaptureValue(const TParameterValue* Previous) const {
  if (const auto* p = SharedPart<TEnvelopeDots>(Previous); p && *p && SameCurve(**p, *Dots)) return *p;
  return CurveCopy(*Dots);
}

void TControlledParameterCurve::ApplyValue(const TParameterValue& Value) {
  if (const auto* v = std::get_if<std::shared_ptr<const TEnvelopeDots>>(&Value); v && *v) CopyCurve(*Dots, **v);
}

bool TControlledParameterSwitchesArray::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<std::vector<bool>>(&Value);
  return v != nullptr && *v == Switches;
}

TParameterValue TControlledParameterSwitchesArray::CaptureValue(const TParameterValue*) const { return Switches; }

void TControlledParameterSwitchesArray::ApplyValue(const TParameterValue& Value) {
  if (const auto* v = std::get_if<std::vector<bool>>(&Value)) {
    Switches = *v;
    Flags.resize(Switches.size(), false);
  }
}

bool TControlledParameterIntegerArray::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<std::vector<int32_t>>(&Value);
  return v != nullptr && *v == Values;
}

TParameterValue TControlledParameterIntegerArray::CaptureValue(const TParameterValue*) const { return Values; }

void TControlledParameterIntegerArray::ApplyValue(const TParameterValue& Value) {
  if (const auto* v = std::get_if<std::vector<int32_t>>(&Value)) {
    Values = *v;
    Flags.resize(Values.size(), false);
  }
}

bool TControlledParameterColorWheel::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<TCWDotPoint>(&Value);
  return v != nullptr && *v == Point;
}

TParameterValue TControlledParameterColorWheel::CaptureValue(const TParameterValue*) const { return Point; }

void TControlledParameterColorWheel::ApplyValue(const TParameterValue& Value) {
  if (const auto* v = std::get_if<TCWDotPoint>(&Value)) Point = *v;
}
