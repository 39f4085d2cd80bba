#pragma once
// The dialogs' captions and messages in the chosen language (the program's
// one translation routine; a dialog needs nothing else of the window).

#include "app/document/Texts.h"
