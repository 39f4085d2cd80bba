// The chart file (.cie, .txt): CGATS-like text with a header of keywords, a
// column header between BEGIN_DATA_FORMAT and END_DATA_FORMAT and one patch a
// line between BEGIN_DATA and END_DATA. The reader builds a table of its own
// and hands it over only when the whole file made sense.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "base/WideStringList.h"
#include "matching/ChartFiles.h"
#include "matching/ChartTable.h"

namespace {

// Past this many cells a "chart" is a damaged file, not a card.
constexpr int64_t kMaxCells = 100000;

// The file's lines as the string lists split them, tabs made blanks and
// trimmed.
std::vector<std::string> SplitLines(const std::string& text) {
  TWideStringList list;
  list.SetTextStr(text);
  std::vector<std::string> lines = list.ToStringList();
  for (std::string& line : lines) {
    line = NormalizeBlanks(line);
    TrimLeftBlanks(line);
    TrimRightBlanks(line);
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t j = line.find(' ', i);
    if (i < line.size()) out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    i = j == std::string::npos ? line.size() : j;
  }
  return out;
}

std::string Field(const std::vector<std::string>& fields, int64_t index) {
  return index >= 0 && index < int64_t(fields.size()) ? fields[size_t(index)] : std::string();
}

// The second field of the first line holding Key and a blank.
std::string KeyValue(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& line : lines)
    if (line.find(key + " ") != std::string::npos) return Field(Fields(line), 1);
  return {};
}

int64_t FindLineIgnoringCase(const std::vector<std::string>& lines, const std::string& upperText) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (UpperAscii(lines[i]) == upperText) return int64_t(i);
  return -1;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One or two capitals followed by digits only: a cell name such as "A01" or "AB12".
bool IsLetterDigitsName(const std::string& s) {
  size_t letters = 0;
  while (letters < s.size() && IsUpper(s[letters])) ++letters;
  if (letters < 1 || letters > 2 || letters == s.size()) return false;
  return std::all_of(s.begin() + int64_t(letters), s.end(), IsDigit);
}

// The letter number of a name ("A" 0, "Z" 25, "AA" 26) and its number part.
void SplitName(const std::string& name, int64_t& letters, int64_t& number) {
  if (name.size() >= 2 && IsUpper(name[1])) {
    letters = (int64_t(name[0]) - 'A' + 1) * 26 + (int64_t(name[1]) - 'A');
    number = StrToIntLoose(name.substr(2));
  } else {
    letters = int64_t(name[0]) - 'A';
    number = StrToIntLoose(name.substr(1));
  }
}

struct TParseFailure {
  std::string Text;
};

}  // namespace

bool ParseTessellonText(const std::string& text, TTessellonTable& table, std::string& error) {
  error.clear();
  try {
    const std::vector<std::string> lines = SplitLines(text);
    const int64_t S = StrToIntLoose(KeyValue(lines, "NUMBER_OF_SETS"));
    int64_t columns = StrToIntLoose(RemoveChar(KeyValue(lines, "LGOROWLENGTH"), '"'));
    if (columns < 1) columns = 4;
    if (S < 3) throw TParseFailure{"Parsing error #0 - Number of sets <3"};
    // A row longer than the whole card would leave no rows to divide by.
    if (columns > S) throw TParseFailure{"Parsing error #0 - Row length above number of sets"};
    int64_t rows = S / columns;

    const int64_t format = FindLineIgnoringCase(lines, "BEGIN_DATA_FORMAT");
    if (format < 0 || format + 1 >= int64_t(lines.size())) throw TParseFailure{"Parsing error #1"};
    const std::vector<std::string> header = Fields(UpperAscii(lines[size_t(format + 1)]));
    auto position = [&](const char* name) {
      const auto it = std::find(header.begin(), header.end(), name);
      return it == header.end() ? int64_t(-1) : int64_t(it - header.begin());
    };
    const int64_t posL = position("LAB_L"), posA = position("LAB_A"), posB = position("LAB_B");
    int64_t posName = position("SAMPLE_NAME");
    if (posL <= 0) throw TParseFailure{"Parsing error #2 - Can not find LAB_L column"};
    if (posA <= 0) throw TParseFailure{"Parsing error #2 - Can not find LAB_A column"};
    if (posB <= 0) throw TParseFailure{"Parsing error #2 - Can not find LAB_B column"};

    const int64_t data = FindLineIgnoringCase(lines, "BEGIN_DATA");
    // The S data lines and the line that ends them.
    if (data < 0 || int64_t(lines.size()) - 1 - data < S + 1) throw TParseFailure{"Parsing error #3"};
    std::vector<std::vector<std::string>> dataFields(static_cast<size_t>(S));
    for (int64_t w = 0; w < S; ++w) dataFields[size_t(w)] = Fields(lines[size_t(data + 1 + w)]);

    // Without a name column, a first column of cell names such as "A01"
    // (letter the row, number the column, as the reference files of the
    // cards name them) places each patch in its cell.
    const bool cellIds = posName < 0 && std::all_of(dataFields.begin(), dataFields.end(),
                                                    [](const auto& f) { return IsLetterDigitsName(Field(f, 0)); });

    int64_t nA = 0, nGS = 0, origin = 1;
    for (int64_t w = 0; w < S; ++w) {
      const auto& f = dataFields[size_t(w)];
      const std::string& line = lines[size_t(data + 1 + w)];
      const std::string f0 = Field(f, 0), f1 = Field(f, 1);
      if ((!line.empty() && line[0] == 'A') || (f1.size() >= 2 && f1[0] == 'A' && IsDigit(f1[1]))) ++nA;
      if (f0.size() >= 3 && f0.compare(0, 2, "GS") == 0 && IsDigit(f0[2])) ++nGS;
      if (f0.size() >= 3 && f0.compare(0, 3, "GS0") == 0) origin = 0;
    }

    std::vector<int64_t> cellRow, cellColumn;
    if (cellIds) {
      std::vector<int64_t> letterValues;
      int64_t smallest = INT64_MAX;
      for (const auto& f : dataFields) {
        int64_t letters = 0, number = 0;
        SplitName(Field(f, 0), letters, number);
        letterValues.push_back(letters);
        cellRow.push_back(letters);
        cellColumn.push_back(number);
        smallest = std::min(smallest, number);
      }
      std::sort(letterValues.begin(), letterValues.end());
      letterValues.erase(std::unique(letterValues.begin(), letterValues.end()), letterValues.end());
      rows = int64_t(letterValues.size());
      columns = S / rows;
      for (size_t w = 0; w < cellRow.size(); ++w) {
        cellRow[w] = std::lower_bound(letterValues.begin(), letterValues.end(), cellRow[w]) - letterValues.begin();
        cellColumn[w] -= std::min<int64_t>(smallest, 1);
      }
    } else {
      if (nA > 0) rows = nA;
      if (nA < nGS) {
        nA = nGS;
        rows = nGS;
        posName = 0;
      }
      if (nA == 0) {
        columns = S / rows;
      } else {
        int64_t d = -1, previous = -1;
        for (int64_t w = 0; w < S; ++w) {
          const std::string name = posName >= 0 ? Field(dataFields[size_t(w)], posName) : std::string();
          int64_t letters = -1, number = 0;
          if (!name.empty()) SplitName(name, letters, number);
          if (w == 0 || letters != previous) ++d;
          previous = letters;
        }
        columns = (d < 2 || d >= S / 2) ? S / rows : d + 1;
      }
    }
    // Fewer than three cells is no chart, whatever the names made of the lines.
    if (columns * rows < 3) throw TParseFailure{"Parsing error #0 - Number of sets <3"};
    if (columns < 1 || rows < 1 || columns * rows > kMaxCells)
      throw TParseFailure{"Parsing error #3 - Table size " + std::to_string(columns) + "x" + std::to_string(rows)};

    TTessellonTable read;
    read.SetCount(int32_t(columns * rows));
    read.Columns = int32_t(columns);
    read.Rows = int32_t(rows);
    read.ClearPatches();
    int64_t c = 0, previousLetters = -1;
    std::string lastName;
    for (int64_t w = 0; w < S; ++w) {
      const auto& f = dataFields[size_t(w)];
      int64_t index = w;
      std::string name;
      if (cellIds) {
        name = Field(f, 0);
        index = cellRow[size_t(w)] * columns + cellColumn[size_t(w)];
        if (cellColumn[size_t(w)] < 0 || cellColumn[size_t(w)] >= columns) index = -1;
      } else if (posName >= 0) {
        name = Field(f, posName);
        if (name.size() < 2) throw TParseFailure{"Parsing error #3 - Using patch names as indexes failed"};
        int64_t letters = 0, number = 0;
        SplitName(name, letters, number);
        if (letters != previousLetters && w > 0) ++c;
        if (letters == 0) c = 0;
        previousLetters = letters;
        if (nA != 0) index = columns * (number - origin) + c;
      }
      lastName = name;
      if ((cellIds || posName >= 0) && (index < 0 || index >= columns * rows))
        throw TParseFailure{"Parsing error #4 - Patch named " + name + " (" + std::to_string(index) +
                            ") is outside number of sets (" + std::to_string(S) + ")"};
      if (index < 0 || index >= columns * rows)
        throw TParseFailure{"Parsing error #5 - Patch named (" + lastName + ") N" + std::to_string(index) +
                            " is outside number of sets (" + std::to_string(S) + ")"};
      TTessellonPatch& p = read.Patches[size_t(index)];
      p.Name = name.substr(0, 7);
      p.LabL = float(StrToFloatLoose(Field(f, posL)));
      p.LabA = float(StrToFloatLoose(Field(f, posA)));
      p.LabB = float(StrToFloatLoose(Field(f, posB)));
      // A value the float cannot hold is no colour either.
      if (!std::isfinite(p.LabL) || !std::isfinite(p.LabA) || !std::isfinite(p.LabB))
        throw TParseFailure{"Parsing error #3 - Value out of range in line " + std::to_string(data + 2 + w)};
      p.NoData = p.LabL == 0;
      p.Neutral = UpperAscii(lines[size_t(data + 1 + w)]).find("GS") != std::string::npos;
    }
    if (!cellIds && nA == 0) std::swap(read.Columns, read.Rows);
    if (read.CountNeutral() == 0) read.MarkNeutralByColour();
    // The maps belong to the old lattice; they are rebuilt at the next sampling.
    table.Clear();
    table.Assign(read);
    return true;
  } catch (const TParseFailure& failure) {
    error = failure.Text;
  } catch (const std::exception&) {
    error = "Exception in TTessellonTable.LoadTessellon";
  }
  return false;
}

bool ReadChartText(const std::filesystem::path& fileName, std::string& text, std::string& error) {
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  if (!LoadFileToBufferW(fileName.string(), bytes, size, kMaxChartFileBytes + 1)) {
    error = fileName.string() + ": " + (std::filesystem::exists(fileName) ? "cannot be read" : "file not found");
    return false;
  }
  if (size > kMaxChartFileBytes) {
    error = fileName.string() + ": " + std::to_string(size) + " bytes, more than a chart file holds";
    return false;
  }
  text.assign(reinterpret_cast<const char*>(bytes.data()), size_t(size));
  return true;
}

bool TTessellonTable::LoadTessellon(const std::filesystem::path& fileName, bool showErrors) {
  const std::string prefix = "Failed to load Color Chart from " + fileName.string();
  auto report = [&](const std::string& text) {
    if (showErrors) ShowMessageProc(text);
  };
  if (!std::filesystem::exists(fileName)) report(prefix + "\nFile not found.");
  std::string text, readError;
  if (!ReadChartText(fileName, text, readError)) {
    // A missing file has been reported above.
    report(std::filesystem::exists(fileName) ? prefix + "\n" + readError : prefix);
    return false;
  }
  std::string error;
  if (ParseTessellonText(text, *this, error)) return true;
  report(error.rfind("Exception", 0) == 0 ? error : prefix + "\n" + error);
  return false;
}

std::string TessellonFileText(const TTessellonTable& table, const std::string& infoText) {
  const std::string eol = "\r\n";
  std::string out;
  out += "NUMBER_OF_SETS\t" + std::to_string(table.Count) + eol;
  out += "LGOROWLENGTH\t" + std::to_string(table.Columns) + eol;
  out += "INFO\t\"" + infoText + "\"" + eol;
  out += "INSTRUMENTATION\t\"Vantorel\"" + eol;
  out += "BEGIN_DATA_FORMAT" + eol;
  out += "SampleID\tSAMPLE_NAME\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B" + eol;
  out += "END_DATA_FORMAT" + eol;
  out += "BEGIN_DATA" + eol;
  int64_t k = 0;
  for (int32_t c = 0; c < table.Columns; ++c)
    for (int32_t r = 0; r < table.Rows; ++r) {
      const size_t i = size_t(r) * table.Columns + c;
      if (i >= table.Patches.size()) continue;
      const TTessellonPatch& p = table.Patches[i];
      // A real black must not read back as an empty cell.
      const float l = p.NoData ? 0.0f : std::max(p.LabL, 0.001f);
      out += std::to_string(++k) + "\t" + TessellonCellName(c, r) + "\t" + FloatToStrDec2(p.R) + "\t" +
             FloatToStrDec2(p.G) + "\t" + FloatToStrDec2(p.B) + "\t" + FloatToStrDec3(l) + "\t" +
             FloatToStrDec2(p.LabA) + "\t" + FloatToStrDec2(p.LabB) + eol;
    }
  out += "END_DATA" + eol;
  return out;
}

bool TTessellonTable::SaveTessellon(const std::filesystem::path& fileName, const std::string& infoText) const {
  return SaveStringToFileW(fileName.string(), TessellonFileText(*this, infoText),
                           [](const std::string& text) { ShowMessageProc(text); });
}

std::filesystem::path ChartImageFileName(const std::filesystem::path& chosen) {
  std::string name = chosen.string();
  const std::string upper = UpperAscii(name);
  const size_t png = upper.rfind(".PNG");
  if (png == std::string::npos) return chosen;
  // Only a chart-file extension the dialog added after ".png" goes.
  const std::string rest = upper.substr(png + 4);
  if (rest == ".CIE" || rest == ".TXT") name.erase(png + 4);
  return name;
}

bool IsChartImageFileName(const std::filesystem::path& chosen) {
  return UpperAscii(chosen.string()).find(".PNG") != std::string::npos;
}
