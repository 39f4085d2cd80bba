#pragma once
// Colour-managed pixel copies: display copies of 8- and 16-bit images into
// 24- and 32-bit bitmaps (through a caller's Little CMS transform, or by
// plain byte rearrangement), and 16-bit conversions between ICC profiles.
//
// 32-bit bitmaps take the bitmap's own byte order, blue, green, red, alpha,
// as TImage32::CopyTo writes it: a transform for them writes four bytes a
// pixel in that order (TYPE_BGRA_8), and the copies through it or without
// one are opaque (the 16-bit copy without a transform keeps the image's
// alpha).

#include <lcms2.h>

#include "base/Images.h"
#include "base/Images64.h"
#include "colour/ICCProfileBlob.h"
#include "platform/PlatformGeometry.h"

class TBitmap;

// Dest takes Source's pixel format and size and its rows, through the
// transform or copied (32-bit copies opaque); nothing into an empty Dest.
void BitmapCMSCopyTo(const TBitmap& source, TBitmap& dest, cmsHTRANSFORM transform);
void Image32CMSCopyTo(const TImage32& image, TBitmap& bitmap, cmsHTRANSFORM transform);
void Image32CMSCopyToRect(const TImage32& image, TBitmap& bitmap, int xOffset, int yOffset, int width, int height,
                          cmsHTRANSFORM transform);
// Letterboxes the image into a box of BoxWidth x BoxHeight keeping its
// aspect, centred: the bitmap becomes the box less the margins right and
// below the picture (those left and above it stay black).
void Image32CMSCopyToFit(const TImage32& image, TBitmap& bitmap, int boxWidth, cmsHTRANSFORM transform, int boxHeight);
// Where Image32CMSCopyToFit puts the picture in such a box (left, top,
// right, bottom, the right and bottom outside it); empty when it draws none.
TRect Image32FitRect(const TImage32& image, int boxWidth, int boxHeight);
void Image64CMSCopyTo(const TImage64& image, TBitmap& bitmap, cmsHTRANSFORM transform);

// Converts Source's pixels into Dest (which may be Source) between two
// profiles, relative colorimetric, RGBA 16-bit; Dest takes Source's alpha
// as it is. An empty blob is sRGB.
// False with a report when a profile or the transform cannot be made; Dest
// is then unchanged.
bool Image64ConvertToProfile(const TImage64& source, TImage64& dest, const TICCProfileBlob& sourceProfile,
                             const TICCProfileBlob& destProfile);
bool Image64ConvertToProfileHandles(const TImage64& source, TImage64& dest, cmsHPROFILE sourceProfile,
                                    cmsHPROFILE destProfile);
