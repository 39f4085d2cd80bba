#pragma once
// The window's hosts of the pages that reach it through an interface.

#include <memory>

class TMasterPageHost;
class TVantorelMainForm;

std::shared_ptr<TMasterPageHost> MakeMainFormMasterHost(TVantorelMainForm& form);
