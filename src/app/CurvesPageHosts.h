#pragma once
// The window's side of the Curves and 2D curves pages: what each page asks
// of the document, answered by the main window.

#include <memory>

#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"

class TVantorelMainForm;

std::unique_ptr<TModelCurvesHost> MakeMainFormModelCurvesHost(TVantorelMainForm& form);
std::unique_ptr<TRGBCurvesHost> MakeMainFormRGBCurvesHost(TVantorelMainForm& form);
std::unique_ptr<TCurves2DHost> MakeMainFormCurves2DHost(TVantorelMainForm& form);
