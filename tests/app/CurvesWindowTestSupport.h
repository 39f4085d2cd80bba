#pragma once
// The started main window with its Curves page shown.

#include <QWidget>

#include <memory>

#include "app/MainFormTestSupport.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/commands/MainFormPages.h"
#include "pipeline/UndoRedoList.h"

namespace vantorel::test {

class CurvesWindowTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Form = StartedForm();
    Parts(*Form).Navigation()->SelectPage(piCurves);
    Sheet = Parts(*Form).CurvesTabSheet();
    Sheet->resize(1000, 600);
  }
  void TearDown() override {
    CloseAndWait(*Form);
    Form.reset();
    MainFormTest::TearDown();
  }
  // The captions of the active undo list from step From on.
  std::vector<std::string> StepsFrom(int32_t from) const {
    std::vector<std::string> out;
    for (int32_t i = from; i < Form->Doc.ActiveUndoList->Count(); ++i)
      out.push_back(Form->Doc.ActiveUndoList->Caption(i));
    return out;
  }

  std::unique_ptr<TVantorelMainForm> Form;
  QWidget* Sheet = nullptr;
};

}  // namespace vantorel::test
