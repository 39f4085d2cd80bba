// Writes the ICC profiles (every class) and DCP profiles of a few LUTs into
// a folder, one file each, so that two builds can be compared byte for byte:
//
//   profile_export_bytes <folder>
//   cmp -s old/<file> new/<file>
//
// Each case is written with one worker thread and with eight; the two must
// agree, which the tool checks itself (exit status 1 when they do not). An
// ICC profile's header carries the time it was made: those twelve bytes are
// zeroed in what is written and compared.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProfileExportCases.h"
#include "base/ImageRowWorkers.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"

namespace {

// The header's dateTimeNumber.
constexpr size_t kIccDateStart = 24, kIccDateEnd = 36;

bool Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The bytes made on one thread and on eight; empty when the export failed
// or the two differ.
template <class Export>
std::string OneAndEight(const std::string& name, Export make) {
  std::string one, eight;
  vantorel::detail::SetImageFilterThreads(1);
  const bool a = make(one);
  vantorel::detail::SetImageFilterThreads(8);
  const bool b = make(eight);
  vantorel::detail::SetImageFilterThreads(0);
  if (!a || !b) std::fprintf(stderr, "%s: export failed\n", name.c_str());
  if (one != eight) std::fprintf(stderr, "%s: one thread and eight threads differ\n", name.c_str());
  return a && b && one == eight ? one : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  struct TLutCase {
    const char* Name;
    void (*Make)(T3DLut&, int);
  };
  const TLutCase luts[] = {{"grade", profile_export::MakeGrade}, {"sat", profile_export::MakeSaturation}};
  const char* classes[] = {"abstract", "printer", "display", "input"};
  TDNGCameraProfile nikon;
  const bool haveNikon = profile_export::LoadNikonBase(nikon);
  if (!haveNikon) std::fprintf(stderr, "Nikon D850 fixture not present: DCP cases use an empty base\n");
  bool ok = true;
  for (const TLutCase& c : luts)
    for (int n : {17, 33, 64, 65}) {
      T3DLut lut;
      c.Make(lut, n);
      const std::string stem = std::string(c.Name) + "-" + std::to_string(n);
      for (int k = 0; k < 4; ++k) {
        TIccLutWriteOptions options;
        options.Class = static_cast<TIccLutClass>(k);
        options.GammaId = 1;
        const std::string name = stem + "-" + classes[k] + ".icc";
        const std::string bytes = OneAndEight(name, [&](std::string& b) {
          if (!SaveToICCProfile(lut, options, b)) return false;
          if (b.size() >= kIccDateEnd) std::fill(b.begin() + kIccDateStart, b.begin() + kIccDateEnd, '\0');
          return true;
        });
        ok = !bytes.empty() && Write(folder / name, bytes) && ok;
      }
      for (int dims : {0, 5}) {
        TDcpLutWriteOptions options;
        options.Dims = DcpLookTableDims(dims);
        const std::string name = stem + "-look" + std::to_string(dims) + ".dcp";
        const std::string bytes = OneAndEight(name, [&](std::string& b) {
          double cast = 0;
          return SaveToDCP(lut, nikon, options, b, cast);
        });
        ok = !bytes.empty() && Write(folder / name, bytes) && ok;
      }
    }
  return ok ? 0 : 1;
}
