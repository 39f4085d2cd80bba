#pragma once
// One fuzz input through every curve-file reader: the bytes are written to a
// file of each reader's extension and read into four (or five) curves that
// hold known points. After any read every curve has a point count within
// bounds and finite values along it; a reader that refuses a file whole
// (.lrtemplate, .rtc, JSON) leaves every curve exactly as it was.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "io/CurveFiles.h"
#include "lut/EnvelopeDots.h"
#include "platform/PlatformMessages.h"

namespace curvefuzz {

class TSilentSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

inline void Quiet(const std::string&) {}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

using TPoints = std::vector<TEnvelopePoint>;

inline void Seed(TEnvelopeDots& curve, int k) {
  const TEnvelopeDots::TEditScope edit(curve);
  curve.SetCount(3);
  curve.SetPoint(0, 0, 100 * k);
  curve.SetPoint(1, 5000 + 100 * k, 12000);
  curve.SetPoint(2, 16384, 32000 - k);
  curve.Recalc();
}

inline TPoints PointsOf(const TEnvelopeDots& curve) {
  TPoints p;
  for (int32_t i = 0; i < curve.Count(); ++i) p.push_back(curve.Point(i));
  return p;
}

inline void CheckCurve(const TEnvelopeDots& curve) {
  Check(curve.Count() >= 0 && curve.Count() <= TEnvelopeDots::MaxPoints);
  for (int x = 0; x <= 16384; x += 512) Check(std::isfinite(curve.GetValueS(float(x))));
}

// A file per process and extension, in the temporary folder.
inline std::filesystem::path InputFile(const char* extension) {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("vantorel-curvefuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder / (std::string("input") + extension);
}

inline std::filesystem::path WriteInput(const char* extension, const uint8_t* data, size_t size) {
  const std::filesystem::path file = InputFile(extension);
  // A new file each time: ext4 flushes a file truncated and rewritten in
  // place to the disk when it is closed, which would make every input wait.
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return file;
}

struct TCurves {
  TEnvelopeDots C[5];
  TCurves() {
    for (int k = 0; k < 5; ++k) Seed(C[k], k + 1);
  }
  std::vector<TPoints> Points() const {
    std::vector<TPoints> p;
    for (const auto& c : C) p.push_back(PointsOf(c));
    return p;
  }
  void CheckAll() const {
    for (const auto& c : C) CheckCurve(c);
  }
};

inline int FuzzCurveReaders(const uint8_t* data, size_t size) {
  const TShowMessageProc previous = SetShowMessageProc(&Quiet);
  {
    TCurves c;
    LoadACVCurves(WriteInput(".acv", data, size), &c.C[0], &c.C[1], &c.C[2], &c.C[3]);
    c.CheckAll();
  }
  {
    TCurves c;
    LoadCaptureOneCurves(WriteInput(".copreset", data, size), &c.C[0], &c.C[1], &c.C[2], &c.C[3], &c.C[4]);
    c.CheckAll();
  }
  {
    TCurves c;
    const auto before = c.Points();
    if (!LoadLRTemplateCurves(WriteInput(".lrtemplate", data, size), &c.C[0], &c.C[1], &c.C[2], &c.C[3]))
      Check(c.Points() == before);
    c.CheckAll();
  }
  {
    TCurves c;
    const auto before = c.Points();
    if (!LoadRTCCurve(WriteInput(".rtc", data, size), c.C[0])) Check(c.Points() == before);
    c.CheckAll();
  }
  {
    TCurves c;
    const auto before = c.Points();
    if (!LoadJSONCurves(WriteInput(".json", data, size), &c.C[1], &c.C[2], &c.C[3])) Check(c.Points() == before);
    c.CheckAll();
  }
  SetShowMessageProc(previous);
  ResetShowMessageState();
  return 0;
}

}  // namespace curvefuzz
