#pragma once
// A routine that asks the user something (a colour, a file, a folder, a
// modal answer) and that tests replace, so that nothing waits for a person:
// the standard routine unless another is installed; installing an empty one
// puts the standard back.

#include <functional>
#include <utility>

template <typename Signature>
class TReplaceableRoutine {
public:
  using TRoutine = std::function<Signature>;

  explicit TReplaceableRoutine(TRoutine standard) : FStandard(standard), FCurrent(std::move(standard)) {}

  // Returns the routine that was installed.
  TRoutine Replace(TRoutine routine) {
    TRoutine previous = std::move(FCurrent);
    FCurrent = routine ? std::move(routine) : FStandard;
    return previous;
  }

  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return FCurrent(std::forward<Args>(args)...);
  }

private:
  TRoutine FStandard;
  TRoutine FCurrent;
};
