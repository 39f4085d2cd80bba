#include "lut/Lib1DLUT.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/MiscPortable.h"
#include "base/Report.h"
#include "lut/CRC64.h"
#include "lut/Lib3DLUTKernel.h"
#include "lut/LutCommit.h"
#include "lut/LutStreamIO.h"
#include "lut/LutTextLines.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::AllFinite;
using vantorel::detail::Clamp01;
using vantorel::detail::LoadFloatLE;
using vantorel::detail::Magic;
using vantorel::detail::ReadLutValue;
using vantorel::detail::ReadWholeFile;
using vantorel::detail::SplitFields;
using vantorel::detail::SplitLines;
using vantorel::detail::TakeTables;
using vantorel::detail::TBlockReader;
using vantorel::detail::TLutValue;
using vantorel::detail::WriteFloats;
using vantorel::detail::WriteI32;
using vantorel::detail::WriteWideString;

namespace {

constexpr int32_t MaxLevels1D = 65537;

std::string PathText(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Decimal integer at the start of s (optional sign, digits); 0 when none.
int64_t LeadingInteger(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1'000'000'000) v = v * 10 + (s[i++] - '0');
  return neg ? -v : v;
}

}  // namespace

bool T1DLut::SetSize(int32_t N) {
  FreeData();
  Computed = 0;
  if (N < 1 || N > (1 << 24) || !AllocPlanes(N)) return false;
  NumLevels = N;
  NodeCount = N;
  return true;
}

bool T1DLut::SetSizeIfDifferent(int32_t N) {
  if (N == NumLevels && R && G && B) return true;
  // Made aside first, so that a LUT that cannot have the new size keeps
  // its tables.
  T1DLut fresh;
  if (!fresh.SetSize(N)) return false;
  TakeTables(*this, fresh);
  return true;
}

void T1DLut::SetDefault() {
  if (R && G && B) {
    for (int32_t i = 0; i < NumLevels; ++i) {
      const float v = NumLevels > 1 ? static_cast<float>(static_cast<double>(i) / (NumLevels - 1)) : 0.0f;
      R[i] = G[i] = B[i] = v;
    }
  }
  Computed = 0;
  Name.clear();
}

void T1DLut::ProcessColor1DSingle(float& Rv, float& Gv, float& Bv) const {
  if (!B || !R || !G || NumLevels < 2) return;
  const int32_t n = NumLevels;
  auto map = [n](float x, const float* t) {
    x = Clamp01(x);
    const double p = static_cast<double>(n - 1) * x;
    int32_t i = static_cast<int32_t>(p);
    if (i > n - 2) i = n - 2;
    const double f = p - i;
    return static_cast<float>((1.0 - f) * t[i] + f * t[i + 1]);
  };
  Rv = map(Rv, R.get());
  Gv = map(Gv, G.get());
  Bv = map(Bv, B.get());
}

void T1DLut::SaveToStream(std::ostream& Stream) {
  // Saving only reads: a LUT without planes is written as empty (two
  // threads may save the same preset at once).
  const int32_t n = R ? NumLevels : 0;
  WriteI32(Stream, Magic("1DLB"));
  WriteI32(Stream, static_cast<int32_t>(static_cast<int64_t>(n) * 12 + 20));
  WriteI32(Stream, n);
  WriteI32(Stream, 1);
  WriteWideString(Stream, Name);
  if (!Stream) PlainMessageBox("Exception in 1DLUT.SaveToStream 0, NumLevels=" + std::to_string(n));
  if (n > 0) {
    WriteFloats(Stream, R.get(), n);
    WriteFloats(Stream, G.get(), n);
    WriteFloats(Stream, B.get(), n);
    if (!Stream) PlainMessageBox("Exception in 1DLUT.SaveToStream 1, NumLevels=" + std::to_string(n));
  }
}

bool T1DLut::LoadFromStream(std::istream& Stream, bool& Changed) {
  TBlockReader rd(Stream);
  const int64_t start = rd.Position();
  int32_t magic = 0;
  if (!rd.Usable() || !rd.ReadI32(magic) || magic != Magic("1DLB")) {
    PlainMessageBox("Error loading T1DLUT from stream!");
    if (rd.Usable()) rd.SeekTo(start);
    return false;
  }
  auto fail = [&](const std::string& text) {
    PlainMessageBox(text);
    rd.SeekTo(start);
    return false;
  };
  int32_t size = 0, n = 0, version = 0;
  if (!rd.ReadI32(size) || !rd.ReadI32(n) || !rd.ReadI32(version)) return fail("Exception in T1DLut.LoadFromStream 1");
  // 0 is an empty LUT (what a LUT without tables writes); otherwise 2..65537.
  if (n != 0 && (n < 2 || n > MaxLevels1D))
    return fail("Exception in T1DLut.LoadFromStream 1, NumLevels=" + std::to_string(n));
  std::string name = Name;
  const int64_t namePos = rd.Position();
  if (!rd.ReadWideString(name)) {
    rd.SeekTo(namePos);
    name = Name;
  }
  const int64_t bytes = static_cast<int64_t>(n) * 12;
  if (!rd.Holds(bytes)) return fail("Exception in T1DLut.LoadFromStream 2");
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!rd.ReadBytes(raw.data(), bytes)) return fail("Exception in T1DLut.LoadFromStream 2");

  T1DLut fresh;
  if (n > 0) {
    if (!fresh.SetSize(n)) return fail("Exception in T1DLut.LoadFromStream 2");
    float* tables[3] = {fresh.R.get(), fresh.G.get(), fresh.B.get()};
    for (int t = 0; t < 3; ++t) {
      for (int32_t i = 0; i < n; ++i) tables[t][i] = LoadFloatLE(&raw[(static_cast<size_t>(t) * n + i) * 4]);
      if (!AllFinite(tables[t], n)) return fail("Exception in T1DLut.LoadFromStream 2");
    }
  }
  const int32_t oldBytes = NumLevels * 4;
  const uint64_t oldCrc[3] = {Crc64Of(R.get(), oldBytes), Crc64Of(G.get(), oldBytes), Crc64Of(B.get(), oldBytes)};
  TakeTables(*this, fresh);
  Name = name;
  const int32_t newBytes = NumLevels * 4;
  Changed = Crc64Of(R.get(), newBytes) != oldCrc[0] || Crc64Of(G.get(), newBytes) != oldCrc[1] ||
            Crc64Of(B.get(), newBytes) != oldCrc[2];
  if (Changed) NotifyChange();
  return true;
}

bool T1DLut::LoadFromCUBE(const std::filesystem::path& FileName, bool ShowMessages) {
  const std::string fileText = PathText(FileName);
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) {
    if (ShowMessages) PlainMessageBox("File not found: " + fileText);
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) {
    if (ShowMessages) PlainMessageBox("Failed to read Cube LUT from " + fileText);
    return false;
  }
  return LoadFromCUBEText(bytes, fileText, ShowMessages);
}

bool T1DLut::LoadFromCUBEText(std::string_view Bytes, const std::string& FileName, bool ShowMessages) {
  const std::string& fileText = FileName;
  try {
    const auto lines = SplitLines(Bytes);
    size_t sizeLine = lines.size();
    int64_t n = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string t = TrimLeft(std::string(lines[i]));
      const size_t k = UpperAscii(t).find("LUT_1D_SIZE");
      if (k == std::string::npos) continue;
      sizeLine = i;
      n = LeadingInteger(TrimLeft(t.substr(0, k) + t.substr(k + 11)));
      break;
    }
    if (n < 2) n = 0;
    if (n == 0) {
      if (ShowMessages) PlainMessageBox("Cube Import error: LUT_1D_SIZE missing - Corrupt file: " + fileText);
      return false;
    }
    if (n > MaxLevels1D) {
      if (ShowMessages) PlainMessageBox("Cube Import error, LUT_1D_SIZE is too high: " + fileText);
      return false;
    }
    // Read into tables of our own: the LUT changes only once every entry
    // has been read and found sound.
    std::vector<float> tables[3];
    for (auto& t : tables) t.resize(static_cast<size_t>(n));
    size_t next = sizeLine + 1;
    for (int64_t i = 0; i < n; ++i) {
      std::string_view line;
      bool found = false;
      while (next < lines.size()) {
        line = lines[next++];
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        const std::string up = UpperAscii(line);
        if (up.find("DOMAIN") != std::string::npos || up.find("LUT_1D_INPUT_RANGE") != std::string::npos) line = {};
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
          found = true;
          break;
        }
      }
      if (!found) {
        PlainMessageBox(TextAtLine("1D CUBE Import - Corrupt file: " + fileText, static_cast<int64_t>(lines.size()),
                                   "the file ends before the " + std::to_string(n) + " entries of LUT_1D_SIZE"));
        return false;
      }
      const std::vector<std::string_view> fields = SplitFields(line);
      if (fields.size() < 3) throw std::runtime_error("bad number");
      for (int c = 0; c < 3; ++c) {
        const TLutValue read = ReadLutValue(fields[c], tables[c][static_cast<size_t>(i)]);
        if (read == TLutValue::NotANumber) throw std::runtime_error("bad number");
        if (read == TLutValue::OutOfRange) {
          if (ShowMessages)
            PlainMessageBox(TextAtLine("1D CUBE Import - Corrupt file: " + fileText, static_cast<int64_t>(next),
                                       "value " + std::string(fields[c]) +
                                           " is not a finite number between -65504 and 65504"));
          return false;
        }
      }
    }
    if (!SetSizeIfDifferent(static_cast<int32_t>(n))) throw std::bad_alloc();
    std::copy(tables[0].begin(), tables[0].end(), R.get());
    std::copy(tables[1].begin(), tables[1].end(), G.get());
    std::copy(tables[2].begin(), tables[2].end(), B.get());
    Name = fileText;
    return true;
  } catch (...) {
    PlainMessageBox("Exceptin in T1DLut.LoadFromCUBE " + fileText);
    return false;
  }
}
