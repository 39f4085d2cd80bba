#pragma once
// A page context without a window: a bare document, a recorded undo
// history, an empty command table and a fresh tool state, enough to make a
// page whose host a test fakes. Make it once a QApplication exists.

#include <QMenuBar>

#include <string>
#include <vector>

#include "app/LutViewStandIn.h"
#include "app/commands/CommandTable.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"

namespace vantorel::test {

// The names of the undo steps the document recorded.
struct TRecordedPageUndo {
  std::vector<std::string> Steps;
};

struct TPageContextStandIn {
  TLutViewStandIn View;
  TVantorelDocument Doc{View, NoPreviewedLattice};
  TRecordedPageUndo Undo;
  QMenuBar Bar;
  TCommandTable Commands{Bar};
  TOnImageToolState Tools;
  TPageContextStandIn() {
    QObject::connect(&Doc, &TVantorelDocument::UndoStepAdded,
                     [this](const std::string& caption, bool) { Undo.Steps.push_back(caption); });
  }
  TPageContext Context() { return TPageContext{Doc, Commands, Tools}; }
};

}  // namespace vantorel::test
