#pragma once
// TEnvelopeDots: the curve of the whole program. Up to 131 control points
// with integer X in 0..16384 and Y in 0..32767 (-32767..32767 when Bipolar),
// optionally cyclic with period 16384, evaluated by an Akima spline (the
// default), a natural cubic spline or straight lines through coefficient
// tables. Stored as an "EnvG" block. The editing operations that reshape a
// curve as a whole live in EnvelopeDotsEditing.cpp.
//
// Threads: the GUI thread owns a curve and is its only writer, while the
// LUT calculator evaluates it. Every operation that changes the points or
// the evaluation settings publishes the curve's tables when it ends (a
// direct write through Point() or the fields is followed by Changed() or
// Recalc(); several calls that make one edit share a TEditScope).
// GetValueS, GetValue and the table accessors read only what was published:
// any thread may call them at any time, also during an edit, and sees the
// curve as it was before or after that edit, never a half-built table.
// Everything else (the points, Count, the fields, CopyFrom, the streams,
// Paint) is the writer's own state, which other threads may read only while
// nobody edits.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class TControlledParameter;

struct TEnvelopePoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Attr = 0;  // bit 0: the segment from this point to the next is straight
  bool operator==(const TEnvelopePoint&) const = default;
};

namespace vantorel::detail {

// The point array of a curve with its ghost entries (-2 .. 134) and the
// tables computed from it (entries -1 .. 132), with the segment search
// index: the X of the searched entries rise strictly when SearchSorted, and
// bucket b holds the first entry whose X is at least 16*b.
struct TEnvelopeTables {
  static constexpr int32_t MaxPoints = 131;
  static constexpr size_t PointEntries = 137;
  static constexpr size_t TableEntries = 134;
  static constexpr int32_t BucketShift = 4;
  static constexpr int32_t Buckets = (16384 >> BucketShift) + 1;  // X >> 4 over 0 .. 16384

  std::array<TEnvelopePoint, PointEntries> Points{};
  std::array<float, TableEntries> Slope{};
  std::array<float, TableEntries> Quad{};
  std::array<float, TableEntries> Cubic{};
  std::array<float, MaxPoints + 1> SecondDeriv{};
  bool SearchSorted = false;
  std::array<int16_t, Buckets> BucketStart{};
};

// The tables as the readers see them (EnvelopeDots.cpp).
struct TPublishedEnvelope;

}  // namespace vantorel::detail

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
  static constexpr int32_t MaxPoints = vantorel::detail::TEnvelopeTables::MaxPoints;
  static constexpr int32_t MaxX = 16384;
  static constexpr int32_t MaxY = 32767;
  static constexpr int32_t EnvGMagic = 0x47766E45;  // "EnvG"

  TEnvelopeDots();
  ~TEnvelopeDots();
  TEnvelopeDots(const TEnvelopeDots&) = delete;
  TEnvelopeDots& operator=(const TEnvelopeDots&) = delete;

  // --- Fields (public as in a plain record; Count and the points are guarded) ---
  std::string Name;                // at most 63 characters
  int32_t AmplitudeReduction = 0;  // 0..256, scales straight-line segments
  int32_t SplineMode = 1;          // 1 spline, 0 straight lines
  uint8_t Bipolar = 0;
  uint8_t Isolate = 0;  // while set, "EnvG" blocks read leave the points alone
  int32_t LineColor = 0;
  int32_t SelectedIndex = -1;
  TEnvelopeNotifyEvent OnChange;         // after a stream load changed the curve, Box as Sender
  TEnvelopeGraphBoxLink* Box = nullptr;  // not owned
  int32_t HighlightIndex = -1;
  uint8_t NaturalSpline = 0;
  int32_t LockCount = 0;
  uint8_t Kind = 0;
  int32_t MarkerX = -1;  // X of the curve editor's marker lines; -1 none; not streamed
  // The curve keeps points at X 0 and X 16384: a curve file read into it
  // gets them where the file leaves them out. Not copied, not streamed.
  uint8_t KeepEndPoints = 0;

  int32_t Count() const { return FCount; }
  bool Cyclic() const { return FCyclic != 0; }
  // Entry I of the point array, -2 .. 134 (entries outside 0..Count-1 are
  // the ghost points of the spline). A direct writer calls Changed() or
  // Recalc() when done.
  TEnvelopePoint& Point(int32_t I) { return FTables.Points[static_cast<size_t>(I + 2)]; }
  const TEnvelopePoint& Point(int32_t I) const { return FTables.Points[static_cast<size_t>(I + 2)]; }
  // Sets point I (0 <= I < Count).
  void SetPoint(int32_t I, int32_t X, int32_t Y, int32_t Attr = 0);
  // Sets the number of points; more than 131 is refused with a message.
  bool SetCount(int32_t N);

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
  // No point selected any more; the curve's editor repaints.
  void ClearSelectionAndRepaint();
  void SetHighlight(int32_t I);
  int32_t FindNearestPoint(int32_t X, int32_t Tolerance) const;

  // --- Evaluation ---
  // Safe from any thread (see the top of this file).
  float GetValueS(float X) const;
  int32_t GetValue(int32_t X) const;
  // Puts the points in order (the passes of the Akima spline may move X and
  // fill the ghost entries), computes the tables and publishes them.
  void Recalc();
  // After points or settings were written directly: publishes the curve as
  // it now is; the points themselves stay as written until the next Recalc.
  void Changed();
  // Makes the changes done while it lives one edit: readers see the curve as
  // it was before them or after all of them. Every operation of the curve
  // opens one itself; a caller that changes a curve in several calls (points
  // one by one, a count and then the points) opens one around them.
  class TEditScope;

  bool CopyFrom(const TEnvelopeDots* Source);
  // Writes one "EnvG" block; returns the number of bytes written.
  int32_t SaveToStream(std::ostream& Stream) const;
  bool LoadFromStream(std::istream& Stream);
  std::string AsText() const;

  // --- Editing operations (EnvelopeDotsEditing.cpp) ---
  void Subdivide(int32_t Step);
  void MergeFrom3(const TEnvelopeDots& A, const TEnvelopeDots& B, const TEnvelopeDots& C);
  void Compose(const TEnvelopeDots& Other);
  void SwapXY();
  // Each Y := 32767 - Y: the curve upside down.
  void InvertY();
  // Each Y := F * Y + (1 - F) * the diagonal (X / 16384 * 32767), rounded.
  void BlendWithDiagonal(float F);
  void BlendToDiagonal(float F);
  void SortAndFix();
  void SmoothXY();
  // A copy of the first point at X 0 and of the last at X 16384 where the
  // curve does not reach there; a curve already full keeps its points and
  // says which end found no room.
  void EnsureEndPoints();
  void TrimClippedEnds();
  void SpacePoints(int32_t MinGap);
  void ThinOut();
  void ThinOutCount(int32_t N);
  void ReduceToCount(int32_t N);
  bool MergeSlopeDips();
  // The name the curve pages' shelf commands use: a flat stretch between two
  // rising segments is merged into one point. True when the curve changed.
  bool SimplifyCollinear() { return MergeSlopeDips(); }
  void RemoveExtremes();
  void SmoothCyclic(int32_t Window, float F);
  void MakeMonotonous();
  void ExtendEnds(bool ZeroStart, bool FullEnd, float Scale);
  void SetBand(int32_t A, int32_t B, int32_t Ramp);
  void Randomize(int32_t N);
  void StretchAroundPoint(const TEnvelopeDots& Source, int32_t A);
  // After point A moved, the others follow from Backup in proportion (the
  // curve editor's Alt drag).
  void FitToRange(const TEnvelopeDots& Backup, int32_t A) { StretchAroundPoint(Backup, A); }
  // Draws the curve for the curve editor: Row0 is the pixel row of value 0,
  // Height the pixels for YRange, Width the pixels for X 0..16384. The GUI
  // thread's: it draws the curve as the writer holds it, edit or not.
  void Paint(TEnvelopeCanvas& Canvas, int32_t Left, bool BoldLines, bool NotCurrent, bool ShowSelection, int32_t Row0,
             int32_t Height, int32_t YRange, int32_t Width);

private:
  void RepaintBox();
  // Marks the curve for publishing, at once when no edit is open.
  void RequestPublish();
  // Publishes a change not published yet, edit or not: before a notification.
  void PublishPending();
  void Publish();
  // The value of the curve as the writer holds it, its tables rebuilt first
  // when a change cleared them: what an edit in progress reads of itself.
  float WorkValueS(float X);
  int32_t WorkValue(int32_t X);

  vantorel::detail::TEnvelopeTables FTables;
  int32_t FCount = 0;
  uint8_t FCyclic = 0;
  // The points have been put in order and the writer's tables follow them.
  uint8_t FTablesValid = 0;
  int32_t FEditDepth = 0;
  bool FPublishPending = false;
  const std::unique_ptr<vantorel::detail::TPublishedEnvelope> FPublished;
};

class TEnvelopeDots::TEditScope {
public:
  explicit TEditScope(TEnvelopeDots& Curve) : FCurve(Curve) { ++FCurve.FEditDepth; }
  ~TEditScope() {
    if (--FCurve.FEditDepth == 0) FCurve.PublishPending();
  }
  TEditScope(const TEditScope&) = delete;
  TEditScope& operator=(const TEditScope&) = delete;

private:
  TEnvelopeDots& FCurve;
};
