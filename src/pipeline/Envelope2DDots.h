#pragma once
// T2DEnvelopeDots: a lattice of control dots laid over an integer plane
// (usually -1000..1000 in both axes). Every dot has a start position (where
// the regular lattice put it) and a current position; the difference
// displaces the plane. Indices are [column][row]; on a circular lattice the
// column is the spoke (column 0 along +Y, the next ones towards +X) and the
// row the ring (row 0 the centre).
//
// The operations are spread over four files by topic:
//   Envelope2DDots.cpp          construction, size, bounds, the "DGRD" block
//   Envelope2DMapping.cpp       mapping plane points through the lattice
//   Envelope2DInterpolation.cpp untouched dots and repair
//   Envelope2DEditing.cpp       selection, smoothing, pulling, resizing, random shapes

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/Rounding.h"

static_assert(std::endian::native == std::endian::little,
              "the dot record's fields are streamed as their little-endian bytes");

class TController;

// One dot. In the "DGRD" block it is a 50-byte record whose first 46 bytes
// are these fields in this order; MarkColor follows at byte 46 (in memory it
// sits at 48, aligned, see DotToRecord).
struct TDotPoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Reserved8 = 0;
  int32_t Color = 0;  // 0x00BBGGRR, painted by the editor in some modes
  int32_t Z = 0;      // brightness offset
  int16_t Count = 0;  // work counter of the untouched-dot interpolation
  int16_t State = 0;  // work state of the untouched-dot interpolation
  uint8_t Reserved24[8] = {};
  uint8_t Pinned = 0;  // 1 = placed by the user
  uint8_t Reserved33 = 0;
  uint8_t Selected = 0;
  uint8_t Enabled = 0;  // 0 = switched off (not drawn, hit-tested or averaged)
  float U = 0.0f;       // i / (Cols - 1)
  float V = 0.0f;       // j / (Rows - 1)
  uint8_t Mark = 0;
  uint8_t Barrier = 0;  // the pattern interpolation neither crosses nor uses it
  int32_t MarkColor = 0;

  int32_t Distance() const;
  // Angle from +Y towards +X.
  float Angle() const;
  // Lowers Angle() by A.
  void Rotate(float A);
  void SetAngle(float A);
  void SetDistance(float D);
  void Scale(float K);

  bool operator==(const TDotPoint&) const = default;
};
static_assert(offsetof(TDotPoint, Count) == 20 && offsetof(TDotPoint, Pinned) == 32 && offsetof(TDotPoint, U) == 36 &&
                  offsetof(TDotPoint, Barrier) == 45,
              "the first 46 bytes of a dot are its record's first 46 bytes");

// Size of a dot record in the "DGRD" block.
inline constexpr size_t kDotRecordBytes = 50;
// The record form of a dot, and back.
void DotToRecord(const TDotPoint& dot, char (&record)[kDotRecordBytes]);
void RecordToDot(const char (&record)[kDotRecordBytes], TDotPoint& dot);

// Copies X, Y, Z and Color.
void CopyPosition(TDotPoint& dest, const TDotPoint& source);

using T2DDotsArray = std::vector<std::vector<TDotPoint>>;
using T2DStringsArray = std::vector<std::vector<std::string>>;
using T2DBooleanArray = std::vector<std::vector<uint8_t>>;

class T2DEnvelopeDots;
using T2DNotifyEvent = std::function<void(T2DEnvelopeDots* sender)>;

class T2DEnvelopeDots {
public:
  // Upper bound of columns and rows that a stored or typed lattice may ask for.
  static constexpr int32_t kMaxSide = 1000;
  // Size of a dot record in the "DGRD" block.
  static constexpr int32_t kRecordSize = 50;

  std::string Name;
  T2DDotsArray Dots;
  T2DDotsArray StartDots;
  T2DStringsArray Labels;
  int32_t MaxY = 0, MinY = 0, MinX = 0, MaxX = 0;
  int32_t Rows = 0, Cols = 0;
  bool Circular = false;
  bool Rotated = false;
  T2DNotifyEvent OnChange;
  bool PatternMode = false;
  bool PinAllMode = false;
  bool RestoreOnReset = true;
  bool Changed = false;
  int32_t EditCol = 0, EditRow = 0;
  int32_t EditorCol = 0, EditorRow = 0;
  T2DBooleanArray SavedSelection;
  T2DNotifyEvent OnBoundsChange;
  TController* Box = nullptr;  // the grid editor showing the lattice; not owned

  T2DEnvelopeDots() = default;
  // Copies go through Assign, which leaves out name, labels, flags and events.
  T2DEnvelopeDots(const T2DEnvelopeDots&) = delete;
  T2DEnvelopeDots& operator=(const T2DEnvelopeDots&) = delete;

  // ---- construction and size ----
  void SetSize(int32_t ACols, int32_t ARows);
  void SetNumberOfDotsRow(int32_t N);
  void SetNumberOfDotsCol(int32_t N);
  void SetMinX(int32_t Value);
  void SetMinY(int32_t Value);
  void SetMaxX(int32_t Value);
  void SetMaxY(int32_t Value);
  void SetBounds(int32_t AMinX, int32_t AMinY, int32_t AMaxX, int32_t AMaxY);
  void Assign(const T2DEnvelopeDots& Source);
  void InitializeRectangular(bool SetEnabled);
  void InitializeCircular(bool SetEnabled);
  void Reinitialize();
  void StoreStart();
  void CopyPositionsToStart();
  void NotifyChange();
  // Writes the "DGRD" block at the stream's position.
  bool SaveToStream(std::ostream& Stream, const std::string& AName) const;
  // Reads a "DGRD" block. A block that is not complete and well-formed is
  // refused: the lattice stays as it was and the stream goes back to where
  // the block started.
  bool LoadFromStream(std::istream& Stream, bool ShowErrors);

  // ---- mapping plane points ----
  void Interpolation(float& X, float& Y, float& Z) const;
  void InterpolationSelection(float& X, float& Y, float& Z, float& Selection) const;
  void InterpolationDotWeight(float& X, float& Y, float& Z, float& Weight, int32_t Col, int32_t Row) const;
  void NearestIndexAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const;
  void CellAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const;

  // ---- untouched dots and repair ----
  // Recomputes every unpinned dot from the pinned ones; by the pattern
  // variant while PatternMode is set.
  void InterpolateUntouchedDots();
  // The pattern variant on the dots as they stand: weights by the dots'
  // normalised lattice coordinates, barrier dots stop the fills, and a
  // circular lattice pins only its centre ring.
  void InterpolateUntouchedDotsPattern();
  void FixGrid();
  void FixGridSavingAngle();
  void UnPinAll();
  void PinAll();
  void InterpolateAndFix();

  // ---- selection and marks ----
  void SelectAll();
  void DeselectAll();
  void InvertSelection();
  void GrowSelection();
  int32_t SelectedCount() const;
  void FarthestSelectedDot(int32_t& Col, int32_t& Row) const;
  void PinSelected();
  void UnpinSelected();
  void ToggleSelectedMarks();
  void NearestEnabledDot(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const;

  // ---- back to the start ----
  void ResetToStart();
  void ResetSelected(bool KeepPosition, bool PinValue);
  void RestorePositions();
  void RestoreStartX();
  bool IsAtStart() const;

  // ---- blending and brightness ----
  void BlendTowardStart(bool AllDots, bool ZOnly, float K);
  void BlendYTowardStart(float K);
  void BlendWith(const T2DEnvelopeDots& Other, float K);
  void ClearBrightness(bool OnlySelected);
  void ClampBrightness();

  // ---- measures ----
  int32_t MaxNeighbourDistance() const;
  int32_t MinNeighbourDistance() const;
  int32_t MeanX() const;
  int32_t MeanY() const;

  // ---- angles and shape ----
  void RestoreStartAngles(bool OnlySelected);
  void RestoreStartRadii(bool OnlySelected);
  void BlendAnglesTowardStart(bool OnlySelected, float K);
  void RotateAround(int32_t CX, int32_t CY, float A);
  void UncrossDots();
  void StretchRow(int32_t Col, float F);
  void DistributeRow(int32_t Col, int32_t Z, float F);

  // ---- smoothing and pulling ----
  void Smooth(bool SmoothX, bool SmoothY, bool SmoothZ, bool SkipMiddle, bool KeepSum, bool OnlySelected);
  void SmoothEdges(bool SmoothX, bool SmoothY, bool SmoothZ, bool OnlySelected);
  void SmoothDot(int32_t Col, int32_t Row, bool SmoothX, bool SmoothY, bool SmoothZ);
  void RelaxStretched(int32_t Limit);
  void PullInPushOut(bool UseWeightedCentre, bool AllDots, float CX, float CY, float Amount, bool ApplyX, bool ApplyY,
                     bool AngleOnly);
  void Resize(int32_t ACols, int32_t ARows, bool ACircular, int32_t ABound);

  // ---- random shapes (drawn from the program-wide generator) ----
  void RandomizeCorners(int32_t A, bool TwoCornersOnly);
  void RandomizeCornerRegions(int32_t A, bool TwoCornersOnly);
  void RandomizeEndDots();
  void RandomJitter(int32_t Count, int32_t Amount);
  void RandomizeOuterAngles();

  bool IsCorner(int32_t i, int32_t j) const { return (i == 0 || i == Cols - 1) && (j == 0 || j == Rows - 1); }
  bool HasDots() const { return Cols >= 1 && Rows >= 1 && static_cast<int32_t>(Dots.size()) >= Cols; }

private:
  void ResizeSavedSelection();
  void CopyCentreOverRowZero(int32_t Col);
};
