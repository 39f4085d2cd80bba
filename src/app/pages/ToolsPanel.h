#pragma once
// The left panel of the window: the page selector on top (one item per
// page, each with the inner switch that turns its unit on and off) over the
// pages themselves. The selector's switches are bound to the units'
// Enabled parameters from the panel's table.

#include <string>
#include <vector>

#include "app/pages/Page.h"

class TQelRadioGroup;

class TToolsPanel : public TPage {
  Q_OBJECT

public:
  // Items: the selector's captions, one per page; SelectorHeight: the
  // height of the row it takes.
  TToolsPanel(const TPageContext& context, QWidget* parent, const std::vector<std::string>& items,
              int32_t selectorHeight);
  ~TToolsPanel() override;

  const TBindingTable& Bindings() const override { return Table; }

  TQelRadioGroup* PagesRadioGroup = nullptr;

private:
  TBindingTable Table;
};
