#pragma once
// Image files through FreeImage: 8-bit, 16-bit and float images with the ICC
// profile they embed, and the metadata tags of the library's bitmaps.
// The file format is never chosen by the program: loading asks the library
// by content, then by extension; saving lets it choose by the extension.
//
// A failed load leaves the caller's image exactly as it was. The library
// decodes only what the checks of ImageFileChecks.h let through, and an image
// it reports damaged data for while decoding is refused. The message,
// "Failed to load image: " and the name, says why on a line of its own: a
// content of no image kind the library knows, damaged or missing data, the
// size of an image above the pixel limit.

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "colour/ICCProfileBlob.h"
#include "lut/formats/LutFileTypes.h"

class TImageVBPP;
struct FIBITMAP;

// .JPG .JPEG .PNG .PSD .ICO .EXR .GIF .TGA .TIF .TIFF, any case.
bool IsImageFileExt(const std::filesystem::path& fileName);
// The image library's version, "3.18.0" say.
std::string FreeImageVersionText();

bool LoadImage32FromFile(TImage32& image, const std::filesystem::path& fileName);
// Streams of fewer than 200 bytes are refused silently.
bool LoadImage32FromStream(TImage32& image, std::string_view bytes, bool showMessages);
// Dither8 adds noise to 8-bit sources; FloatGain multiplies R, G, B of
// float RGBA sources before conversion.
bool LoadImage64FromFile(TImage64& image, const std::filesystem::path& fileName, bool dither8, float floatGain);
bool LoadImage64FromStream(std::string_view bytes, TImage64& image, const std::string& fileName, bool dither8,
                           float floatGain);
// With a profile in Profile, converts the pixels to it; otherwise hands the
// file's own profile back in Profile (empty when the file has none).
bool LoadImage64FromFileConvertToProfile(TImage64& image, const std::filesystem::path& fileName,
                                         TICCProfileBlob& profile, float floatGain);
// What becomes of a library bitmap's pixels once an image is made of them:
// kept, or given back to the system as they are converted (the bitmap is
// then good only for its profile, its metadata and unloading), so that a
// large photo and the image it becomes are never both whole in memory.
enum class TBitmapPixels { Keep, GiveBack };
bool FreeBitmapToImage64(FIBITMAP* bitmap, TImage64& image, bool addNoise, float floatGain,
                         TBitmapPixels pixelsAfter = TBitmapPixels::Keep);
void ScaleFloatBitmapRGB(FIBITMAP* bitmap, float factor);

// Saves report a refused format or a failed step and return false; the file
// is written atomically (WriteFileAtomically), so a failed save keeps the
// image that was there. A format that stores nothing deeper than 24-bit RGB
// (JPEG) gets the pixels narrowed to 8 bits a channel (16-bit ones by a
// shift of 8 bits, floats clipped to 0..1), the alpha channel dropped and
// the profile kept.
bool SaveImage32ToFile(const TImage32& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile);
// Writes 48-bit RGB (alpha dropped) with the profile embedded; the flags go
// to FreeImage's saver (PNG_Z_BEST_SPEED, say). WithAlpha keeps the alpha
// channel where the format stores one (TIFF, PNG: 64-bit RGBA).
bool SaveImage64ToFile(const TImage64& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile,
                       int freeImageFlags = 0, bool withAlpha = false);
// The rows of an image that need never be whole in memory: Fill(firstRow,
// band) fills Band (the image's width, band.Height rows) with the image's
// rows from FirstRow on, alpha and all. Bands are filled on the image
// workers, several at once, and go straight into the file's bitmap; what
// SaveImage64ToFile writes for the whole image, this writes for the rows
// Fill makes.
using TImage64Rows = std::function<void(int32_t firstRow, TImage64& band)>;
bool SaveImage64RowsToFile(int32_t width, int32_t height, const TImage64Rows& rows,
                           const std::filesystem::path& fileName, const TICCProfileBlob& profile,
                           int freeImageFlags = 0, bool withAlpha = false);
// The same for an image nothing reads afterwards: its own block becomes the
// file's bitmap. Fill still reads the image's rows (a run of rows at a time,
// each run before it is overwritten); the image is empty afterwards, also
// when the save failed, except when the format was refused at the start.
// So no second block the size of the photo is ever made.
bool SaveImage64RowsInPlaceToFile(TImage64& image, const TImage64Rows& rows, const std::filesystem::path& fileName,
                                  const TICCProfileBlob& profile, int freeImageFlags = 0, bool withAlpha = false);
// The held image's 16-bit part when it has pixels (its alpha channel kept
// as SaveImage64ToFile keeps it WithAlpha), else its 8-bit part, by the
// file name's extension with the profile embedded; false when neither has
// pixels.
bool SaveImageVBPPToFile(const TImageVBPP& image, const std::filesystem::path& fileName,
                         const TICCProfileBlob& profile, bool withAlpha = false);
bool SaveImage128ToFile(const TImage128& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile);

// The library's save flags for a file name: for a .jpg or .jpeg name the
// quality of the "JPEG Save quality" item JpegQualityItem ("Normal (50)",
// "Good (75)", "Better (95)", "Superb (100)"; another number is the
// library's default), for the others none.
int ImageSaveFlags(const std::filesystem::path& fileName, int jpegQualityItem);

// The library's bitmap of a file, after the same checks as the loaders; the
// caller unloads it. Null when refused, with why in Problem.
FIBITMAP* LoadBitmapFromFile(const std::filesystem::path& fileName, std::string* problem = nullptr);
// Saves atomically in the format the extension names, with the library's
// save flags; reports a refused format or a failed write under Routine.
bool SaveBitmapToFile(FIBITMAP* bitmap, const std::filesystem::path& fileName, int flags, const char* routine);
void UnloadBitmap(FIBITMAP* bitmap);

// A new RGBA16 bitmap of the image (the caller unloads it) or nullptr.
FIBITMAP* CreateFreeBitmapFromImage64(const TImage64& image);

// lcms's serialisation of an open profile into the blob.
bool SaveProfileToBlob(cmsHPROFILE profile, TICCProfileBlob& blob);
// The bitmap's embedded profile, empty when there is none.
TICCProfileBlob GetBitmapProfile(FIBITMAP* bitmap);
// To, a conversion of From, takes From's profile when it has none (the
// library's conversions drop it).
void KeepBitmapProfile(FIBITMAP* from, FIBITMAP* to);

// Metadata models are FreeImage's FREE_IMAGE_MDMODEL values.
bool FreeImage_AddStringTag(int model, FIBITMAP* bitmap, const std::string& key, const std::string& text);
void FreeImage_AddRationalTag(FIBITMAP* bitmap, int model, const std::string& key, double value);
void FreeImage_AddShortTag(FIBITMAP* bitmap, int model, const std::string& key, uint16_t value);
// ISO times exposure time over the square of the aperture value.
float GetExposureFromExif(FIBITMAP* bitmap, int model);
void DumpImageMetadata(FIBITMAP* bitmap, int model, std::string& text);

// The image loader and saver the LUT layer's image formats are handed, as
// they cannot call up into the file layer themselves: LoadImage64FromFile
// without dithering, and SaveImage64ToFile without a profile.
TLutImageIO LutImageFileIO();
