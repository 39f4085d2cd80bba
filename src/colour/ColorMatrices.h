#pragma once
// The algebra of the channel mixer: the TMixerMatrix record and its
// operations, the mapping between RGB weight triples and points of the
// two-dimensional chroma plane (through which the mixer is edited as three
// dots and drawn as a disc), editing aids, exact fits of a matrix to colour
// correspondences, the RGB-to-XYZ matrix of a set of primaries and the
// parser for pasted colour triples. Pure functions on caller-owned values.
//
// Writing a matrix into a lattice of control dots, and reading it back,
// belongs to the lattice's layer (pipeline/ChannelMixerGrid.h), which stands
// above this one.

#include <functional>
#include <string>

#include "base/Images128.h"

class TBitmap;

// Row r gives output channel r of R, G, B; column c weighs input channel c.
// The offsets are added to the inputs before the matrix, and only when the
// matrix is applied to a float image.
struct TMixerMatrix {
  double m00 = 0, m01 = 0, m02 = 0;
  double m10 = 0, m11 = 0, m12 = 0;
  double m20 = 0, m21 = 0, m22 = 0;
  float OffsetR = 0, OffsetG = 0, OffsetB = 0;

  double& At(int r, int c) { return (&m00)[r * 3 + c]; }
  double At(int r, int c) const { return (&m00)[r * 3 + c]; }
};

// A colour of the fitting routines: three floats in B, G, R order.
struct TColorBGR3 {
  float B = 0, G = 0, R = 0;
};

// ---- elementary operations ----
void MatrixIdentity(TMixerMatrix& M);
void MatrixZero(TMixerMatrix& M);
bool IsIdentityMatrix(const TMixerMatrix& M);
// M := N x M (M first, then N); M's offsets kept.
void PremultiplyMatrix(TMixerMatrix& M, const TMixerMatrix& N);
void AddMatrix(TMixerMatrix& M, const TMixerMatrix& N);
void ScaleMatrix(TMixerMatrix& M, float K);
void ScaleMatrixDouble(TMixerMatrix& M, double K);
float MatrixMeanRowSum(const TMixerMatrix& M);
void InvertMatrix(TMixerMatrix& M);
void InvertMatrixTo(const TMixerMatrix& Src, TMixerMatrix& Dst);
void ApplyMatrixToRGB(const TMixerMatrix& M, float& R, float& G, float& B);
void ApplyMatrixToPixel(const TMixerMatrix& M, const TBGRAPixel128& P, TBGRAPixel128& Q);
void ApplyMatrixToImage(const TMixerMatrix& M, TImage128& Image);
void MatrixSaturationLuma(TMixerMatrix& M, float K);
void MatrixSaturationEqual(TMixerMatrix& M, float K);
void InitEqualWeights(float W[4]);
void SoftenMatrix(TMixerMatrix& M);
// M = M' x diag(gains) with M' rows summing to 1. Matrices with a mean row
// sum below 0.01, and singular ones, are left alone (gains not written).
void BalanceMatrixRows(TMixerMatrix& M, float& GainR, float& GainG, float& GainB);
void NormalizeMatrixRows(TMixerMatrix& M);
void NormalizeMatrixColumnSums(TMixerMatrix& M);
void RotateMatrixHueOutput(TMixerMatrix& M, float Angle);
void RotateMatrixHueInput(TMixerMatrix& M, float Angle);
// Rules per output row: 0 off, 1 R up, 2 R down, 3 G up, 4 G down, 5 B up, 6 B down.
void NudgeChannelMixer(TMixerMatrix& M, int RuleR, int RuleG, float R, float G, float B, float Step, int RuleB);
// Uniform draws in [0, 1) come from Uniform; the pipeline's overload of the
// same name draws from the program-wide generator.
void RandomizeMatrixKeepColor(TMixerMatrix& M, float R, float G, float B, float Unused,
                              const std::function<double()>& Uniform);
float SolveMatrixFromPlaneTriangles(TMixerMatrix& M, const TBGRAPixel128& S1, const TBGRAPixel128& S2,
                                    const TBGRAPixel128& T1, const TBGRAPixel128& T2, float Threshold);
float SolveMatrixFromColors(TMixerMatrix& M, const TColorBGR3& S1, const TColorBGR3& S2, const TColorBGR3& S3,
                            const TColorBGR3& T1, const TColorBGR3& T2, const TColorBGR3& T3, float Threshold);
void CreateRGBtoXYZ(TMixerMatrix& M, float xr, float yr, float xg, float yg, float xb, float yb, float Xw, float Yw,
                    float Zw);

// ---- chroma plane ----
// C1, C2, C3 are the red, green and blue weights; the last two flags exist
// for symmetry with CircleToRGB and are ignored.
void RGBToCircle(float& X, float& Y, float& Bright, float C1, float C2, float C3, bool Triangular, bool = false,
                 bool = false);
void CircleToRGB(double& R, double& G, double& B, float X, float Y, float Bright, bool Triangular, bool Normalise,
                 bool Adjust);
void CircleToRGBSingle(float& R, float& G, float& B, float X, float Y, float Bright, bool Triangular, bool Normalise,
                       bool Adjust);
// Paints the plane into a 32-bit bitmap of the bitmap's current size.
void DrawChannelMixerCircle(TBitmap& Bitmap, bool Triangular);

// ---- text ----
bool ParseRGBTriplet(const std::string& Text, float& R, float& G, float& B);
