#pragma once
// Writes a small uncompressed CFA DNG (RGGB, 16 bits a sample, little-endian)
// for the raw decoder's tests: no camera raw file exists on the machine, and
// a file made here has pixels the tests know.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace vantorel::test {

struct TTestDng {
  int Width = 64;
  int Height = 48;
  std::string Make = "Vantorel";
  std::string Model = "Test Camera";
  std::string Software = "dng writer 1";
  std::string Artist = "A. Tester";
  // Raw sample at (x, y) of the mosaic.
  std::function<uint16_t(int x, int y)> Sample = [](int x, int y) {
    const int channel = (y % 2) * 2 + (x % 2);  // 0 R, 1 G, 2 G, 3 B
    return uint16_t(3000 + x * 400 + y * 250 + channel * 1500);
  };
};

namespace dngdetail {

class TIfdWriter {
public:
  void Add(uint16_t tag, uint16_t type, uint32_t count, std::string value) {
    FEntries.push_back({tag, type, count, std::move(value)});
  }
  void Short(uint16_t tag, std::vector<uint16_t> v) {
    std::string b;
    for (uint16_t s : v) b += Le(s, 2);
    Add(tag, 3, uint32_t(v.size()), b);
  }
  void Long(uint16_t tag, uint32_t v) { Add(tag, 4, 1, Le(v, 4)); }
  void Ascii(uint16_t tag, const std::string& s) { Add(tag, 2, uint32_t(s.size() + 1), s + '\0'); }
  void Bytes(uint16_t tag, std::vector<uint8_t> v) { Add(tag, 1, uint32_t(v.size()), std::string(v.begin(), v.end())); }
  void Rational(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> v, bool isSigned = false) {
    std::string b;
    for (auto [n, d] : v) b += Le(uint32_t(n), 4) + Le(uint32_t(d), 4);
    Add(tag, isSigned ? 10 : 5, uint32_t(v.size()), b);
  }

  // The IFD at Offset followed by its long values.
  std::string Serialize(uint32_t offset) {
    std::sort(FEntries.begin(), FEntries.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
    uint32_t extra = offset + uint32_t(2 + FEntries.size() * 12 + 4);
    std::string out = Le(uint32_t(FEntries.size()), 2), values;
    for (const auto& e : FEntries) {
      out += Le(e.Tag, 2) + Le(e.Type, 2) + Le(e.Count, 4);
      if (e.Value.size() > 4) {
        out += Le(extra + uint32_t(values.size()), 4);
        values += e.Value;
        if (values.size() % 2) values += '\0';
      } else {
        out += e.Value + std::string(4 - e.Value.size(), '\0');
      }
    }
    return out + Le(0, 4) + values;
  }
  void Set(uint16_t tag, uint32_t value) {
    for (auto& e : FEntries)
      if (e.Tag == tag) e.Value = Le(value, 4);
  }

  // The file: header, this IFD at 8, the EXIF IFD (tag 34665), then Data
  // (tag 273 points at it).
  std::string Build(TIfdWriter& exif, const std::string& data) {
    const uint32_t mainSize = uint32_t(Serialize(8).size());
    const uint32_t exifOffset = 8 + mainSize;
    const std::string exifBytes = exif.Serialize(exifOffset);
    Set(34665, exifOffset);
    Set(273, exifOffset + uint32_t(exifBytes.size()));
    return std::string("II*\0", 4) + Le(8, 4) + Serialize(8) + exifBytes + data;
  }

  static std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  }

private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    std::string Value;
  };
  std::vector<TEntry> FEntries;
};

}  // namespace dngdetail

inline void WriteTestDng(const std::filesystem::path& file, const TTestDng& dng = {}) {
  dngdetail::TIfdWriter ifd;
  std::string data;
  for (int y = 0; y < dng.Height; ++y)
    for (int x = 0; x < dng.Width; ++x) data += dngdetail::TIfdWriter::Le(dng.Sample(x, y), 2);
  ifd.Long(254, 0);
  ifd.Long(256, uint32_t(dng.Width));
  ifd.Long(257, uint32_t(dng.Height));
  ifd.Short(258, {16});
  ifd.Short(259, {1});
  ifd.Short(262, {32803});
  ifd.Ascii(271, dng.Make);
  ifd.Ascii(272, dng.Model);
  ifd.Long(273, 0);
  ifd.Short(274, {1});
  ifd.Short(277, {1});
  ifd.Long(278, uint32_t(dng.Height));
  ifd.Long(279, uint32_t(data.size()));
  ifd.Short(284, {1});
  ifd.Ascii(305, dng.Software);
  ifd.Ascii(315, dng.Artist);
  ifd.Short(33421, {2, 2});
  ifd.Bytes(33422, {0, 1, 1, 2});
  ifd.Long(34665, 0);
  dngdetail::TIfdWriter exif;
  exif.Rational(33434, {{1, 125}});
  exif.Rational(33437, {{56, 10}});
  exif.Short(34855, {200});
  exif.Rational(37386, {{50, 1}});
  ifd.Bytes(50706, {1, 4, 0, 0});
  ifd.Ascii(50708, dng.Make + " " + dng.Model);
  ifd.Long(50714, 0);
  ifd.Long(50717, 65535);
  // An sRGB-like camera: XYZ (D65) to camera, in ten-thousandths.
  ifd.Rational(50721,
               {{32406, 10000}, {-15372, 10000}, {-4986, 10000}, {-9689, 10000}, {18758, 10000}, {415, 10000},
                {557, 10000}, {-2040, 10000}, {10570, 10000}},
               true);
  ifd.Rational(50728, {{5, 10}, {1, 1}, {7, 10}});
  ifd.Short(50778, {21});
  WriteFileBytes(file, ifd.Build(exif, data));
}

}  // namespace vantorel::test
