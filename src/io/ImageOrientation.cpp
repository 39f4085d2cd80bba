#include "io/ImageOrientation.h"

#include <FreeImage.h>

#include <cstdint>

#include "base/DebugLog.h"
#include "io/Images_FreeImage.h"

namespace {

constexpr const char* kOrientationKey = "Orientation";
constexpr WORD kOrientationTagId = 0x0112;

// The bitmap's Exif orientation, 1 when it has none or one it cannot mean.
int32_t ExifOrientation(FIBITMAP* bitmap) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, kOrientationKey, &tag) || !tag) return 1;
  const void* value = FreeImage_GetTagValue(tag);
  if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1 || !value) return 1;
  const uint16_t orientation = *static_cast<const uint16_t*>(value);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void SetExifOrientationUpright(FIBITMAP* bitmap) {
  FITAG* tag = FreeImage_CreateTag();
  if (!tag) return;
  const WORD upright = 1;
  FreeImage_SetTagKey(tag, kOrientationKey);
  FreeImage_SetTagID(tag, kOrientationTagId);
  FreeImage_SetTagType(tag, FIDT_SHORT);
  FreeImage_SetTagCount(tag, 1);
  FreeImage_SetTagLength(tag, sizeof upright);
  FreeImage_SetTagValue(tag, &upright);
  FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap, kOrientationKey, tag);
  FreeImage_DeleteTag(tag);
}

}  // namespace

bool TurnUprightByExif(FIBITMAP*& bitmap) {
  if (!bitmap) return false;
  const int32_t orientation = ExifOrientation(bitmap);
  if (orientation == 1) return true;
  // The library turns counter-clockwise for positive angles. Orientations 5
  // to 8 store the picture a quarter turn away: its rows are the file's
  // columns.
  FIBITMAP* turned = nullptr;
  switch (orientation) {
    case 3:
      turned = FreeImage_Rotate(bitmap, 180);
      break;
    case 5:
    case 6:
    case 7:
      turned = FreeImage_Rotate(bitmap, -90);
      break;
    case 8:
      turned = FreeImage_Rotate(bitmap, 90);
      break;
    default:
      turned = FreeImage_Clone(bitmap);
      break;
  }
  if (!turned) return false;
  bool mirrored = true;
  if (orientation == 2 || orientation == 5) mirrored = FreeImage_FlipHorizontal(turned) != FALSE;
  if (orientation == 4 || orientation == 7) mirrored = FreeImage_FlipVertical(turned) != FALSE;
  if (!mirrored) {
    FreeImage_Unload(turned);
    return false;
  }
  // The turned bitmap is a new one: it takes the picture's profile and tags.
  FreeImage_CloneMetadata(turned, bitmap);
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
  const FIICCPROFILE* kept = FreeImage_GetICCProfile(turned);
  if (profile && profile->data && profile->size > 0 && (!kept || !kept->data || kept->size == 0))
    FreeImage_CreateICCProfile(turned, profile->data, profile->size);
  SetExifOrientationUpright(turned);
  FreeImage_Unload(bitmap);
  bitmap = turned;
  return true;
}

FIBITMAP* LoadUprightBitmapFromFile(const std::filesystem::path& fileName, std::string* problem) {
  FIBITMAP* bitmap = LoadBitmapFromFile(fileName, problem);
  if (bitmap && FreeImage_GetFileType(fileName.string().c_str(), 0) == FIF_JPEG && !TurnUprightByExif(bitmap) &&
      DebugMode)
    DebugLogAdd("LoadUprightBitmapFromFile: could not turn " + fileName.string() + " upright");
  return bitmap;
}
