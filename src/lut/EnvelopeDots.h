#pragma once
// TEnvelopeDots: the curve of the whole program. Up to 131 control points
// with integer X in 0..16384 and Y in 0..32767 (-32767..32767 when Bipolar),
// optionally cyclic with period 16384, evaluated by an Akima spline (the
// default), a natural cubic spline or straight lines through coefficient
// tables computed lazily after every change. Stored as an "EnvG" block.
// The editing operations that reshape a curve as a whole live in
// EnvelopeDotsEditing.cpp.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class TControlledParameter;

struct TEnvelopePoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Attr = 0;  // bit 0: the segment from this point to the next is straight
  bool operator==(const TEnvelopePoint&) const = default;
};

// What a curve asks of the curve editor control that shows it (its Box).
// The curve editor of the controls layer implements it.
class TEnvelopeGraphBoxLink {
public:
  virtual ~TEnvelopeGraphBoxLink() = default;
  // Repaints the editor after the curve changed.
  virtual void Invalidate() = 0;
  // Clears every envelope slot of the editor that holds this curve parameter,
  // the parameter's OnChange and the curve's Box (a curve parameter being freed).
  virtual void UnlinkParameterCurve(TControlledParameter* CurveParameter) = 0;
};

using TEnvelopeNotifyEvent = std::function<void(TEnvelopeGraphBoxLink* Sender)>;

// The drawing surface of TEnvelopeDots::Paint (the curve editor adapts its canvas).
class TEnvelopeCanvas {
public:
  virtual ~TEnvelopeCanvas() = default;
  virtual void SetPen(int32_t Color, int32_t Width, bool Dotted) = 0;
  virtual void MoveTo(int32_t X, int32_t Y) = 0;
  virtual void LineTo(int32_t X, int32_t Y) = 0;
  virtual void FillCircle(int32_t CX, int32_t CY, int32_t Radius, int32_t Color) = 0;
  virtual void FrameRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = 0;
};

class TEnvelopeDots {
public:
  static constexpr int32_t MaxPoints = 131;
  static constexpr int32_t MaxX = 16384;
  static constexpr int32_t MaxY = 32767;
  static constexpr int32_t EnvGMagic = 0x47766E45;  // "EnvG"

  TEnvelopeDots();
  TEnvelopeDots(const TEnvelopeDots&) = delete;
  TEnvelopeDots& operator=(const TEnvelopeDots&) = delete;

  // --- Fields (public as in a plain record; Count and the points are guarded) ---
  std::string Name;  // at most 63 characters
  int32_t AmplitudeReduction = 0;  // 0..256, scales straight-line segments
  int32_t SplineMode = 1;          // 1 spline, 0 straight lines
  uint8_t Bipolar = 0;
  uint8_t Isolate = 0;  // while set, "EnvG" blocks read leave the points alone
  int32_t LineColor = 0;
  int32_t SelectedIndex = -1;
  TEnvelopeNotifyEvent OnChange;  // after a stream load changed the curve, Box as Sender
  TEnvelopeGraphBoxLink* Box = nullptr;  // not owned
  int32_t HighlightIndex = -1;
  uint8_t NaturalSpline = 0;
  int32_t LockCount = 0;
  uint8_t TablesValid = 0;
  uint8_t Kind = 0;

  int32_t Count() const { return FCount; }
  bool Cyclic() const { return FCyclic != 0; }
  // Entry I of the point array, -2 .. 134 (entries outside 0..Count-1 are
  // the ghost points of the spline). Writers must clear TablesValid.
  TEnvelopePoint& Point(int32_t I) { return FPoints[static_cast<size_t>(I + 2)]; }
  const TEnvelopePoint& Point(int32_t I) const { return FPoints[static_cast<size_t>(I + 2)]; }
  // Sets point I (0 <= I < Count) and clears TablesValid.
  void SetPoint(int32_t I, int32_t X, int32_t Y, int32_t Attr = 0);
  // Sets the number of points; more than 131 is refused with a message.
  bool SetCount(int32_t N);

  float Slope(int32_t I) const { return FSlope[static_cast<size_t>(I + 1)]; }
  float Quad(int32_t I) const { return FQuad[static_cast<size_t>(I + 1)]; }
  float Cubic(int32_t I) const { return FCubic[static_cast<size_t>(I + 1)]; }
  float SecondDeriv(int32_t I) const { return FSecondDeriv[static_cast<size_t>(I)]; }

  // --- Shape and points ---
  void SetKind(int32_t K);
  void Reset(int32_t N);
  void ResetFlat(int32_t Y, int32_t N);
  void ResetFlatTop(int32_t N) { ResetFlat(MaxY, N); }
  void Clear();
  void SetCyclic(bool Value);
  int32_t AddPoint(int32_t X, int32_t Y, int32_t Tolerance);
  void AddAndSelectPoint(int32_t X, int32_t Y);
  void DeletePoint(int32_t I);
  void MoveSelectedPoint(int32_t X, int32_t Y);
  int32_t SelectedX() const;
  void SetHighlight(int32_t I);
  int32_t FindNearestPoint(int32_t X, int32_t Tolerance) const;

  // --- Evaluation ---
  float GetValueS(float X);
  int32_t GetValue(int32_t X);
  void Recalc();

  bool CopyFrom(const TEnvelopeDots* Source);
  // Writes one "EnvG" block; returns the number of bytes written.
  int32_t SaveToStream(std::ostream& Stream) const;
  bool LoadFromStream(std::istream& Stream);
  std::string AsText() const;

  // --- Editing operations (EnvelopeDotsEditing.cpp) ---
  void Subdivide(int32_t Step);
  void MergeFrom3(const TEnvelopeDots& A, const TEnvelopeDots& B, const TEnvelopeDots& C);
  void Compose(TEnvelopeDots& Other);
  void SwapXY();
  void InvertY();
  void BlendWithDiagonal(float F);
  void BlendToDiagonal(float F);
  void SortAndFix();
  void SmoothXY();
  void EnsureEndPoints();
  void TrimClippedEnds();
  void SpacePoints(int32_t MinGap);
  void ThinOut();
  void ThinOutCount(int32_t N);
  void ReduceToCount(int32_t N);
  bool MergeSlopeDips();
  void RemoveExtremes();
  void SmoothCyclic(int32_t Window, float F);
  void MakeMonotonous();
  void ExtendEnds(bool ZeroStart, bool FullEnd, float Scale);
  void SetBand(int32_t A, int32_t B, int32_t Ramp);
  void Randomize(int32_t N);
  void StretchAroundPoint(const TEnvelopeDots& Source, int32_t A);
  // Draws the curve for the curve editor: Row0 is the pixel row of value 0,
  // Height the pixels for YRange, Width the pixels for X 0..16384.
  void Paint(TEnvelopeCanvas& Canvas, int32_t Left, bool BoldLines, bool NotCurrent,
             bool ShowSelection, int32_t Row0, int32_t Height, int32_t YRange, int32_t Width);

private:
  static constexpr size_t PointEntries = 137;  // -2 .. 134
  static constexpr size_t TableEntries = 134;  // -1 .. 132
  static constexpr int32_t BucketShift = 4;
  static constexpr int32_t Buckets = (16384 >> BucketShift) + 1;  // X >> 4 over 0 .. 16384

  void RepaintBox();
  void CalcSplineAkima();
  void CalcNaturalSpline();
  void BuildSearchIndex();
  int32_t FindSegment(double X) const;
  float& SlopeRef(int32_t I) { return FSlope[static_cast<size_t>(I + 1)]; }
  float& QuadRef(int32_t I) { return FQuad[static_cast<size_t>(I + 1)]; }
  float& CubicRef(int32_t I) { return FCubic[static_cast<size_t>(I + 1)]; }

  std::array<TEnvelopePoint, PointEntries> FPoints{};
  int32_t FCount = 0;
  uint8_t FCyclic = 0;
  std::array<float, TableEntries> FSlope{};
  std::array<float, TableEntries> FQuad{};
  std::array<float, TableEntries> FCubic{};
  std::array<float, MaxPoints + 1> FSecondDeriv{};
  // Segment search index, valid with the tables: the X of the searched entries
  // rise strictly, and bucket b holds the first entry whose X is at least 16*b.
  bool FSearchSorted = false;
  std::array<int16_t, Buckets> FBucketStart{};
};
