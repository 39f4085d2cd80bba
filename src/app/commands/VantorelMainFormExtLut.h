#pragma once
// The Ext. LUT panel as the window's files that make and read it see it.

#include "app/ExtLutPanelHost.h"
