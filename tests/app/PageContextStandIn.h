#pragma once
// A page context without a window: a bare document, a recorded undo
// history, an empty command table and a fresh tool state, enough to make a
// page whose host a test fakes. Make it once a QApplication exists.

#include <QMenuBar>

#include <string>
#include <vector>

#include "app/DocumentViewStandIn.h"
#include "app/commands/CommandTable.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"

namespace vantorel::test {

struct TRecordedPageUndo : TPageUndo {
  std::vector<std::string> Steps;
  void AddUndoStep(const std::string& caption, bool) override { Steps.push_back(caption); }
};

struct TPageContextStandIn {
  TDocumentViewStandIn View;
  TVantorelDocument Doc{View};
  TRecordedPageUndo Undo;
  QMenuBar Bar;
  TCommandTable Commands{Bar};
  TOnImageToolState Tools;
  TPageContext Context() { return TPageContext{Doc, Undo, Commands, Tools}; }
};

}  // namespace vantorel::test
