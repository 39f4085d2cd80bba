#pragma once
// TDNGCameraProfile: a DNG camera profile (.dcp) read from its TIFF-structured
// file: one directory of profile tags with the matrices, the hue/saturation
// maps, the look table and the tone curve. Every tag leaves a line in
// TagReport; problems with the header leave one in HeaderReport.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "lut/dng_stream.h"
#include "lut/dng_types.h"

// A 3 x 3 matrix (row by row) and the signed rationals it was read from.
struct TDNGMatrix {
  double M[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  TDNGSRational Rational[9];
};

class TDNGCameraProfile {
public:
  TDNGCameraProfile() = default;
  TDNGCameraProfile(const TDNGCameraProfile&) = delete;
  TDNGCameraProfile& operator=(const TDNGCameraProfile&) = delete;

  // Parses the profile that starts at the stream's position. False when the
  // header (byte order, magic, directory) cannot be read, a text or the data
  // of a table tag (dims, maps, look table, tone curve) runs past the end of
  // the stream, or a table holds a value that is not a finite number; any
  // other bad tag only adds its line and is skipped. A refusal shows
  // nothing: its reason is the last line of HeaderReport, for the caller,
  // which knows the file's name, to report.
  bool LoadFromStream(std::istream& Stream);
  // Why LoadFromStream refused the profile: the last line of HeaderReport.
  std::string RefusalReason() const;

  uint8_t BigEndian = 0;
  int32_t ColorPlanes = 0;
  int32_t CalibrationIlluminant1 = 0;
  int32_t CalibrationIlluminant2 = 0;
  int32_t EmbedPolicy = 0;
  int32_t DefaultBlackRender = 0;
  int32_t HueSatMapEncoding = 0;
  int32_t HueSatMapHues = 0, HueSatMapSats = 0, HueSatMapVals = 0;
  int32_t LookTableHues = 0, LookTableSats = 0, LookTableVals = 0;
  int32_t LookTableEncoding = 0;
  int32_t BaselineExposureOffsetD = 0;
  int32_t BaselineExposureOffsetN = 0;
  TDNGMatrix ColorMatrix1, ColorMatrix2, ForwardMatrix1, ForwardMatrix2, ReductionMatrix1, ReductionMatrix2;
  TDNGHVTable ToneCurve;
  std::string Copyright;
  std::string CameraModel;
  std::string CalibrationSignature;
  std::string ProfileName;
  std::vector<std::string> HeaderReport;
  std::vector<std::string> TagReport;
  // Absent until their tag is accepted.
  std::unique_ptr<TDNGHSVTable> HueSatMap1, HueSatMap2, LookTable;

private:
  struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    int64_t ValuePosition = 0;  // stream position of the value
    int64_t Offset = 0;         // the value's offset from the profile's origin
    bool Inline = false;        // the value lies in the entry itself
  };
  void ParseEntry(TDNGFileStream& S, int64_t EntryPosition);
  void ParseMatrix(TDNGFileStream& S, const TEntry& E, TDNGMatrix& M);
  void ParseHSVData(const TEntry& E, std::unique_ptr<TDNGHSVTable>& Table, int32_t H, int32_t Sd, int32_t V);
  void ParseLookData(const TEntry& E);
  bool ParseDims(TDNGFileStream& S, const TEntry& E, const std::string& Prefix, int32_t& H, int32_t& Sd, int32_t& V);
  bool DataFits(const TDNGFileStream& S, const TEntry& E) const;
  int64_t FOrigin = 0;
  bool FDataFits = false;  // the current entry's data lie inside the stream
};
