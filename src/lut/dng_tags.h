#pragma once
// Tag numbers of the DNG camera-profile tags the profile reader knows, and
// the byte size of each TIFF field type.

#include <cstdint>

enum TDNGTag : uint16_t {
  tcUniqueCameraModel = 50708,
  tcColorMatrix1 = 50721,
  tcColorMatrix2 = 50722,
  tcReductionMatrix1 = 50725,
  tcReductionMatrix2 = 50726,
  tcCalibrationIlluminant1 = 50778,
  tcCalibrationIlluminant2 = 50779,
  tcProfileCalibrationSignature = 50932,
  tcProfileName = 50936,
  tcProfileHueSatMapDims = 50937,
  tcProfileHueSatMapData1 = 50938,
  tcProfileHueSatMapData2 = 50939,
  tcProfileToneCurve = 50940,
  tcProfileEmbedPolicy = 50941,
  tcProfileCopyright = 50942,
  tcForwardMatrix1 = 50964,
  tcForwardMatrix2 = 50965,
  tcProfileLookTableDims = 50981,
  tcProfileLookTableData = 50982,
  tcProfileHueSatMapEncoding = 51107,
  tcProfileLookTableEncoding = 51108,
  tcBaselineExposureOffset = 51109,
  tcDefaultBlackRender = 51110,
};

enum TDNGTagType : uint16_t {
  ttByte = 1,
  ttAscii = 2,
  ttShort = 3,
  ttLong = 4,
  ttRational = 5,
  ttSByte = 6,
  ttUndefined = 7,
  ttSShort = 8,
  ttSLong = 9,
  ttSRational = 10,
  ttFloat = 11,
  ttDouble = 12,
  ttIFD = 13,
  ttUnicode = 14,
  ttComplex = 15,
};

// Bytes a value of the type takes; 0 for a type the reader does not know.
uint32_t TagTypeSize(uint32_t fieldType);
