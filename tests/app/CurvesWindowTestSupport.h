#pragma once
// The main window with its Curves page made in a sheet of its own, bound to
// the preset, and the page's hooks registered (open-by-type road, drops).

#include <QWidget>

#include <memory>

#include "app/MainFormHooks.h"
#include "app/MainFormTestSupport.h"
#include "app/ModelCurvesPage.h"
#include "app/RGBCurvesPage.h"
#include "pipeline/UndoRedoList.h"

namespace vantorel::test {

class CurvesWindowTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    AddMainFormHooks(MakeCurvesPageHooks());
    Form = StartedForm();
    Sheet = new QWidget(Form.get());
    Sheet->resize(1000, 600);
    Sheet->show();
    Form->CreateCurvesPages(Sheet);
    Form->BindPresetControls();
  }
  void TearDown() override {
    ClearMainFormHooks();
    CloseAndWait(*Form);
    Form.reset();
    MainFormTest::TearDown();
  }
  // The captions of the active undo list from step From on.
  std::vector<std::string> StepsFrom(int32_t from) const {
    std::vector<std::string> out;
    for (int32_t i = from; i < Form->ActiveUndoList->Count(); ++i) out.push_back(Form->ActiveUndoList->Caption(i));
    return out;
  }

  std::unique_ptr<TVantorelMainForm> Form;
  QWidget* Sheet = nullptr;
};

}  // namespace vantorel::test
