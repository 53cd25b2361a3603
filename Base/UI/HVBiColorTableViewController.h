// A store-backed list in the design's row colours: rows alternate between the even and odd colours (the
// count restarts in each section), favourite rows take the highlight colour and a selected row the
// selection colour. The base of most list screens.
#pragma once

#include "Base/UI/HVTableViewController.h"

#include <optional>

class HVDesign;

// One of the design's colour texts as a colour; none without a design or when the text is empty.
std::optional<gfx::Color> designColor(const std::shared_ptr<HVDesign>& design, std::string (HVDesign::*field)() const);
// A plain view of the colour, for a cell's background.
ui::ViewPtr plainView(std::optional<gfx::Color> colour);

// The colour of a row in the design's colours: the highlight colour for a favourite cell, else the odd or
// even colour by the row number within its section; none without a design or such a colour.
std::optional<gfx::Color> designRowColor(const std::shared_ptr<HVDesign>& design, ui::TableViewCell& cell,
                                         ui::IndexPath path);

class HVBiColorTableViewController : public HVTableViewController {
public:
    // The colour of a row: the highlight colour for a favourite cell, else the odd or even colour by the row
    // number within its section; none when the design has no such colour.
    virtual std::optional<gfx::Color> backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path);

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
};
