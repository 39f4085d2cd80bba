#pragma once
// Writes small DNG camera profiles for the tests and the fuzz seeds: a
// header, one directory and the tag data after it, in either byte order.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dcptest {

class DcpBuilder {
public:
  explicit DcpBuilder(bool bigEndian = false) : FBig(bigEndian) {}

  // Values in file order as raw bytes already in the file's byte order.
  DcpBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, std::string data) {
    FEntries.push_back({tag, type, count, std::move(data), false, 0});
    return *this;
  }
  // An entry whose value field is given as is (a lying offset, say).
  DcpBuilder& Field(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField) {
    FEntries.push_back({tag, type, count, "", true, valueField});
    return *this;
  }
  DcpBuilder& Text(uint16_t tag, const std::string& s, uint16_t type = 2) {
    return Raw(tag, type, static_cast<uint32_t>(s.size() + 1), s + std::string(1, '\0'));
  }
  DcpBuilder& Short(uint16_t tag, uint16_t v) { return Raw(tag, 3, 1, U16(v)); }
  DcpBuilder& Longs(uint16_t tag, const std::vector<uint32_t>& v, uint16_t type = 4) {
    std::string d;
    for (uint32_t x : v) d += U32(x);
    return Raw(tag, type, static_cast<uint32_t>(v.size()), d);
  }
  DcpBuilder& SRationals(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& v) {
    std::string d;
    for (auto [num, den] : v) d += U32(static_cast<uint32_t>(num)) + U32(static_cast<uint32_t>(den));
    return Raw(tag, 10, static_cast<uint32_t>(v.size()), d);
  }
  DcpBuilder& Floats(uint16_t tag, const std::vector<float>& v) {
    std::string d;
    for (float f : v) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      d += U32(bits);
    }
    return Raw(tag, 11, static_cast<uint32_t>(v.size()), d);
  }
  // A 3 x 3 matrix given as decimals, stored over the denominator 10000.
  DcpBuilder& Matrix(uint16_t tag, const std::vector<double>& m) {
    std::vector<std::pair<int32_t, int32_t>> r;
    for (double x : m) r.push_back({static_cast<int32_t>(x * 10000 + (x < 0 ? -0.5 : 0.5)), 10000});
    return SRationals(tag, r);
  }

  std::string Build(uint16_t magic = 0x4352) const {
    std::string out = FBig ? "MM" : "II";
    out += U16(magic);
    out += U32(8);
    out += U16(static_cast<uint16_t>(FEntries.size()));
    const size_t dataStart = out.size() + 12 * FEntries.size() + 4;
    std::string data;
    for (const Entry& e : FEntries) {
      out += U16(e.Tag) + U16(e.Type) + U32(e.Count);
      if (e.UseField) {
        out += U32(e.Field);
      } else if (e.Data.size() <= 4) {
        out += e.Data + std::string(4 - e.Data.size(), '\0');
      } else {
        out += U32(static_cast<uint32_t>(dataStart + data.size()));
        data += e.Data;
        if (data.size() % 2) data += '\0';
      }
    }
    out += U32(0);  // no next directory
    return out + data;
  }

  std::string U16(uint16_t v) const {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return FBig ? std::string{b[1], b[0]} : std::string(b, 2);
  }
  std::string U32(uint32_t v) const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[FBig ? 3 - i : i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  }

private:
  struct Entry {
    uint16_t Tag, Type;
    uint32_t Count;
    std::string Data;
    bool UseField;
    uint32_t Field;
  };
  bool FBig;
  std::vector<Entry> FEntries;
};

// A map of Hd x Sd x Vd entries (value slowest, saturation fastest) from a
// function of the indices giving (hue shift, sat scale, value scale).
template <class F>
std::vector<float> MapData(int hd, int sd, int vd, F entry) {
  std::vector<float> v;
  for (int k = 0; k < vd; ++k)
    for (int h = 0; h < hd; ++h)
      for (int s = 0; s < sd; ++s) {
        const auto e = entry(h, s, k);
        v.push_back(e[0]);
        v.push_back(e[1]);
        v.push_back(e[2]);
      }
  return v;
}

// A plausible small profile: camera model, two colour matrices, two
// illuminants, a name, a 6 x 4 x 1 hue/sat map, an identity tone curve and
// a forward matrix.
inline DcpBuilder SmallProfile(bool bigEndian = false, const std::string& camera = "Test Camera") {
  DcpBuilder b(bigEndian);
  b.Text(50708, camera)
      .Matrix(50721, {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6})
      .Matrix(50722, {0.8, -0.2, -0.1, -0.5, 1.3, 0.2, -0.1, 0.2, 0.7})
      .Short(50778, 17)
      .Short(50779, 21)
      .Text(50936, "Small profile")
      .Longs(50937, {6, 4, 1})
      .Floats(50938, MapData(6, 4, 1,
                             [](int h, int s, int) {
                               return std::vector<float>{float(h) - 2.5f, 1.0f + 0.05f * s, 1.0f - 0.02f * h};
                             }))
      .Floats(50940, {0.0f, 0.0f, 1.0f, 1.0f})
      .Longs(50941, {3})
      .Text(50942, "CC0")
      .Matrix(50964, {0.7, 0.1, 0.16, 0.28, 0.7, 0.02, 0.0, 0.05, 0.77});
  return b;
}

}  // namespace dcptest
