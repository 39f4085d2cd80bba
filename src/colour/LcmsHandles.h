#pragma once
// Owning holders for Little CMS handles, so that every path out of a routine
// (and out of a test, failed assertions included) closes its profiles,
// deletes its transforms and frees its tone curves.

#include <lcms2.h>

#include <memory>

namespace vantorel::detail {

struct ProfileCloser {
  void operator()(void* p) const {
    if (p) cmsCloseProfile(p);
  }
};
struct TransformDeleter {
  void operator()(void* t) const {
    if (t) cmsDeleteTransform(t);
  }
};
struct ToneCurveFreer {
  void operator()(cmsToneCurve* c) const {
    if (c) cmsFreeToneCurve(c);
  }
};

}  // namespace vantorel::detail

using TProfileHolder = std::unique_ptr<void, vantorel::detail::ProfileCloser>;
using TTransformHolder = std::unique_ptr<void, vantorel::detail::TransformDeleter>;
using TToneCurveHolder = std::unique_ptr<cmsToneCurve, vantorel::detail::ToneCurveFreer>;
