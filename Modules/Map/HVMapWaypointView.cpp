/*
 * Builds a dark translucent panel with a title, a table below it and, only if bar items were
 * passed in, a toolbar at the bottom. The constructor creates the parts without placing them.
 * layoutSubviews gives each its frame from the current bounds, so a resized panel is laid out
 * afresh.
 */
#include "Modules/Map/HVMapWaypointView.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/TableView.h"

HVMapWaypointView::HVMapWaypointView(const gfx::Rect& frame,
                                     std::vector<std::shared_ptr<ui::BarButtonItem>> barItems)
    : ui::View(frame) {
    setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.75));
    title_ = std::make_shared<ui::Label>();
    title_->setTextColor(gfx::Color::rgb(1, 1, 1));
    title_->setFont(gfx::Font::named("HelveticaNeue-Bold", 17).value_or(gfx::Font::boldSystem(17)));
    title_->setTextAlignment(gfx::TextAlignment::Center);
    title_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // onTitleTap is looked up at the time of the tap, so it may be set or replaced after
    // construction.
    tap->addTarget(this, [this](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::GestureStateRecognized && onTitleTap)
            onTitleTap();
    });
    ui::addGestureRecognizer(*title_, tap);
    addSubview(title_);

    tableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(gfx::Color::clear());
    tableView_->setBackgroundView(nullptr);
    addSubview(tableView_);

    if (!barItems.empty()) {
        toolbar_ = std::make_shared<ui::Toolbar>();
        toolbar_->setItems(std::move(barItems));
        addSubview(toolbar_);
    }
}

void HVMapWaypointView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    title_->setFrame({8, 0, b.width() - 16, kTitleHeight});
    const double bar = toolbar_ ? kBarHeight : 0;
    // The table gets what title and bar leave: of 300 points, 300 - 34 - 42 = 224 with a bar, 266
    // without. At height 60 the sum is -16, which becomes 0.
    tableView_->setFrame({4, kTitleHeight, b.width() - 8, std::max(0.0, b.height() - kTitleHeight - bar)});
    if (toolbar_)
        toolbar_->setFrame({0, b.height() - bar, b.width(), bar});
    tableView_->layer().setCornerRadius(8);
    tableView_->layer().setBorderWidth(1);
    tableView_->layer().setBorderColor(gfx::Color::grey(0.8));
}
