/*
 * Finds the panel cells of two options and starts the screen's badge between their views. A
 * missing source cell means no badge, while a missing target cell, or no option that opens the
 * visit, passes a null target and the badge plays in place.
 */
#include "Base/UI/HVVisitOptionAnimation.h"

#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

void startVisitAnimFromOption(HVViewController& screen, const HVOption* option, long count) {
    auto panel = screen.currentOptionsViewController();
    if (!panel)
        return;
    auto source = panel->cellForEventOption(option);
    auto goToVisit = screen.options.optionGoToVisit() ? panel->cellForEventOption(screen.options.optionGoToVisit().get()) : nullptr;
    ui::View* target = nullptr;
    if (goToVisit)
        target = goToVisit->imageView().image() ? static_cast<ui::View*>(&goToVisit->imageView())
                                                : &goToVisit->textLabel();
    if (source)
        screen.visitBadge.startFromViewToView(source->imageView(), target, count);
}
