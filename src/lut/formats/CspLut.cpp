/*
 * Reads a .csp text into a T3DLut and writes one back as text. The reader walks the lines with a
 * single forward index, from header through optional metadata, pre-LUTs and sizes to the nodes,
 * and refuses at the first line that breaks the shape. Nodes go into a separate cube that is
 * committed to the caller's LUT after the last check, so a refusal in the parser leaves that LUT
 * as it was. The writer produces the shape the reader accepts, and the format entry hands both to
 * the shared LUT code.
 */
#include "lut/formats/CspLut.h"

#include <vector>

#include "base/MiscPortable.h"
#include "lut/LutTextLines.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"

using vantorel::detail::CommitText;
using vantorel::detail::FreshCube;
using vantorel::detail::MaxLevels;
using vantorel::detail::ParseInt;
using vantorel::detail::ReadBlobSection;
using vantorel::detail::ReadValueField;
using vantorel::detail::SplitFields;
using vantorel::detail::SplitLines;
using vantorel::detail::TrimBlanks;

namespace {

// Pre-LUTs longer than this are no shaper any writer makes; the bound keeps
// a damaged count from asking for a huge list.
constexpr int64_t kMaxPreLutPoints = 65536;

}  // namespace

// With a null lut no format check is made and the result is true even for text that is no CSP
// file. With a LUT, blobs are collected only once the whole cube has been accepted, so a refused
// file adds none.
bool LoadFromCSP(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                 TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  if (!lut) {
    if (readBlob) ReadBlobSection(lines, 0, blobList);
    return true;
  }
  const std::string corrupt = "CSP Import - Corrupt file: " + name;
  auto number = [](size_t i) { return static_cast<int64_t>(i) + 1; };
  auto refuseAt = [&](const std::string& text, size_t line, const std::string& detail = {}) {
    report.Add(name, number(line), TextAtLine(text, number(line), detail));
    return false;
  };
  // The parts of the file are lines that are not empty, with any number of
  // empty lines between them.
  size_t at = 0;
  // Stops on the found line without consuming it, so each caller must advance at itself, or the
  // same line is read again as the next part.
  auto nextLine = [&]() {
    while (at < lines.size() && TrimBlanks(lines[at]).empty()) ++at;
    return at < lines.size();
  };
  // A file that ends early is refused at its last line.
  auto endsAt = [&](const std::string& what) {
    if (!lines.empty()) return refuseAt(corrupt, lines.size() - 1, "the file ends before " + what);
    report.Add(name, 0, "Failed to read CSP LUT from " + name);
    return false;
  };

  if (!nextLine()) return endsAt("the CSPLUTV100 line");
  // This line must match in its exact case, while 3D and the metadata markers are upper-cased
  // before they are compared.
  if (TrimBlanks(lines[at]) != "CSPLUTV100") return refuseAt(corrupt, at, "the first line is not CSPLUTV100");
  ++at;
  if (!nextLine()) return endsAt("the 3D line");
  if (UpperAscii(TrimBlanks(lines[at])) != "3D")
    return refuseAt("CSP Import error, only 3D LUTs are read: " + name, at);
  ++at;
  // If the file ends here, the block is skipped and the first pre-LUT's nextLine reports the early
  // end.
  if (nextLine() && UpperAscii(TrimBlanks(lines[at])) == "BEGIN METADATA") {
    const size_t begin = at;
    while (++at < lines.size() && UpperAscii(TrimBlanks(lines[at])) != "END METADATA") {
    }
    if (at == lines.size()) return refuseAt(corrupt, begin, "a metadata block without END METADATA");
    ++at;
  }

  // The pre-LUTs: each maps its channel's input to the cube's 0..1. Only
  // the identity leaves the cube the whole transform.
  for (int channel = 0; channel < 3; ++channel) {
    if (!nextLine()) return endsAt("the three pre-LUTs");
    // The index is kept because at moves on to the values, and a pre-LUT that is no identity is
    // reported at its count line.
    const size_t countLine = at++;
    const std::vector<std::string_view> head = SplitFields(lines[countLine]);
    int64_t count = 0;
    if (head.size() != 1 || !ParseInt(head[0], count) || count < 2 || count > kMaxPreLutPoints)
      return refuseAt(corrupt, countLine, "not a pre-LUT point count of 2 to " + std::to_string(kMaxPreLutPoints));
    std::vector<float> values[2];
    // First the input row, then the output row. The index moves on only after a whole row is read,
    // so a bad value is reported at its own line.
    for (auto& side : values) {
      if (!nextLine()) return endsAt("the three pre-LUTs");
      const std::vector<std::string_view> f = SplitFields(lines[at]);
      if (static_cast<int64_t>(f.size()) != count)
        return refuseAt(corrupt, at, std::to_string(f.size()) + " values where the pre-LUT has " +
                                         std::to_string(count) + " points");
      side.resize(f.size());
      for (size_t i = 0; i < f.size(); ++i) {
        const std::string problem = ReadValueField(f[i], side[i]);
        if (!problem.empty()) return refuseAt(corrupt, at, problem);
      }
      ++at;
    }
    const std::vector<float>& in = values[0];
    // The rows must be equal to the last bit, run from 0 to 1 and rise strictly: "0 0.5 1" twice
    // passes, "0 0.5 0.5 1" twice does not. The count of at least 2 makes front and back valid.
    bool identity = in == values[1] && in.front() == 0.0f && in.back() == 1.0f;
    for (size_t i = 1; identity && i < in.size(); ++i) identity = in[i] > in[i - 1];
    if (!identity)
      return refuseAt("CSP Import error, a pre-LUT other than the identity is not supported: " + name, countLine);
  }

  if (!nextLine()) return endsAt("the cube's sizes");
  const size_t sizeLine = at++;
  const std::vector<std::string_view> sizes = SplitFields(lines[sizeLine]);
  int64_t n[3] = {0, 0, 0};
  // The field count is tested first in the condition, so sizes[a] is never read beyond a shorter
  // line.
  for (size_t a = 0; a < 3; ++a)
    if (sizes.size() != 3 || sizes[a].size() > 12 || !ParseInt(sizes[a], n[a]) || n[a] < 2 || n[a] > MaxLevels)
      return refuseAt(corrupt, sizeLine, "not three cube sizes of 2 to " + std::to_string(MaxLevels));
  if (n[1] != n[0] || n[2] != n[0])
    return refuseAt("CSP Import error, a cube of different sizes per axis is not supported: " + name, sizeLine);

  // A size of 33 gives 33 * 33 * 33 = 35937 nodes. The size was limited above, so the product
  // cannot overflow.
  const int64_t count = n[0] * n[0] * n[0];
  const std::string endsEarly = std::to_string(count) + " data lines of a " + std::to_string(n[0]) + "-level cube";
  // Fewer lines than nodes cannot hold the cube: said before the LUT is
  // allocated for it.
  if (static_cast<int64_t>(lines.size() - at) < count) return endsAt("the " + endsEarly);
  T3DLut fresh;
  if (!FreshCube(fresh, n[0], "T3DLut.LoadFromCSP", name, report)) return false;
  float* planes[3] = {fresh.R.get(), fresh.G.get(), fresh.B.get()};
  // The step of at leaves it just after the last node's line when the loop ends; the trailing-data
  // check and the blob scan both start there. Node k goes straight to index k of each plane, red
  // fastest: with 33 levels, k = 33 is red 0, green 1, blue 0.
  for (int64_t k = 0; k < count; ++k, ++at) {
    if (!nextLine()) return endsAt("the " + endsEarly);
    std::string_view rest = lines[at], f[3];
    for (auto& field : f) field = vantorel::detail::NextField(rest);
    // An empty third field means too few numbers, and anything left after it means too many.
    if (f[2].empty() || !vantorel::detail::NextField(rest).empty())
      return refuseAt(corrupt, at, "not a line of three numbers");
    for (int c = 0; c < 3; ++c) {
      const std::string problem = ReadValueField(f[c], planes[c][k]);
      if (!problem.empty()) return refuseAt(corrupt, at, problem);
    }
  }
  // After the cube only comment lines (a carried preset among them) may
  // follow: anything else means the size or the data is damaged.
  for (size_t i = at; i < lines.size(); ++i) {
    const std::string t = TrimBlanks(lines[i]);
    if (!t.empty() && t[0] != '#')
      return refuseAt(corrupt, i, "data beyond the " + std::to_string(count) + " lines of the cube");
  }
  // No tags are read from a .csp file, so a default T3DLut is passed where the .cube reader passes
  // the tags it found.
  CommitText(*lut, fresh, name, T3DLut{});
  if (readBlob) ReadBlobSection(lines, at, blobList);
  return true;
}

bool LoadFromCSPFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                     TBlobList& blobList) {
  return vantorel::detail::ReadTextLutFile(&LoadFromCSP, "CSP", lut, fileName, report, readBlob, blobList);
}

std::string SaveToCSP(const T3DLut& lut, std::string_view preset) {
  using namespace vantorel::detail;
  std::string out = "CSPLUTV100\n3D\n\n";
  // Equal rows from 0 to 1 are what the reader's identity test requires; other values here would
  // make it refuse the exported file.
  for (int channel = 0; channel < 3; ++channel) out += "2\n0.0 1.0\n0.0 1.0\n";
  out += '\n';
  for (int axis = 0; axis < 3; ++axis) {
    if (axis) out += ' ';
    AppendLutInt(out, lut.NumLevels);
  }
  out += '\n';
  AppendFloatNodesRedFastest(out, lut);
  // The preset must follow the nodes, since the reader looks for blobs only after the cube and
  // refuses lines there that do not begin with "#".
  AppendPresetLines(out, preset);
  return out;
}

const TLutFormat& CspLutFormat() {
  // Built once on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const TLutFormat format{.Number = 3,
                                 .Name = "CSP",
                                 .Extensions = {".CSP"},
                                 .Writer = LutWriter(&WriteTextLut<&SaveToCSP>),
                                 .Read = &ReadTextLut<&LoadFromCSPFile>,
                                 .InOpenDialog = false};
  return format;
}
