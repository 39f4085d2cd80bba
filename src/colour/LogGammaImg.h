#pragma once
// The transfer functions selected by a TGammaProfileId applied to one float
// colour and to every pixel of an 8-bit, 16-bit or float image. Only R, G and
// B are touched; alpha is always left unchanged. Bit 7 of the id is ignored.

#include "colour/LogGamma.h"

struct TBGRAPixel128;
struct TImage32;
struct TImage64;
struct TImage128;

// Exposure in linear light on a coded colour; channels above 1 become 1.
void ColorGammaScale(const TBGRAPixel128& src, TGammaProfileId id, TBGRAPixel128& dst, float factor);
// In place, 16-bit.
void Image64GammaToLinear(TImage64& image, TGammaProfileId id);
void Image64ProfileLinearToGamma(TImage64& image, TGammaProfileId id);
// Source first; source and destination may be the same image. Different
// pixel counts are reported and convert nothing.
void Image32ProfileLinearToGamma(const TImage32& src, TImage32& dst, TGammaProfileId id);
void Image128ProfileGammaToLinear(const TImage128& src, TImage128& dst, TGammaProfileId id);
void Image128ProfileLinearToGamma(const TImage128& src, TImage128& dst, TGammaProfileId id);
