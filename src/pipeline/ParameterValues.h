#pragma once
// What a parameter holds, as a plain value that can be copied and handed to
// another thread. The GUI thread edits the preset's parameters in place; for
// each calculation it takes the values out (CaptureValue), and the
// calculator's own preset takes them over (ApplyValue). Numbers travel by
// value; curves, lattices, LUTs and whole sections as shared immutable
// objects, so a value whose parts did not change shares those parts with the
// value taken before it instead of copying them.
//
// A section's value (TSectionValue) carries a revision, new for every value
// made: a section whose revision is what its copy applied last is skipped
// whole, and the calculator keys its cached stages on the revisions of the
// units they cover.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class TEnvelopeDots;
class T2DEnvelopeDots;
class T3DLut;
class T1DLut;
struct TSectionValue;
struct TChainLayout;

// One colour-wheel point; the same head as a lattice dot record.
struct TCWDotPoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Unused1 = 0;
  int32_t Unused2 = 0;
  int32_t Brightness = 0;
  bool operator==(const TCWDotPoint&) const = default;
};

using TParameterValue =
    std::variant<std::monostate, float, int32_t, std::vector<bool>, std::vector<int32_t>, TCWDotPoint,
                 std::shared_ptr<const TEnvelopeDots>, std::shared_ptr<const T2DEnvelopeDots>,
                 std::shared_ptr<const T3DLut>, std::shared_ptr<const T1DLut>, std::shared_ptr<const TSectionValue>,
                 std::shared_ptr<const TChainLayout>>;

struct TSectionValue {
  // Unique to this value (never 0).
  uint64_t Revision = 0;
  // The section's parameters, in the order of its list.
  std::vector<TParameterValue> Items;
  // What the section holds beside its parameters (a unit's LUT, the chain's
  // layout, the preset's mode), in an order each section defines.
  std::vector<TParameterValue> Extras;
};

// A revision no value has had before; thread-safe.
uint64_t NewValueRevision();

// The same value: equal numbers (bit for bit), the very same shared part.
bool IdenticalValue(const TParameterValue& A, const TParameterValue& B);
bool IdenticalValues(const std::vector<TParameterValue>& A, const std::vector<TParameterValue>& B);

// The value a shared part of Previous holds, when Previous is a value of
// that kind; nullptr otherwise.
template <class T>
const std::shared_ptr<const T>* SharedPart(const TParameterValue* Previous) {
  return Previous ? std::get_if<std::shared_ptr<const T>>(Previous) : nullptr;
}

// ---- comparing and copying the shared parts ----
// Two floats with the same bits (a value that changed sign or payload
// counts as changed).
bool SameFloatBits(float A, float B);
// Everything a curve's evaluation reads: its points, count and settings.
bool SameCurve(const TEnvelopeDots& A, const TEnvelopeDots& B);
// Dest evaluates as Source does (points, tables and evaluation settings).
void CopyCurve(TEnvelopeDots& Dest, const TEnvelopeDots& Source);
// Bounds, shape, size, dots and start dots.
bool SameLattice(const T2DEnvelopeDots& A, const T2DEnvelopeDots& B);
// Shape, planes, gains and colour-space tags: what applying the LUT reads.
bool SameLut(const T3DLut& A, const T3DLut& B);
bool SameLut(const T1DLut& A, const T1DLut& B);
// Copies made for a value: Source's content in a new immutable object.
std::shared_ptr<const TEnvelopeDots> CurveCopy(const TEnvelopeDots& Source);
std::shared_ptr<const T2DEnvelopeDots> LatticeCopy(const T2DEnvelopeDots& Source);
std::shared_ptr<const T3DLut> LutCopy(const T3DLut& Source);
std::shared_ptr<const T1DLut> LutCopy(const T1DLut& Source);

// A unit's own LUT as a value part: the previous part when it holds the same
// table (no copy), else a copy; and the part taken over by a calculator's
// unit, which then applies it in place of its own.
template <class L>
bool HoldsSharedLut(const TParameterValue& Value, const L& Lut) {
  const auto* v = std::get_if<std::shared_ptr<const L>>(&Value);
  return v != nullptr && *v && (v->get() == &Lut || SameLut(**v, Lut));
}
template <class L>
TParameterValue CaptureSharedLut(const L& Lut, const TParameterValue* Previous) {
  if (const auto* p = SharedPart<L>(Previous); p && *p && (p->get() == &Lut || SameLut(**p, Lut))) return *p;
  return LutCopy(Lut);
}
template <class L>
void TakeSharedLut(const TParameterValue& Value, std::shared_ptr<const L>& Into) {
  if (const auto* v = std::get_if<std::shared_ptr<const L>>(&Value)) Into = *v;
}
