#include "matching/ChartReferenceFiles.h"

#include <lcms2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include "base/MiscPortable.h"
#include "matching/ChartFiles.h"

namespace {

// Far more cells than any card has: a file claiming more is damaged.
constexpr int64_t kMaxSamples = 10000;
// A run of boxes of one line, and all boxes of a file, likewise.
constexpr int32_t kMaxBoxesInRun = 1000;
constexpr size_t kMaxBoxes = 100000;

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

std::filesystem::path& FolderSetting() {
  static std::filesystem::path folder;
  return folder;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Blank- or tab-separated words; a word in double quotes loses them.
bool Words(const std::string& line, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool Number(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Where(const std::filesystem::path& file, size_t line) {
  return file.string() + ":" + std::to_string(line + 1) + ": ";
}

// The text's lines without their line ends, trimmed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// XYZ (0..100, relative to White) as L*a*b* of D50.
void XYZToLabD50(double x, double y, double z, TReferenceWhite white, TChartReferenceSample& s) {
  cmsCIEXYZ xyz{x / 100, y / 100, z / 100};
  if (white == TReferenceWhite::D65) {
    const cmsCIEXYZ d65{0.95047, 1.0, 1.08883};
    cmsCIEXYZ adapted;
    cmsAdaptToIlluminant(&adapted, &d65, cmsD50_XYZ(), &xyz);
    xyz = adapted;
  }
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
  s.L = float(lab.L), s.A = float(lab.a), s.B = float(lab.b);
}

// The label after Label in a run of box labels: numbers count up keeping
// their width ("09" to "10"), letters like a column name ("Z" to "AA").
std::string NextLabel(std::string label) {
  if (AllDigits(label)) {
    std::string next = std::to_string(std::stoll(label) + 1);
    return next.size() < label.size() ? std::string(label.size() - next.size(), '0') + next : next;
  }
  for (size_t i = label.size(); i-- > 0;) {
    if (label[i] >= 'A' && label[i] < 'Z') {
      ++label[i];
      return label;
    }
    if (label[i] != 'Z') return {};
    label[i] = 'A';
  }
  return "A" + label;
}

// The labels from First to Last; false when Last does not follow from First.
bool LabelRun(const std::string& first, const std::string& last, std::vector<std::string>& run) {
  run.clear();
  for (std::string label = first; run.size() < size_t(kMaxBoxesInRun); label = NextLabel(label)) {
    if (label.empty()) return false;
    run.push_back(label);
    if (label == last) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path ChartReferenceFolder() {
  std::lock_guard lock(FolderMutex());
  return FolderSetting().empty() ? std::filesystem::path("/usr/share/color/argyll/ref") : FolderSetting();
}

std::filesystem::path SetChartReferenceFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(FolderMutex());
  std::filesystem::path previous = FolderSetting();
  FolderSetting() = folder;
  return previous;
}

std::string NormalizedPatchName(const std::string& name) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == name.size()) return UpperAscii(name);
  size_t zeros = digits;
  while (zeros + 1 < name.size() && name[zeros] == '0') ++zeros;
  return UpperAscii(name.substr(0, digits)) + name.substr(zeros);
}

bool ReadChartReferenceFile(const std::filesystem::path& file, TReferenceWhite white,
                            std::vector<TChartReferenceSample>& samples, std::string& error) {
  std::string text;
  return ReadChartText(file, text, error) && ParseChartReferenceText(text, file, white, samples, error);
}

bool ReadChartBoxCentres(const std::filesystem::path& file, std::map<std::string, TChartBoxCentre>& centres,
                         std::string& error) {
  std::string text;
  return ReadChartText(file, text, error) && ParseChartBoxCentres(text, file, centres, error);
}

bool ParseChartReferenceText(const std::string& text, const std::filesystem::path& file, TReferenceWhite white,
                             std::vector<TChartReferenceSample>& samples, std::string& error) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<std::string> fields, words;
  int64_t sets = -1;
  size_t formatLine = 0, dataLine = lines.size();
  for (size_t i = 0; i < lines.size() && dataLine == lines.size(); ++i) {
    if (!Words(lines[i], words)) {
      error = Where(file, i) + "unclosed double quote";
      return false;
    }
    if (words.empty()) continue;
    if (words[0] == "NUMBER_OF_SETS" && words.size() >= 2) {
      double n = 0;
      if (!Number(words[1], n) || n < 1 || n > kMaxSamples || n != std::floor(n)) {
        error = Where(file, i) + "NUMBER_OF_SETS is not a count of samples";
        return false;
      }
      sets = int64_t(n);
    } else if (words[0] == "BEGIN_DATA_FORMAT") {
      formatLine = i;
      for (++i; i < lines.size() && Trim(lines[i]) != "END_DATA_FORMAT"; ++i) {
        if (!Words(lines[i], words)) {
          error = Where(file, i) + "unclosed double quote";
          return false;
        }
        for (const std::string& w : words) fields.push_back(UpperAscii(w));
      }
    } else if (words[0] == "BEGIN_DATA") {
      dataLine = i;
    }
  }
  if (fields.empty()) {
    error = Where(file, formatLine) + "no BEGIN_DATA_FORMAT with field names";
    return false;
  }
  if (dataLine == lines.size()) {
    error = file.string() + ": no BEGIN_DATA";
    return false;
  }
  auto at = [&](const char* name) {
    const auto it = std::find(fields.begin(), fields.end(), name);
    return it == fields.end() ? -1 : int(it - fields.begin());
  };
  const int lab[3] = {at("LAB_L"), at("LAB_A"), at("LAB_B")};
  const int xyz[3] = {at("XYZ_X"), at("XYZ_Y"), at("XYZ_Z")};
  const bool useLab = lab[0] >= 0 && lab[1] >= 0 && lab[2] >= 0;
  if (!useLab && (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0)) {
    error = Where(file, formatLine) + "neither LAB_L, LAB_A, LAB_B nor XYZ_X, XYZ_Y, XYZ_Z columns";
    return false;
  }
  const int nameColumns[3] = {at("SAMPLE_LOC"), at("SAMPLE_ID"), at("SAMPLE_NAME")};

  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> rowLines;
  size_t i = dataLine + 1;
  for (; i < lines.size() && lines[i] != "END_DATA"; ++i) {
    if (lines[i].empty()) continue;
    if (!Words(lines[i], words)) {
      error = Where(file, i) + "unclosed double quote";
      return false;
    }
    if (words.size() != fields.size()) {
      error = Where(file, i) + std::to_string(words.size()) + " fields where the format names " +
              std::to_string(fields.size());
      return false;
    }
    if (int64_t(rows.size()) >= kMaxSamples) {
      error = Where(file, i) + "more than " + std::to_string(kMaxSamples) + " samples";
      return false;
    }
    rows.push_back(words);
    rowLines.push_back(i);
  }
  if (i == lines.size()) {
    error = file.string() + ": no END_DATA";
    return false;
  }
  if (rows.empty() || (sets >= 0 && int64_t(rows.size()) != sets)) {
    error = Where(file, i) + std::to_string(rows.size()) + " samples where NUMBER_OF_SETS gives " +
            std::to_string(sets);
    return false;
  }
  // The name column is the first one whose entries are not all numbers
  // (reference files number their samples in one column and name them in
  // another).
  int nameColumn = -1;
  for (const int c : nameColumns)
    if (c >= 0 && nameColumn < 0 &&
        !std::all_of(rows.begin(), rows.end(), [&](const auto& r) { return AllDigits(r[size_t(c)]); }))
      nameColumn = c;
  if (nameColumn < 0) {
    error = Where(file, formatLine) + "no SAMPLE_LOC, SAMPLE_ID or SAMPLE_NAME column naming the samples";
    return false;
  }

  std::vector<TChartReferenceSample> read;
  std::set<std::string> seen;
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string>& r = rows[k];
    TChartReferenceSample s;
    s.Name = r[size_t(nameColumn)];
    if (s.Name.empty() || s.Name.size() > 16 || !seen.insert(NormalizedPatchName(s.Name)).second) {
      error = Where(file, rowLines[k]) + "the sample name \"" + s.Name + "\" is empty, too long or given twice";
      return false;
    }
    double v[3];
    const int* columns = useLab ? lab : xyz;
    for (int c = 0; c < 3; ++c)
      if (!Number(r[size_t(columns[c])], v[c])) {
        error = Where(file, rowLines[k]) + "\"" + r[size_t(columns[c])] + "\" is not a number";
        return false;
      }
    if (useLab) {
      s.L = float(v[0]), s.A = float(v[1]), s.B = float(v[2]);
    } else if (v[0] < 0 || v[1] <= 0 || v[2] < 0 || v[0] > 200 || v[1] > 200 || v[2] > 200) {
      error = Where(file, rowLines[k]) + "XYZ outside 0..200";
      return false;
    } else {
      XYZToLabD50(v[0], v[1], v[2], white, s);
    }
    // A patch of lightness 0 would read as an empty cell.
    if (!(s.L > 0 && s.L <= 101 && std::fabs(s.A) <= 200 && std::fabs(s.B) <= 200)) {
      error = Where(file, rowLines[k]) + "L*a*b* outside 0..101, -200..200";
      return false;
    }
    read.push_back(s);
  }
  samples = std::move(read);
  return true;
}

bool ParseChartBoxCentres(const std::string& text, const std::filesystem::path& file,
                          std::map<std::string, TChartBoxCentre>& centres, std::string& error) {
  const std::vector<std::string> lines = Lines(text);
  std::map<std::string, TChartBoxCentre> read;
  std::vector<std::string> words, xLabels, yLabels;
  size_t boxes = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!Words(lines[i], words)) {
      error = Where(file, i) + "unclosed double quote";
      return false;
    }
    // "X" or "Y", the first and last label along x, along y, the box's
    // width and height, the first box's corner and the step along x and y.
    if (words.size() != 11 || (words[0] != "X" && words[0] != "Y")) continue;
    double v[6];
    for (int k = 0; k < 6; ++k)
      if (!Number(words[size_t(5 + k)], v[k]) || std::fabs(v[k]) > 1e6) {
        error = Where(file, i) + "\"" + words[size_t(5 + k)] + "\" is not a size or position";
        return false;
      }
    if (!LabelRun(words[1], words[2], xLabels) || !LabelRun(words[3], words[4], yLabels)) {
      error = Where(file, i) + "a label run that does not reach its end";
      return false;
    }
    boxes += xLabels.size() * yLabels.size();
    if (boxes > kMaxBoxes) {
      error = Where(file, i) + "more than " + std::to_string(kMaxBoxes) + " boxes";
      return false;
    }
    for (size_t ix = 0; ix < xLabels.size(); ++ix)
      for (size_t iy = 0; iy < yLabels.size(); ++iy) {
        const std::string name =
            words[0] == "X" ? xLabels[ix] + yLabels[iy] : yLabels[iy] + xLabels[ix];
        read[NormalizedPatchName(name)] = {v[2] + double(ix) * v[4] + v[0] / 2, v[3] + double(iy) * v[5] + v[1] / 2};
      }
  }
  if (read.empty()) {
    error = file.string() + ": no X or Y box lines";
    return false;
  }
  centres = std::move(read);
  return true;
}
