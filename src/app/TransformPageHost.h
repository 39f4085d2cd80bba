#pragma once
// The window as the Transform (A/B) page sees it.

#include <memory>

class TTransformPageHost;
class TVantorelMainForm;

std::unique_ptr<TTransformPageHost> MakeMainFormTransformHost(TVantorelMainForm& form);
