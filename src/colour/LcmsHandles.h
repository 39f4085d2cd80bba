#pragma once
// Owning holders for Little CMS handles, so that every path out of a routine
// closes its profiles and deletes its transforms.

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

}  // namespace vantorel::detail

using TProfileHolder = std::unique_ptr<void, vantorel::detail::ProfileCloser>;
using TTransformHolder = std::unique_ptr<void, vantorel::detail::TransformDeleter>;
