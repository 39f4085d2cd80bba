#include "io/CurveFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LogGamma.h"
#include "lut/EnvelopeDots.h"
#include "lut/LutTextLines.h"

namespace {

using TPointList = std::vector<TEnvelopePoint>;

std::string NameOf(const std::filesystem::path& fileName) { return fileName.string(); }

// Replaces the curve's points by Points in the given order (no sorting, the
// attributes kept) and publishes the curve once. With EndPoints, a curve
// that keeps its end points gets them where Points leave them out.
void StorePoints(TEnvelopeDots& curve, const TPointList& points, bool endPoints = false) {
  const TEnvelopeDots::TEditScope edit(curve);
  const auto n = static_cast<int32_t>(std::min<size_t>(points.size(), TEnvelopeDots::MaxPoints));
  curve.SetCount(n);
  for (int32_t i = 0; i < n; ++i) {
    curve.Point(i).X = points[static_cast<size_t>(i)].X;
    curve.Point(i).Y = points[static_cast<size_t>(i)].Y;
  }
  if (endPoints && curve.KeepEndPoints) curve.EnsureEndPoints();
  curve.Recalc();
}

// Integer division that rounds to nearest, for the non-negative values the
// formats hold; the truncating form loses a step on every round trip.
int32_t DivRound(int64_t numerator, int64_t denominator) {
  return static_cast<int32_t>((numerator + denominator / 2) / denominator);
}

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// A fresh random (version 4) GUID as 32 upper-case hexadecimal digits; with
// Dashes in the groups 8-4-4-4-12.
std::string NewGuidText(bool dashes) {
  static std::mt19937_64 generator{std::random_device{}()};
  std::array<uint8_t, 16> bytes{};
  for (auto& b : bytes) b = static_cast<uint8_t>(generator() & 0xFF);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (dashes && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
    out.push_back(Hex[bytes[i] >> 4]);
    out.push_back(Hex[bytes[i] & 0x0F]);
  }
  return out;
}

// Text for an XML attribute value or element; control characters that XML
// 1.0 cannot hold at all are dropped.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') out.push_back(ch);
    }
  }
  return out;
}

// Text inside a double-quoted Lua string.
std::string LuaEscape(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

// The 0..255 coordinates of Lightroom and Camera Raw, rounded so that a
// point read back from them lands where it was.
int32_t To255X(int32_t x) { return Clamp255(DivRound(int64_t{x} * 255, TEnvelopeDots::MaxX)); }
int32_t To255Y(int32_t y) { return Clamp255(DivRound(int64_t{y} * 255, TEnvelopeDots::MaxY)); }
int32_t From255X(int32_t x) { return DivRound(int64_t{x} * TEnvelopeDots::MaxX, 255); }
int32_t From255Y(int32_t y) { return DivRound(int64_t{y} * TEnvelopeDots::MaxY, 255); }

// --- .acv ---------------------------------------------------------------

constexpr int32_t ACVMaxSavePoints = 19;
constexpr int32_t ACVMinRecordPoints = 2;
constexpr int32_t ACVMaxRecordPoints = 50;

class TBigEndianReader {
public:
  explicit TBigEndianReader(const std::string& data) : FData(data) {}
  std::optional<uint16_t> Word() {
    if (FPos + 2 > FData.size()) {
      FPos = FData.size();
      return std::nullopt;
    }
    const auto hi = static_cast<uint8_t>(FData[FPos]);
    const auto lo = static_cast<uint8_t>(FData[FPos + 1]);
    FPos += 2;
    return static_cast<uint16_t>(hi << 8 | lo);
  }

private:
  const std::string& FData;
  size_t FPos = 0;
};

void AppendWordBE(std::string& out, int32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// One curve record; nothing when the count is out of range or the file ends
// inside the record.
std::optional<TPointList> ReadACVRecord(TBigEndianReader& reader) {
  const auto count = reader.Word();
  if (!count || *count < ACVMinRecordPoints || *count > ACVMaxRecordPoints) return std::nullopt;
  TPointList points;
  for (int32_t i = 0; i < *count; ++i) {
    const auto output = reader.Word();
    const auto input = reader.Word();
    if (!output || !input || *output > 255 || *input > 255) return std::nullopt;
    points.push_back({*input * TEnvelopeDots::MaxX / 255, *output * TEnvelopeDots::MaxY / 255, 0});
  }
  return points;
}

}  // namespace

bool LoadACVCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                   TEnvelopeDots* Green, TEnvelopeDots* Blue) {
  std::string data;
  LoadFileToStringW(NameOf(FileName), data);
  if (data.size() < 4) {
    ShowMessageProc("LoadACVCurves failed - file " + NameOf(FileName) + " seems to be empty");
    return false;
  }
  if (data[0] != 0 || data[1] != 4 || data[2] != 0 || static_cast<uint8_t>(data[3]) >= 16) {
    ShowMessageProc("LoadACVCurves failed - file " + NameOf(FileName) + " can't be loaded");
    return false;
  }
  TBigEndianReader reader(data);
  reader.Word();
  reader.Word();
  const std::array<TEnvelopeDots*, 4> curves{Master, Red, Green, Blue};
  std::array<std::optional<TPointList>, 4> records;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (curves[i] == nullptr) continue;
    records[i] = ReadACVRecord(reader);
    if (!records[i]) ShowMessageProc("LoadACVCurves failed - curve from file " + NameOf(FileName) + " can't be loaded");
  }
  if (std::none_of(records.begin(), records.end(), [](const auto& r) { return r.has_value(); })) {
    ShowMessageProc("LoadACVCurves failed - file " + NameOf(FileName) + " holds no curve that can be loaded");
    return false;
  }
  for (size_t i = 0; i < curves.size(); ++i)
    if (records[i]) StorePoints(*curves[i], *records[i], true);
  return true;
}

bool SaveACVCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots* Red,
                   const TEnvelopeDots* Green, const TEnvelopeDots* Blue) {
  const std::array<const TEnvelopeDots*, 4> curves{&Master, Red, Green, Blue};
  const std::array<const char*, 4> names{"Master curve", "Red curve", "Green curve", "Blue curve"};
  for (size_t i = 0; i < curves.size(); ++i) {
    if (curves[i] == nullptr) continue;
    const int32_t n = curves[i]->Count();
    if (n > ACVMaxSavePoints) {
      ShowMessageProc("Can not save Curves to ACV: " + std::string(names[i]) + " contains " + std::to_string(n) +
                      " points, while ACV format allows not more than 19. Please remove some points and try again");
      return false;
    }
    // A record the header counts must follow it, or the file is unreadable.
    if (n < ACVMinRecordPoints) {
      ShowMessageProc("SaveACVCurves failed - wrong number of points");
      return false;
    }
  }
  std::string out;
  AppendWordBE(out, 4);
  AppendWordBE(out, static_cast<int32_t>(std::count_if(curves.begin(), curves.end(), [](auto c) { return c; })));
  for (const TEnvelopeDots* curve : curves) {
    if (curve == nullptr) continue;
    AppendWordBE(out, curve->Count());
    for (int32_t i = 0; i < curve->Count(); ++i) {
      AppendWordBE(out, Clamp255(curve->Point(i).Y / 128));
      AppendWordBE(out, To255X(curve->Point(i).X));
    }
  }
  return SaveStringToFileW(NameOf(FileName), out,
                           [&](const std::string&) { ShowMessageProc("Can not create " + NameOf(FileName)); });
}

// --- .lrtemplate --------------------------------------------------------

namespace {

constexpr int32_t LRTemplateMaxPoints = 14;
constexpr const char* CRLF = "\r\n";

std::string FileNameText(const std::filesystem::path& fileName) { return fileName.filename().string(); }

// The name with the first ".lrtemplate" taken out, letter case ignored.
std::string LRTemplatePresetName(const std::filesystem::path& fileName) {
  std::string name = FileNameText(fileName);
  const std::string upper = UpperAscii(name);
  const size_t at = upper.find(".LRTEMPLATE");
  if (at != std::string::npos) name.erase(at, 11);
  return name;
}

void LRLine(std::string& out, int tabs, const std::string& text) {
  out.append(static_cast<size_t>(tabs), '\t');
  out += text;
  out += CRLF;
}

void LRCurveBlock(std::string& out, const std::string& key, const TEnvelopeDots& curve) {
  TEnvelopeDots copy;
  copy.CopyFrom(&curve);
  copy.ReduceToCount(LRTemplateMaxPoints);
  LRLine(out, 3, key + " = {");
  for (int32_t i = 0; i < copy.Count(); ++i) {
    LRLine(out, 4, std::to_string(To255X(copy.Point(i).X)) + ",");
    LRLine(out, 4, std::to_string(To255Y(copy.Point(i).Y)) + ",");
  }
  LRLine(out, 3, "},");
}

std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// A value line: digits, then at most a comma. Anything else is damage.
std::optional<int32_t> LRValue(const std::string& trimmed) {
  size_t digits = 0;
  while (digits < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[digits]))) ++digits;
  if (digits == 0 || digits > 3) return std::nullopt;
  const std::string rest = Trimmed(trimmed.substr(digits));
  if (!rest.empty() && rest != ",") return std::nullopt;
  const int32_t v = std::stoi(trimmed.substr(0, digits));
  if (v > 255) return std::nullopt;
  return v;
}

// The points of the block that starts after line Start; the error text when
// it is damaged. Next is set to the line that closed it.
std::optional<TPointList> ReadLRBlock(const std::vector<std::string>& lines, size_t start, size_t& next,
                                      std::string& error) {
  TPointList points;
  constexpr int32_t NoX = -1;  // the values are 0..255
  int32_t pendingX = NoX;
  for (size_t i = start + 1; i < lines.size(); ++i) {
    const std::string t = Trimmed(lines[i]);
    if (t.empty()) continue;
    if (t.find('}') != std::string::npos) {
      next = i;
      if (pendingX != NoX) {
        error = "a point without its y value at line " + std::to_string(i + 1);
        return std::nullopt;
      }
      if (points.size() < 2) {
        error = "a curve of fewer than two points at line " + std::to_string(i + 1);
        return std::nullopt;
      }
      return points;
    }
    const auto v = LRValue(t);
    if (!v) {
      error = "no value 0..255 at line " + std::to_string(i + 1);
      return std::nullopt;
    }
    if (pendingX == NoX) {
      pendingX = *v;
    } else {
      // Points beyond a curve's capacity are dropped, as a curve cannot hold them.
      if (points.size() < static_cast<size_t>(TEnvelopeDots::MaxPoints))
        points.push_back({From255X(pendingX), From255Y(*v), 0});
      pendingX = NoX;
    }
  }
  error = "the file ends inside a curve";
  return std::nullopt;
}

// The lines of a text whatever its line ends: CR LF, LF or CR alone.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : vantorel::detail::SplitLines(text)) lines.emplace_back(line);
  return lines;
}

}  // namespace

bool SaveLRTemplateCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                          const TEnvelopeDots& Green, const TEnvelopeDots& Blue, const std::string* ExtraSettings) {
  const std::filesystem::path target = FileName.lexically_normal();
  const std::string name = LuaEscape(LRTemplatePresetName(target));
  std::error_code ignored;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);

  std::string out;
  LRLine(out, 0, "s = {");
  LRLine(out, 1, "id = \"" + NewGuidText(true) + "\",");
  LRLine(out, 1, "internalName = \"" + name + "\",");
  LRLine(out, 1, "title = \"" + name + "\",");
  LRLine(out, 1, "type = \"Develop\",");
  LRLine(out, 1, "value = {");
  LRLine(out, 2, "settings = {");
  if (ExtraSettings != nullptr) LRLine(out, 0, *ExtraSettings);
  LRLine(out, 3, "ParametricDarks = 0,");
  LRLine(out, 3, "ParametricHighlightSplit = 75,");
  LRLine(out, 3, "ParametricHighlights = 0,");
  LRLine(out, 3, "ParametricLights = 0,");
  LRLine(out, 3, "ParametricMidtoneSplit = 50,");
  LRLine(out, 3, "ParametricShadowSplit = 25,");
  LRLine(out, 3, "ParametricShadows = 0,");
  LRLine(out, 3, "ProcessVersion = \"6.7\",");
  LRLine(out, 3, "ToneCurveName2012 = \"Custom\",");
  LRCurveBlock(out, "ToneCurvePV2012", Master);
  LRCurveBlock(out, "ToneCurvePV2012Blue", Blue);
  LRCurveBlock(out, "ToneCurvePV2012Green", Green);
  LRCurveBlock(out, "ToneCurvePV2012Red", Red);
  LRLine(out, 2, "},");
  LRLine(out, 2, "uuid = \"" + NewGuidText(true) + "\",");
  LRLine(out, 1, "},");
  LRLine(out, 1, "version = 0,");
  out += "}";

  return WriteFileAtomically(target, out, [&](const TFileWriteFailure& failure) {
    ShowMessageProc("Error #" + std::to_string(failure.Error) + " saving LRTemplate curves: can't write to " +
                    NameOf(target));
  });
}

bool LoadLRTemplateCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                          TEnvelopeDots* Green, TEnvelopeDots* Blue) {
  std::string text;
  if (!LoadFileToStringW(NameOf(FileName), text)) {
    ShowMessageProc("LoadLRTemplateCurves failed - file " + NameOf(FileName) + " can't be read");
    return false;
  }
  const std::vector<std::string> lines = SplitLines(text);
  const std::array<TEnvelopeDots*, 4> curves{Master, Red, Green, Blue};
  const std::array<const char*, 4> keys{"TONECURVEPV2012 ", "TONECURVEPV2012RED", "TONECURVEPV2012GREEN",
                                        "TONECURVEPV2012BLUE"};
  std::array<std::optional<TPointList>, 4> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string upper = UpperAscii(lines[i]);
    for (size_t k = 0; k < keys.size(); ++k) {
      if (upper.find(keys[k]) == std::string::npos) continue;
      std::string error;
      size_t next = i;
      found[k] = ReadLRBlock(lines, i, next, error);
      if (!found[k]) {
        ShowMessageProc("LoadLRTemplateCurves failed - file " + NameOf(FileName) + " can't be loaded: " + error);
        return false;
      }
      i = next;
      break;
    }
  }
  // A file with no curve block for any curve asked for is no curve file of
  // this kind: loading it would change nothing yet count as an edit.
  bool any = false;
  for (size_t k = 0; k < curves.size(); ++k) any = any || (curves[k] != nullptr && found[k]);
  if (!any) {
    ShowMessageProc("LoadLRTemplateCurves failed - file " + NameOf(FileName) + " holds no ToneCurvePV2012 curve");
    return false;
  }
  for (size_t k = 0; k < curves.size(); ++k)
    if (curves[k] != nullptr && found[k]) StorePoints(*curves[k], *found[k]);
  return true;
}

// --- .xmp ---------------------------------------------------------------

namespace {

// The file's name without a 3- or 4-character extension.
std::string XMPPresetName(const std::filesystem::path& fileName) {
  const std::string ext = fileName.extension().string();
  if (ext.size() == 4 || ext.size() == 5) return fileName.stem().string();
  return FileNameText(fileName);
}

std::string XMPAltElement(const std::string& tag, const std::string& item) {
  std::string out = "   <crs:" + tag + ">\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\"";
  out += item.empty() ? "/>" : ">" + item + "</rdf:li>";
  return out + "\n    </rdf:Alt>\n   </crs:" + tag + ">";
}

void XMPItem(std::string& out, const std::string& item) {
  out += item;
  out += CRLF;
}

void XMPPoints(std::string& out, const TEnvelopeDots& curve) {
  for (int32_t i = 0; i < curve.Count(); ++i)
    XMPItem(out, "     <rdf:li>" + std::to_string(To255X(curve.Point(i).X)) + ", " +
                     std::to_string(To255Y(curve.Point(i).Y)) + "</rdf:li>");
}

}  // namespace

bool SaveXMPCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                   const TEnvelopeDots& Green, const TEnvelopeDots& Blue, const std::string* ExtraSettings) {
  static constexpr std::array<std::pair<const char*, const char*>, 24> Attributes{{
      {"PresetType", "Normal"},
      {"Cluster", ""},
      {"UUID", nullptr},
      {"SupportsAmount", "False"},
      {"SupportsColor", "True"},
      {"SupportsMonochrome", "True"},
      {"SupportsHighDynamicRange", "True"},
      {"SupportsNormalDynamicRange", "True"},
      {"SupportsSceneReferred", "True"},
      {"SupportsOutputReferred", "True"},
      {"CameraModelRestriction", ""},
      {"Copyright", ""},
      {"ContactInfo", ""},
      {"Version", "10.3"},
      {"ProcessVersion", "6.7"},
      {"ParametricShadows", "0"},
      {"ParametricDarks", "0"},
      {"ParametricLights", "0"},
      {"ParametricHighlights", "0"},
      {"ParametricShadowSplit", "25"},
      {"ParametricMidtoneSplit", "50"},
      {"ParametricHighlightSplit", "75"},
      {"ConvertToGrayscale", "False"},
      {"ToneCurveName2012", "Custom"},
  }};
  const std::string name = XmlEscape(XMPPresetName(FileName));
  std::string header =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140 79.160451, 2017/05/06-01:08:21        "
      "\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n";
  for (const auto& [key, value] : Attributes)
    header += "   crs:" + std::string(key) + "=\"" + (value ? value : NewGuidText(false)) + "\"\n";
  header += (ExtraSettings ? *ExtraSettings : std::string()) + "\n";
  header += "   crs:HasSettings=\"True\">\n";
  header += XMPAltElement("Name", name) + "\n" + XMPAltElement("ShortName", "") + "\n" +
            XMPAltElement("SortName", name) + "\n" + XMPAltElement("Group", "Vantorel") + "\n" +
            XMPAltElement("Description", "") + "\n";
  header += "   <crs:ToneCurvePV2012>\n    <rdf:Seq>";

  std::string out;
  XMPItem(out, header);
  XMPPoints(out, Master);
  XMPItem(out, "    </rdf:Seq>\n   </crs:ToneCurvePV2012>\n   <crs:ToneCurvePV2012Red>\n    <rdf:Seq>");
  XMPPoints(out, Red);
  XMPItem(out, "    </rdf:Seq>\n   </crs:ToneCurvePV2012Red>\n   <crs:ToneCurvePV2012Green>\n    <rdf:Seq>\n");
  XMPPoints(out, Green);
  XMPItem(out, "    </rdf:Seq>\n   </crs:ToneCurvePV2012Green>\n   <crs:ToneCurvePV2012Blue>\n    <rdf:Seq>\n");
  XMPPoints(out, Blue);
  XMPItem(out,
          "    </rdf:Seq>\n   </crs:ToneCurvePV2012Blue>\n   <crs:Look\n    crs:Name=\"\"/>\n  </rdf:Description>\n"
          " </rdf:RDF>\n</x:xmpmeta>\n");
  return SaveStringToFileW(NameOf(FileName), out, [](const std::string& text) { ShowMessageProc(text); });
}

// --- .rtc ---------------------------------------------------------------

namespace {

constexpr int32_t RTCMergeTolerance = 100;

// The whole field as a decimal number; nothing when any of it is not.
std::optional<double> WholeNumber(const std::string& field) {
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (const char ch : line + ' ') {
    if (ch == ' ' || ch == '\t' || ch == '\r') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field.push_back(ch);
    }
  }
  return fields;
}

}  // namespace

bool SaveRTCCurve(const std::filesystem::path& FileName, const TEnvelopeDots& Curve) {
  std::string out = "Spline\n";
  for (int32_t i = 0; i < Curve.Count(); ++i) {
    // Y over the curve's own top value, so that 32767 is written as 1 and reads back as 32767.
    out += FloatToStrDec5(static_cast<float>(Curve.Point(i).X / double{TEnvelopeDots::MaxX})) + " " +
           FloatToStrDec5(static_cast<float>(Curve.Point(i).Y / double{TEnvelopeDots::MaxY})) + "\n";
  }
  return SaveStringToFileW(NameOf(FileName), out, [](const std::string& text) { ShowMessageProc(text); });
}

bool LoadRTCCurve(const std::filesystem::path& FileName, TEnvelopeDots& Curve) {
  std::string text;
  if (!LoadFileToStringW(NameOf(FileName), text)) {
    ShowMessageProc("Failed to read JSON Curves from " + NameOf(FileName));
    return false;
  }
  std::vector<std::pair<int32_t, int32_t>> points;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() <= 2 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const std::vector<std::string> fields = Fields(line);
    const auto x = fields.size() >= 2 ? WholeNumber(fields[0]) : std::nullopt;
    const auto y = fields.size() >= 2 ? WholeNumber(fields[1]) : std::nullopt;
    if (!x || !y) {
      ShowMessageProc("Failed to read RTC curve from " + NameOf(FileName) + ": no x y pair at line " +
                      std::to_string(i + 1));
      return false;
    }
    if (*x >= 0 && *x <= 1 && *y >= 0 && *y <= 1)
      points.emplace_back(RoundHalfEven<int32_t>(*x * TEnvelopeDots::MaxX),
                          RoundHalfEven<int32_t>(*y * TEnvelopeDots::MaxY));
  }
  if (points.empty()) {
    ShowMessageProc("Failed to read RTC curve from " + NameOf(FileName) + ": the file holds no curve point");
    return false;
  }
  const TEnvelopeDots::TEditScope edit(Curve);
  for (const auto& [x, y] : points) Curve.AddPoint(x, y, RTCMergeTolerance);
  return true;
}

// --- 1-D cube -------------------------------------------------------------

bool SaveCurveAs1DCube(const std::filesystem::path& FileName, const TEnvelopeDots& Curve, uint8_t GammaId) {
  std::string out = "LUT_1D_SIZE 256\nDOMAIN_MIN\t0.0 0.0 0.0\nDOMAIN_MAX\t1.0 1.0 1.0\n";
  for (int i = 0; i < 256; ++i) {
    const double v = Curve.GetValueS(static_cast<float>(i / 255.0 * TEnvelopeDots::MaxX)) / double{TEnvelopeDots::MaxY};
    const std::string b = FloatToStrDec5(GammaToLinear(GammaId, static_cast<float>(v)));
    out += b + " " + b + " " + b + "\n";
  }
  return SaveStringToFileW(NameOf(FileName), out, [](const std::string& text) { ShowMessageProc(text); });
}

// --- .copreset ------------------------------------------------------------

namespace {

std::string CaptureOneCurveValue(const TEnvelopeDots& curve) {
  std::string value;
  for (int32_t i = 0; i < curve.Count(); ++i) {
    if (i > 0) value += ";";
    value += FloatToStrDec4(static_cast<float>(curve.Point(i).X / double{TEnvelopeDots::MaxX})) + "," +
             FloatToStrDec4(static_cast<float>(curve.Point(i).Y / double{TEnvelopeDots::MaxY}));
  }
  return value;
}

std::string CaptureOneEntry(const std::string& key, const std::string& value) {
  return "\t<E K=\"" + key + "\" V=\"" + XmlEscape(value) + "\" />\r\n";
}

// The name with every ".copreset" taken out; another letter case stays.
std::string CaptureOnePresetName(const std::filesystem::path& fileName) {
  std::string name = FileNameText(fileName);
  for (size_t at; (at = name.find(".copreset")) != std::string::npos;) name.erase(at, 9);
  return name;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The points of one entry line; the report text when it is missing or damaged.
std::optional<TPointList> ParseCaptureOneCurve(const std::string& line, std::string& error) {
  std::string value;
  const size_t v = line.find("V=");
  if (v != std::string::npos && v + 2 < line.size() && line[v + 2] == '"') {
    const size_t end = line.find('"', v + 3);
    if (end != std::string::npos) value = line.substr(v + 3, end - v - 3);
  }
  if (value.empty()) {
    error = "Failed to parse Capture One curve preset";
    return std::nullopt;
  }
  const std::vector<std::string> pairs = SplitAt(value, ';');
  if (pairs.size() < 2) {
    error = "Failed to parse Capture One curve preset, error 2";
    return std::nullopt;
  }
  TPointList points;
  for (const std::string& pair : pairs) {
    const size_t comma = pair.find(',');
    const auto x = comma == std::string::npos ? std::nullopt : WholeNumber(pair.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : WholeNumber(pair.substr(comma + 1));
    if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1) {
      error = "Failed to parse Capture One curve preset, error 3";
      return std::nullopt;
    }
    if (points.size() < static_cast<size_t>(TEnvelopeDots::MaxPoints))
      points.push_back(
          {RoundHalfEven<int32_t>(*x * TEnvelopeDots::MaxX), RoundHalfEven<int32_t>(*y * TEnvelopeDots::MaxY), 0});
  }
  return points;
}

}  // namespace

bool SaveCaptureOneCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                          const TEnvelopeDots& Green, const TEnvelopeDots& Blue, const TEnvelopeDots& Luminance) {
  std::string out = "<?xml version=\"1.0\"?>\r\n<SL Engine=\"1200\">\r\n";
  out += CaptureOneEntry("GradationCurve", CaptureOneCurveValue(Master));
  out += CaptureOneEntry("GradationCurveBlue", CaptureOneCurveValue(Blue));
  out += CaptureOneEntry("GradationCurveGreen", CaptureOneCurveValue(Green));
  out += CaptureOneEntry("GradationCurveRed", CaptureOneCurveValue(Red));
  out += CaptureOneEntry("GradationCurveY", CaptureOneCurveValue(Luminance));
  out += CaptureOneEntry("Name", CaptureOnePresetName(FileName));
  out += CaptureOneEntry("StyleSource", "Curve");
  out += CaptureOneEntry("UUID", "{" + NewGuidText(true) + "}");
  out += "</SL>";
  return SaveStringToFileW(NameOf(FileName), out, [](const std::string& text) { ShowMessageProc(text); });
}

bool LoadCaptureOneCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                          TEnvelopeDots* Green, TEnvelopeDots* Blue, TEnvelopeDots* Luminance) {
  std::string text;
  if (!LoadFileToStringW(NameOf(FileName), text)) {
    ShowMessageProc("Failed to load " + NameOf(FileName));
    return false;
  }
  const std::vector<std::string> lines = SplitLines(text);
  const std::array<std::pair<const char*, TEnvelopeDots*>, 5> entries{{{"GradationCurve", Master},
                                                                       {"GradationCurveBlue", Blue},
                                                                       {"GradationCurveGreen", Green},
                                                                       {"GradationCurveRed", Red},
                                                                       {"GradationCurveY", Luminance}}};
  bool any = false;
  for (const auto& [key, curve] : entries) {
    if (curve == nullptr) continue;
    const std::string start = "<E K=\"" + std::string(key) + "\"";
    std::string line;
    for (const std::string& l : lines)
      if (l.find(start) != std::string::npos) {
        line = l;
        break;
      }
    std::string error;
    if (const auto points = ParseCaptureOneCurve(line, error)) {
      StorePoints(*curve, *points);
      any = true;
    } else {
      ShowMessageProc(error);
    }
  }
  if (!any)
    ShowMessageProc("LoadCaptureOneCurves failed - file " + NameOf(FileName) + " holds no curve that can be loaded");
  return any;
}

// --- JSON tone-response curves ---------------------------------------------

namespace {

constexpr int JSONSteps = 256;
constexpr int JSONPointEvery = 4;

// The array of the key (of the first array when the key is missing).
std::optional<std::string> JSONArrayText(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\":");
  const size_t from = at == std::string::npos ? 0 : at + key.size() + 3;
  const size_t open = text.find('[', from);
  if (open == std::string::npos) return std::nullopt;
  const size_t close = text.find(']', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// The sampled points of one array: the values before its last comma spread
// over 0..1 and coded in ProPhoto's gamma. Nothing when a value is not a
// number or there is no comma at all.
std::optional<std::vector<std::pair<int32_t, int32_t>>> JSONParseCurve(const std::string& arrayText) {
  std::string packed;
  for (const char ch : arrayText)
    if (ch != '\n' && ch != '\r' && ch != ' ' && ch != '\t') packed.push_back(ch);
  std::vector<std::string> fields = SplitAt(packed, ',');
  // The value after the last comma is not used: arrays are written with one
  // entry past the last step.
  fields.pop_back();
  if (fields.empty()) return std::nullopt;
  std::vector<double> values;
  for (const std::string& field : fields) {
    const auto v = WholeNumber(field);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  std::vector<std::pair<int32_t, int32_t>> points;
  const auto count = static_cast<int64_t>(values.size());
  for (int q = 0; q <= JSONSteps; q += JSONPointEvery) {
    const double x = static_cast<double>(q) / JSONSteps;
    const double v = std::clamp(values[static_cast<size_t>((count - 1) * q / JSONSteps)], 0.0, 1.0);
    const double y = LinearToProPhoto(static_cast<float>(v));
    points.emplace_back(RoundHalfEven<int32_t>(x * TEnvelopeDots::MaxX),
                        RoundHalfEven<int32_t>(y * (TEnvelopeDots::MaxY + 1)));
  }
  return points;
}

}  // namespace

bool LoadJSONCurves(const std::filesystem::path& FileName, TEnvelopeDots* Red, TEnvelopeDots* Green,
                    TEnvelopeDots* Blue) {
  std::string text;
  if (!LoadFileToStringW(NameOf(FileName), text)) {
    ShowMessageProc("Failed to read JSON Curves from " + NameOf(FileName));
    return false;
  }
  const std::array<std::pair<const char*, TEnvelopeDots*>, 3> entries{
      {{"RedTRC", Red}, {"GreenTRC", Green}, {"BlueTRC", Blue}}};
  std::array<std::vector<std::pair<int32_t, int32_t>>, 3> curves;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto array = JSONArrayText(text, entries[i].first);
    const auto points = array ? JSONParseCurve(*array) : std::nullopt;
    if (!points) {
      ShowMessageProc("Failed to read JSON Curves from " + NameOf(FileName) + ": no array of numbers for " +
                      entries[i].first);
      return false;
    }
    curves[i] = *points;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    TEnvelopeDots* curve = entries[i].second;
    if (curve == nullptr) continue;
    const TEnvelopeDots::TEditScope edit(*curve);
    curve->Clear();
    for (const auto& [x, y] : curves[i]) curve->AddPoint(x, y, 100);
    curve->Recalc();
  }
  return true;
}
