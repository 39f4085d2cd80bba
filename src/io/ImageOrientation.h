#pragma once
// Photographs as they are meant to be seen. A camera stores a JPEG the way
// its sensor read it and notes in the Exif "Orientation" tag how the picture
// is to be turned and mirrored; the window shows and grades the picture
// upright.

#include <filesystem>
#include <string>

struct FIBITMAP;

// Turns and mirrors the bitmap as its Exif orientation (2 to 8) says, keeping
// its profile and metadata, and sets the tag to 1 (so a later reader does
// not turn it again). A bitmap without the tag, or with 1 or a value outside
// 1..8, stays as it is. On success Bitmap is a new bitmap and the old one is
// unloaded; false (Bitmap untouched) when the library could not turn it.
bool TurnUprightByExif(FIBITMAP*& bitmap);

// LoadBitmapFromFile, and a JPEG turned upright by its Exif orientation
// (other formats as the file holds them). A JPEG that cannot be turned is
// handed back as stored.
FIBITMAP* LoadUprightBitmapFromFile(const std::filesystem::path& fileName, std::string* problem = nullptr);
