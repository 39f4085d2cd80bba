#pragma once
// The one owner of the plain image records (TImage32, TImage64, TImage96,
// TImage128) and of the sample array TSample32: the holder disposes its
// record on every path out of the scope that made it, an early return, an
// exception or a failed test assertion included. The record stays a plain
// public member, so every routine takes it as before (Holder.I).
//
// A view made by AliasRows or GetBand owns nothing and is never held here.

#include <concepts>

struct TImage32;
struct TImage64;
struct TImage96;
struct TImage128;
struct TSample32;

template <typename Record>
class TRecordHolder {
public:
  Record I;

  TRecordHolder() = default;
  // Allocates the record (width and height of an image, the count of a
  // sample array). A refused allocation has been reported by Alloc and
  // leaves I empty; callers that must know test I.Data.
  template <std::integral... Shape>
  requires(sizeof...(Shape) > 0) explicit TRecordHolder(Shape... shape) { Record::Alloc(I, shape...); }
  ~TRecordHolder() { Record::Dispose(I); }
  TRecordHolder(const TRecordHolder&) = delete;
  TRecordHolder& operator=(const TRecordHolder&) = delete;
  // Moving hands the block over; the source is left empty.
  TRecordHolder(TRecordHolder&& other) noexcept : I(other.I) { other.I = Record{}; }
  TRecordHolder& operator=(TRecordHolder&& other) noexcept {
    if (this != &other) {
      Record::Dispose(I);
      I = other.I;
      other.I = Record{};
    }
    return *this;
  }

  Record& operator*() { return I; }
  const Record& operator*() const { return I; }
  Record* operator->() { return &I; }
  const Record* operator->() const { return &I; }
};

using TImage32Holder = TRecordHolder<TImage32>;
using TImage64Holder = TRecordHolder<TImage64>;
using TImage96Holder = TRecordHolder<TImage96>;
using TImage128Holder = TRecordHolder<TImage128>;
using TSample32Holder = TRecordHolder<TSample32>;
