#pragma once
// Rounding. Every conversion of a computed value to an integer in the program
// goes through this pair, so that the rule is the same everywhere: to the
// nearest integer with halves to the even neighbour, or toward zero.
//
// The result type is int64_t unless one is named; a named integer type
// (RoundHalfEven<uint8_t>, TruncTowardZero<int32_t>, ...) holds the result in
// that type's range. NaN gives 0 and values beyond the range saturate, so no
// input is undefined. Inline, because the pixel and lattice loops round
// several values per element.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace vantorel::detail {

// The nearest whole number of |x| < 2^51, halves to even, as a double.
// Adding and removing 1.5 * 2^52 pushes the fraction out of the mantissa, so
// the add rounds by the current rounding mode (to nearest, halves to even)
// without a library call; the compiler keeps the pair, since it is not an
// identity in IEEE arithmetic. Callers that have not limited x use
// RoundHalfEven.
inline double RoundHalfEvenUnchecked(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  const double t = x + kShift;
  return t - kShift;
}

template <typename T>
concept RoundingTarget = std::same_as<T, int64_t> ||(std::integral<T> && sizeof(T) <= 4 && !std::same_as<T, bool>);

}  // namespace vantorel::detail

// Cuts toward zero (-2.7 -> -2), held in T's range; NaN gives 0.
template <vantorel::detail::RoundingTarget T = int64_t>
inline T TruncTowardZero(double x) {
  if constexpr (std::same_as<T, int64_t>) {
    // 2^63 itself is out of range; -2^63 is not.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<int64_t>(x);
    if (x != x) return 0;
    return x < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else {
    // Everything strictly between min - 1 and max + 1 truncates into range.
    constexpr double kBelow = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    constexpr double kAbove = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (x > kBelow && x < kAbove) return static_cast<T>(x);
    if (x != x) return 0;
    return x < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  }
}

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2), held in T's range; NaN gives 0.
template <vantorel::detail::RoundingTarget T = int64_t>
inline T RoundHalfEven(double x) {
  if constexpr (std::same_as<T, int64_t>) {
    if (x > -2251799813685248.0 && x < 2251799813685248.0)  // |x| < 2^51
      return static_cast<int64_t>(vantorel::detail::RoundHalfEvenUnchecked(x));
    // Rare: from 2^51 on a double still holds halves below 2^52, so the
    // library rounds; TruncTowardZero then only saturates.
    return TruncTowardZero<int64_t>(std::nearbyint(x));
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
    // Between the bounds the rounded value stays between them (they are whole).
    if (x >= kLow && x <= kHigh) return static_cast<T>(vantorel::detail::RoundHalfEvenUnchecked(x));
    if (x != x) return 0;
    return x < kLow ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  }
}
