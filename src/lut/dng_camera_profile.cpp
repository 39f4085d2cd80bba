#include "lut/dng_camera_profile.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "lut/dng_tags.h"

namespace {

constexpr uint16_t kLittleEndianMark = 0x4949;
constexpr uint16_t kBigEndianMark = 0x4D4D;
constexpr uint16_t kProfileMagic = 0x4352;
constexpr uint32_t kMaxEntries = 1000;

std::string Hex8(uint32_t v) {
  char b[12];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::string Str(int64_t v) { return std::to_string(v); }

// Products of divisions in 64 bits; 0 when a division is not positive or the
// grid could not be in any file.
int64_t ExpectedValues(int32_t H, int32_t S, int32_t V) {
  TDNGHSVTable t;
  t.HueDivisions = H;
  t.SaturationDivisions = S;
  t.ValueDivisions = V;
  return t.GridSize() * 3;
}

// A table tag whose data the file does not hold means the file was cut
// short or its directory lies: a LUT built without the table would look
// plausible and be wrong, so the whole profile is refused.
[[noreturn]] void RefuseTableOutsideFile(uint16_t tag) {
  throw EDNGReadError("Error loading DNG, file corrupt, data of tag " + Str(tag) + " past end of file");
}

// Non-numbers or infinities in a table turn every colour they touch into
// garbage (a NaN map gives a LUT of constant 1.0): such a file is refused.
[[noreturn]] void RefuseNonFiniteTable(uint16_t tag) {
  throw EDNGReadError("Error loading DNG, file corrupt, tag " + Str(tag) +
                      " holds a value that is not a finite number");
}

// The count and data checks that a hue/sat map and the look table share:
// a table whose value count does not fit its divisions is reported after
// Prefix and left out; one whose data lies outside the file is refused.
std::unique_ptr<TDNGHSVTable> AcceptHSVTable(std::vector<std::string>& report, const std::string& prefix, uint16_t tag,
                                             int64_t count, int64_t offset, bool dataFits, int32_t h, int32_t s,
                                             int32_t v) {
  const int64_t expected = ExpectedValues(h, s, v);
  if (expected == 0 || count != expected) {
    report.push_back(prefix + "INVALID COUNT");
    return nullptr;
  }
  if (offset < 1) {
    report.push_back(prefix + "INVALID OFFSET");
    return nullptr;
  }
  if (!dataFits) RefuseTableOutsideFile(tag);
  auto table = std::make_unique<TDNGHSVTable>();
  table->HueDivisions = h;
  table->SaturationDivisions = s;
  table->ValueDivisions = v;
  table->Count = count;
  table->Offset = offset;
  return table;
}

}  // namespace

bool TDNGCameraProfile::DataFits(const TDNGFileStream& S, const TEntry& E) const {
  const int64_t bytes = static_cast<int64_t>(E.Count) * TagTypeSize(E.Type);
  return S.Fits(E.ValuePosition, bytes);
}

std::string TDNGCameraProfile::RefusalReason() const {
  return HeaderReport.empty() ? std::string("File corrupt?") : HeaderReport.back();
}

bool TDNGCameraProfile::LoadFromStream(std::istream& Stream) {
  TDNGFileStream S(Stream);
  FOrigin = S.Position();
  auto refuse = [&](const std::string& line) {
    HeaderReport.push_back(line);
    return false;
  };
  if (FOrigin < 0 || S.EndPosition() < 0) return refuse("Error loading DNG, the stream cannot be read");
  try {
    S.SetBigEndian(false);
    const uint16_t order = S.Get16();
    if (order == kBigEndianMark)
      BigEndian = 1;
    else if (order == kLittleEndianMark)
      BigEndian = 0;
    else
      return refuse("BO: " + Hex8(order));
    S.SetBigEndian(BigEndian != 0);
    const uint16_t magic = S.Get16();
    if (magic != kProfileMagic) return refuse("MN: " + Hex8(magic));
    const uint32_t directoryOffset = S.Get32();
    const int64_t directory = FOrigin + directoryOffset;
    if (!S.Fits(directory, 2))
      return refuse("Error loading DNG, file corrupt, directory offset: " + Str(directoryOffset));
    S.SetPosition(directory);
    const uint32_t count = S.Get16();
    if (count == 0) return refuse("Error loading DNG, file corrupt, no tags");
    // Said by whoever loads the profile, with the file's name.
    if (count > kMaxEntries) return refuse("Error loading DNG, file corrupt, too many tags: " + Str(count));
    if (!S.Fits(directory + 2, 12 * static_cast<int64_t>(count)))
      return refuse("Error loading DNG, file corrupt, directory past end of file: " + Str(count));
    for (uint32_t i = 0; i < count; ++i) ParseEntry(S, directory + 2 + 12 * static_cast<int64_t>(i));

    const std::pair<std::unique_ptr<TDNGHSVTable>*, uint16_t> tables[] = {{&HueSatMap1, tcProfileHueSatMapData1},
                                                                          {&HueSatMap2, tcProfileHueSatMapData2},
                                                                          {&LookTable, tcProfileLookTableData}};
    for (const auto& [table, tag] : tables) {
      if (!*table || !(*table)->IsValid()) continue;
      if (!S.ReadHSVTable(**table, FOrigin)) RefuseTableOutsideFile(tag);
      if (!(*table)->AllFinite()) RefuseNonFiniteTable(tag);
    }
    if (ToneCurve.IsValid()) {
      if (!S.ReadToneCurve(ToneCurve, FOrigin)) RefuseTableOutsideFile(tcProfileToneCurve);
      if (!ToneCurve.AllFinite()) RefuseNonFiniteTable(tcProfileToneCurve);
    }
    return true;
  } catch (const EDNGReadError& e) {
    return refuse(e.what());
  } catch (const std::bad_alloc&) {
    return refuse("Error loading DNG, out of memory");
  }
}

bool TDNGCameraProfile::ParseDims(TDNGFileStream& S, const TEntry& E, const std::string& Prefix, int32_t& H,
                                  int32_t& Sd, int32_t& V) {
  if (E.Type != ttLong) {
    TagReport.push_back(Prefix + "INVALID TAG TYPE");
    return false;
  }
  if (E.Count != 2 && E.Count != 3) {
    TagReport.push_back(Prefix + "INVALID TAG COUNT");
    return false;
  }
  if (!DataFits(S, E)) RefuseTableOutsideFile(E.Tag);
  S.SetPosition(E.ValuePosition);
  H = static_cast<int32_t>(S.Get32());
  Sd = static_cast<int32_t>(S.Get32());
  V = E.Count == 3 ? static_cast<int32_t>(S.Get32()) : 1;
  TagReport.push_back(Prefix + "H = " + Str(H) + " S = " + Str(Sd) + " V = " + Str(V));
  return true;
}

void TDNGCameraProfile::ParseMatrix(TDNGFileStream& S, const TEntry& E, TDNGMatrix& M) {
  const std::string prefix = "Matrix (" + Str(E.Tag) + "): ";
  if (E.Type != ttSRational) {
    TagReport.push_back(prefix + "INVALID TAG TYPE");
    return;
  }
  if (ColorPlanes == 0) ColorPlanes = static_cast<int32_t>(std::clamp<int64_t>(E.Count / 3, 1, 4));
  if (ColorPlanes < 2) {
    TagReport.push_back(prefix + "INVALID COLOR PLANES");
    return;
  }
  if (E.Count != 3u * static_cast<uint32_t>(ColorPlanes)) {
    TagReport.push_back(prefix + "INVALID COUNT " + Str(ColorPlanes));
    return;
  }
  if (!DataFits(S, E)) {
    TagReport.push_back(prefix + "INVALID OFFSET");
    return;
  }
  // With four colour planes only the first nine of the twelve are kept.
  S.SetPosition(E.ValuePosition);
  for (int k = 0; k < 9; ++k) {
    const TDNGSRational r = S.GetSRational();
    M.Rational[k] = r;
    M.M[k] = r.Denominator != 0 ? static_cast<double>(r.Numerator) / r.Denominator : 0.0;
  }
  TagReport.push_back(prefix + "HANDLED");
}

void TDNGCameraProfile::ParseHSVData(const TEntry& E, std::unique_ptr<TDNGHSVTable>& Table, int32_t H, int32_t Sd,
                                     int32_t V) {
  const std::string prefix = "HSVTable (" + Str(E.Tag) + "): ";
  if (E.Type != ttFloat || Sd == 0) {
    TagReport.push_back(prefix + "INVALID TAG TYPE");
    return;
  }
  auto table = AcceptHSVTable(TagReport, prefix, E.Tag, E.Count, E.Offset, FDataFits, H, Sd, V);
  if (!table) return;
  Table = std::move(table);
  TagReport.push_back(prefix + "Tags = " + Str(E.Count) + ", Offset = " + Str(E.Offset));
}

void TDNGCameraProfile::ParseLookData(const TEntry& E) {
  const std::string prefix = "Look table: ";
  if (E.Type != ttFloat) {
    TagReport.push_back(prefix + "INVALID TAG TYPE");
    return;
  }
  if (LookTableSats == 0) {
    TagReport.push_back(prefix + "EMPTY SATS");
    return;
  }
  auto table = AcceptHSVTable(TagReport, prefix, E.Tag, E.Count, E.Offset, FDataFits, LookTableHues, LookTableSats,
                              LookTableVals);
  if (!table) return;
  LookTable = std::move(table);
  TagReport.push_back(prefix + "Tags = " + Str(E.Tag) + ", " + " Offset = " + Str(E.Offset));
}

void TDNGCameraProfile::ParseEntry(TDNGFileStream& S, int64_t EntryPosition) {
  S.SetPosition(EntryPosition);
  TEntry e;
  e.Tag = S.Get16();
  e.Type = S.Get16();
  e.Count = S.Get32();
  const int64_t bytes = static_cast<int64_t>(e.Count) * TagTypeSize(e.Type);
  e.Inline = bytes <= 4;
  e.Offset = S.Get32();
  e.ValuePosition = e.Inline ? EntryPosition + 8 : FOrigin + e.Offset;
  FDataFits = DataFits(S, e);

  auto text = [&](const std::string& prefix, bool acceptBytes, std::string& field) {
    if (e.Type != ttAscii && !(acceptBytes && e.Type == ttByte)) {
      TagReport.push_back(prefix + "INVALID TAG TYPE");
      return;
    }
    if (!FDataFits)
      throw EDNGReadError("Error loading DNG, file corrupt, text of tag " + Str(e.Tag) + " past end of file");
    S.SetPosition(e.ValuePosition);
    field = S.ReadString(e.Count);
    TagReport.push_back(prefix + field);
  };
  // A single LONG (or SHORT) value held in the entry.
  auto single = [&](const std::string& prefix, uint16_t type, int32_t& field) {
    if (e.Type != type) {
      TagReport.push_back(prefix + "INVALID TAG TYPE");
      return;
    }
    if (e.Count != 1) {
      TagReport.push_back(prefix + "INVALID TAG COUNT");
      return;
    }
    S.SetPosition(e.ValuePosition);
    field = type == ttShort ? S.Get16() : static_cast<int32_t>(S.Get32());
    TagReport.push_back(prefix + "set to " + Str(field));
  };

  switch (e.Tag) {
    case tcUniqueCameraModel:
      text("Camera model: ", false, CameraModel);
      break;
    case tcColorMatrix1:
      ParseMatrix(S, e, ColorMatrix1);
      break;
    case tcColorMatrix2:
      ParseMatrix(S, e, ColorMatrix2);
      break;
    case tcReductionMatrix1:
      ParseMatrix(S, e, ReductionMatrix1);
      break;
    case tcReductionMatrix2:
      ParseMatrix(S, e, ReductionMatrix2);
      break;
    case tcForwardMatrix1:
      ParseMatrix(S, e, ForwardMatrix1);
      break;
    case tcForwardMatrix2:
      ParseMatrix(S, e, ForwardMatrix2);
      break;
    case tcCalibrationIlluminant1:
      single("Calibration 1: ", ttShort, CalibrationIlluminant1);
      break;
    case tcCalibrationIlluminant2:
      single("Calibration 2: ", ttShort, CalibrationIlluminant2);
      break;
    case tcProfileCalibrationSignature:
      text("Calibration signature: ", true, CalibrationSignature);
      break;
    case tcProfileName:
      text("Profile name: ", true, ProfileName);
      break;
    case tcProfileCopyright:
      text("Copyright: ", true, Copyright);
      break;
    case tcProfileHueSatMapDims:
      ParseDims(S, e, "HSV dims: ", HueSatMapHues, HueSatMapSats, HueSatMapVals);
      break;
    case tcProfileHueSatMapData1:
      ParseHSVData(e, HueSatMap1, HueSatMapHues, HueSatMapSats, HueSatMapVals);
      break;
    case tcProfileHueSatMapData2:
      ParseHSVData(e, HueSatMap2, HueSatMapHues, HueSatMapSats, HueSatMapVals);
      break;
    case tcProfileToneCurve:
      if (e.Type != ttFloat) {
        TagReport.push_back("Tone curve: INVALID TAG TYPE");
      } else if (e.Count < 4 || e.Count % 2 != 0) {
        TagReport.push_back("Tone curve: INVALID COUNT");
      } else if (e.Offset < 1) {
        TagReport.push_back("Tone curve: INVALID OFFSET");
      } else if (!FDataFits) {
        RefuseTableOutsideFile(e.Tag);
      } else {
        ToneCurve = TDNGHVTable();
        ToneCurve.Count = e.Count;
        ToneCurve.Offset = e.Offset;
        TagReport.push_back("Tone curve: Tags = " + Str(e.Count) + ", " + " Offset = " + Str(e.Offset));
      }
      break;
    case tcProfileEmbedPolicy:
      single("Embed policy: ", ttLong, EmbedPolicy);
      break;
    case tcProfileLookTableDims:
      ParseDims(S, e, "Look table dims: ", LookTableHues, LookTableSats, LookTableVals);
      break;
    case tcProfileLookTableData:
      ParseLookData(e);
      break;
    case tcProfileHueSatMapEncoding:
      single("HSV Encoding: ", ttLong, HueSatMapEncoding);
      break;
    case tcProfileLookTableEncoding:
      single("Look table encoding: ", ttLong, LookTableEncoding);
      break;
    case tcBaselineExposureOffset:
      if (e.Type != ttSRational) {
        TagReport.push_back("Baseline exposure: INVALID TAG TYPE");
      } else if (e.Count != 1) {
        TagReport.push_back("Baseline exposure: INVALID TAG COUNT");
      } else if (!FDataFits) {
        TagReport.push_back("Baseline exposure: INVALID OFFSET");
      } else {
        S.SetPosition(e.ValuePosition);
        const TDNGSRational r = S.GetSRational();
        BaselineExposureOffsetD = r.Denominator;
        BaselineExposureOffsetN = r.Numerator;
        TagReport.push_back("Baseline exposure: D = " + Str(r.Denominator) + "," + " N = " + Str(r.Numerator));
      }
      break;
    case tcDefaultBlackRender:
      single("Black render: ", ttLong, DefaultBlackRender);
      break;
    default:
      TagReport.push_back("Unknown tag: " + Str(e.Tag));
      break;
  }
}
