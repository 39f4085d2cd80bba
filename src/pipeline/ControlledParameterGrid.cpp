#include "pipeline/ControlledParameterGrid.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "platform/AtomicFileWrite.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/Controllers.h"
#include "base/StreamBytes.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::detail;

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A decimal integer attribute value; Default when missing or not a number.
int32_t IntOr(const std::string& s, int32_t Default) {
  int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) ? v : Default;
}

// The numbers after the first ">" of every element starting with "<" + Name,
// in order: the same as asking for each index in turn, in one pass.
std::vector<int32_t> ElementNumbers(const std::string& text, const std::string& name) {
  std::vector<int32_t> out;
  const std::string open = "<" + name;
  size_t pos = text.find(open);
  while (pos != std::string::npos) {
    const size_t next = text.find(open, pos + open.size());
    const std::string element = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    out.push_back(StrToIntLoose(GetNumberAfterKey(element, ">")));
    pos = next;
  }
  return out;
}

// Shortest text a dot can take: four elements such as "<pointx></pointx>".
constexpr size_t kMinDotText = 4 * 17;

}  // namespace

// ------------------------------------------------------------ the parameter

TControlledParameterGrid::TControlledParameterGrid(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                                                   int32_t Cols, int32_t Rows, int32_t MinX, int32_t MaxX, int32_t MinY,
                                                   int32_t MaxY)
    : TControlledParameter(Owner, List, Name), Lattice(std::make_unique<T2DEnvelopeDots>()) {
  Lattice->Name = Name;
  Lattice->SetNumberOfDotsCol(std::clamp(Cols, 1, T2DEnvelopeDots::kMaxSide));
  Lattice->SetNumberOfDotsRow(std::clamp(Rows, 1, T2DEnvelopeDots::kMaxSide));
  Lattice->SetMinX(MinX);
  Lattice->SetMaxX(MaxX);
  Lattice->SetMinY(MinY);
  Lattice->SetMaxY(MaxY);
  Lattice->InitializeRectangular(true);
  Lattice->OnChange = [this](T2DEnvelopeDots*) { LatticeChanged(); };
}

TControlledParameterGrid::~TControlledParameterGrid() {
  if (Lattice->Box != nullptr) {
    TController* box = Lattice->Box;
    box->ReleaseParameter(this);
    Lattice->Box = nullptr;
    Lattice->OnChange = nullptr;
    Lattice->OnBoundsChange = nullptr;
  }
}

void TControlledParameterGrid::LatticeChanged() {
  if (OnChange) OnChange(this);
  if (Owner != nullptr && Owner->OnOwnerChange) Owner->OnOwnerChange(Owner);
}

std::string TControlledParameterGrid::GetTag() const { return "grid name=" + Quoted(Name); }

std::string TControlledParameterGrid::GetXML() const {
  const T2DEnvelopeDots& L = *Lattice;
  std::string out = "<" + GetTag() + " colcount=" + Quoted(std::to_string(L.Cols)) +
                    " rowcount=" + Quoted(std::to_string(L.Rows)) + " maxx=" + Quoted(std::to_string(L.MaxX)) +
                    " maxy=" + Quoted(std::to_string(L.MaxY)) + " minx=" + Quoted(std::to_string(L.MinX)) +
                    " miny=" + Quoted(std::to_string(L.MinY)) + " circular=" + Quoted(L.Circular ? "1" : "0") + ">\n";
  for (int32_t j = 0; j < L.Rows; ++j)
    for (int32_t i = 0; i < L.Cols; ++i) {
      const TDotPoint& d = L.Dots[i][j];
      out += "<pointpinned>" + std::to_string(d.Pinned) + "</pointpinned>\n";
      out += "<pointx>" + std::to_string(d.X) + "</pointx>\n";
      out += "<pointy>" + std::to_string(d.Y) + "</pointy>\n";
      out += "<pointz>" + std::to_string(d.Z) + "</pointz>\n";
    }
  out += "</grid>\n";
  return out;
}

bool TControlledParameterGrid::SetFromXML(const std::string& Text) {
  const std::string E = XMLGetTagContent(Text, "grid", false);
  if (E.empty()) return false;
  const int32_t cols = StrToIntLoose(GetNumberAfterKey(E, "colcount=\""));
  const int32_t rows = StrToIntLoose(GetNumberAfterKey(E, "rowcount=\""));
  // A count is bounded by the lattice's limit and by the dots the text can
  // actually describe.
  const int64_t room = static_cast<int64_t>(E.size() / kMinDotText) + 1;
  if (cols <= 0 || cols > T2DEnvelopeDots::kMaxSide) {
    PlainMessageBox("Error parsing Grid cols from XML: " + Text);
    return false;
  }
  if (rows <= 0 || rows > T2DEnvelopeDots::kMaxSide || int64_t(rows) * cols > room) {
    PlainMessageBox("Error parsing Grid rows from XML: " + Text);
    return false;
  }
  T2DEnvelopeDots& L = *Lattice;
  const bool circ = GetNumberAfterKey(E, "circular=\"") == "1";
  const bool reshape = rows != L.Rows || cols != L.Cols || circ != L.Circular;
  L.SetNumberOfDotsRow(rows);
  L.SetNumberOfDotsCol(cols);
  L.Circular = circ;
  L.SetMaxX(IntOr(GetNumberAfterKey(E, "maxx=\""), 1000));
  L.SetMaxY(IntOr(GetNumberAfterKey(E, "maxy=\""), 1000));
  L.SetMinX(IntOr(GetNumberAfterKey(E, "minx=\""), -1000));
  L.SetMinY(IntOr(GetNumberAfterKey(E, "miny=\""), -1000));
  if (reshape) L.Reinitialize();
  const std::vector<int32_t> xs = ElementNumbers(E, "pointx"), ys = ElementNumbers(E, "pointy"),
                             zs = ElementNumbers(E, "pointz"), pins = ElementNumbers(E, "pointpinned");
  auto at = [](const std::vector<int32_t>& v, size_t k) { return k < v.size() ? v[k] : 0; };
  for (int32_t i = 0; i < cols; ++i)
    for (int32_t j = 0; j < rows; ++j) {
      const size_t k = static_cast<size_t>(j) * cols + i;
      TDotPoint& d = L.Dots[i][j];
      d.X = at(xs, k);
      d.Y = at(ys, k);
      d.Z = at(zs, k);
      d.Pinned = at(pins, k) == 1 ? 1 : 0;
    }
  L.InterpolateUntouchedDots();
  if (L.OnChange) L.OnChange(&L);
  return true;
}

bool TControlledParameterGrid::LoadFromStream(std::istream& Stream) {
  const std::streampos start = Stream.tellg();
  int32_t tag = 0;
  if (!ReadInt32LE(Stream, tag) || tag != ValueTagGrid) {
    std::streampos at = Stream.tellg();
    if (at == std::streampos(-1)) {
      Stream.clear();
      at = start;
    }
    ShowMessageProc("Error in TControlledParameterGrid.LoadFromStream, data corrupt at position " +
                    std::to_string(static_cast<int64_t>(at)) + " while reading " + Name);
    return false;
  }
  return Lattice->LoadFromStream(Stream, true);
}

int32_t TControlledParameterGrid::SaveToStream(std::ostream& Stream) {
  std::ostringstream block;
  WriteInt32LE(block, ValueTagGrid);
  Lattice->SaveToStream(block, "");
  const std::string bytes = block.str();
  Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return Stream ? static_cast<int32_t>(bytes.size()) : 0;
}

// -------------------------------------------------------------- grid tools

void ProcessGridByCurve(T2DEnvelopeDots& Lattice, const TEnvelopeDots& CurveX, const TEnvelopeDots& CurveY) {
  const int64_t W = int64_t(Lattice.MaxX) - Lattice.MinX, H = int64_t(Lattice.MaxY) - Lattice.MinY;
  if (W <= 0 || H <= 0) return;
  for (int32_t j = 0; j < Lattice.Rows; ++j)
    for (int32_t i = 0; i < Lattice.Cols; ++i) {
      TDotPoint& d = Lattice.Dots[i][j];
      const float vx = CurveX.GetValueS(static_cast<float>(double(d.X - Lattice.MinX) / W * 16384));
      const float vy = CurveY.GetValueS(static_cast<float>(double(d.Y - Lattice.MinY) / H * 16384));
      d.X = RoundHalfEven<int32_t>(double(vx) * W / 32767) + Lattice.MinX;
      d.Y = RoundHalfEven<int32_t>(double(vy) * H / 32767) + Lattice.MinY;
      d.Pinned = 1;
    }
}

// ---------------------------------------------------- channel-mixer presets

namespace {

constexpr size_t kPresetSize = 44;
// Value indices of the three rows' first weight and of the offsets.
constexpr int kRowStart[3] = {2, 7, 12};
constexpr int kOffset[3] = {5, 10, 15};

void PutBE16(std::string& b, int index, int32_t v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
  b[2 * index] = static_cast<char>(u >> 8);
  b[2 * index + 1] = static_cast<char>(u & 0xFF);
}

int32_t GetBE16(const std::string& b, int index) {
  const auto hi = static_cast<unsigned char>(b[2 * index]);
  const auto lo = static_cast<unsigned char>(b[2 * index + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo));
}

}  // namespace

std::string ChannelMixerPresetBytes(const TMixerMatrix& M) {
  std::string b(kPresetSize, '\0');
  PutBE16(b, 0, 1);
  PutBE16(b, 1, 0);
  const float offsets[3] = {M.OffsetR, M.OffsetG, M.OffsetB};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) PutBE16(b, kRowStart[r] + c, RoundHalfEven<int32_t>(100.0 * M.At(r, c)));
    PutBE16(b, kOffset[r], RoundHalfEven<int32_t>(100.0 * offsets[r]));
  }
  return b;
}

bool ParseChannelMixerPreset(const std::string& Bytes, TMixerMatrix& M) {
  if (Bytes.size() != kPresetSize) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M.At(r, c) = GetBE16(Bytes, kRowStart[r] + c) / 100.0;
  M.OffsetR = static_cast<float>(GetBE16(Bytes, kOffset[0]) / 100.0);
  M.OffsetG = static_cast<float>(GetBE16(Bytes, kOffset[1]) / 100.0);
  M.OffsetB = static_cast<float>(GetBE16(Bytes, kOffset[2]) / 100.0);
  return true;
}

bool LoadGridPreset(T2DEnvelopeDots* Lattice, const std::filesystem::path& FileName, int32_t Mode,
                    TMixerMatrix* Loaded) {
  const std::string name = FileName.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) {
    ShowMessageAppend("File not found: " + name);
    return false;
  }
  std::ifstream in(FileName, std::ios::binary);
  const auto size = std::filesystem::file_size(FileName, ec);
  if (!in || ec) {
    ShowMessageAppend("Failed to load preset: " + name);
    return false;
  }
  if (size != kPresetSize) {
    ShowMessageAppend("Incorrect file size: " + name);
    return false;
  }
  std::string bytes(kPresetSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(kPresetSize));
  TMixerMatrix M;
  MatrixIdentity(M);
  if (in.gcount() != static_cast<std::streamsize>(kPresetSize) || !ParseChannelMixerPreset(bytes, M) ||
      Lattice == nullptr || Lattice->Cols < 3 || Lattice->Rows < 1) {
    ShowMessageAppend("Failed to load preset: " + name);
    return false;
  }
  ChannelMixerToGridBox(M, Lattice, true, Mode != 0);
  if (Loaded != nullptr) *Loaded = M;
  return true;
}

bool SaveGridPreset(T2DEnvelopeDots* Lattice, const std::filesystem::path& FileName, int32_t Mode) {
  const std::string name = FileName.string();
  if (Lattice == nullptr || Lattice->Cols < 3 || Lattice->Rows < 1) {
    ShowMessageAppend("Failed to save preset: " + name);
    return false;
  }
  TMixerMatrix M;
  MatrixZero(M);
  GridBoxToChannelMixer(Lattice, M, true, true, Mode != 0);
  const std::string bytes = ChannelMixerPresetBytes(M);
  if (!WriteFileAtomically(FileName, bytes)) {
    ShowMessageAppend("Failed to save preset: " + name);
    return false;
  }
  return true;
}

// ------------------------------------------------------------------- values

bool TControlledParameterGrid::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<std::shared_ptr<const T2DEnvelopeDots>>(&Value);
  return v != nullptr && *v && SameLattice(**v, *Lattice);
}

TParameterValue TControlledParameterGrid::CaptureValue(const TParameterValue* Previous) const {
  if (const auto* p = SharedPart<T2DEnvelopeDots>(Previous); p && *p && SameLattice(**p, *Lattice)) return *p;
  return LatticeCopy(*Lattice);
}

void TControlledParameterGrid::ApplyValue(const TParameterValue& Value) {
  if (const auto* v = std::get_if<std::shared_ptr<const T2DEnvelopeDots>>(&Value); v && *v) Lattice->Assign(**v);
}
