/*
 * Builds the phone's grid menu and supplies the entry buttons and grid settings that the pad
 * layouts use as well. configureMenuGrid sets sizes, delegate and page colours, and fillMenuGrid
 * then makes one button per visible entry and starts loading its icon. The controller runs both
 * when its view loads and again when the event manager saves. A notification from its main view
 * makes it fit the grid between the ad banners.
 */
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVButton.h"
#include "Platform/Foundation/Notification.h"

#include <cmath>

namespace {

gfx::Font menuFont() {
    return gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
}

// The label line height of the menu font, in whole points.
double labelLineHeight() {
    gfx::Font font = menuFont();
    // The descender is negative, so subtracting it adds the part below the baseline: 11.5 and -2.7
    // give 14.2, rounded up to 15. The float cast drops tiny double errors that would otherwise
    // push an exact 14 up to 15.
    return std::ceil(static_cast<float>(font.ascender() - font.descender()));
}

} // namespace

std::shared_ptr<HVButton> makeMenuEntryButton(HVMenuViewController& menu,
                                              const std::shared_ptr<HVMenuButton>& entry,
                                              const gfx::Font& font, std::string& iconURL) {
    auto ev = menu.event();
    std::string module = entry->module();
    // These four modules get no button when the event's borneValue is set. The caller has to
    // handle the null result, and iconURL is left untouched.
    if (ev && ev->borneValue() &&
        (module == "visit" || module == "networking" || module == "myagenda" || module == "confi"))
        return nullptr;
    auto button = std::make_shared<HVButton>(gfx::Rect{0, 0, 65, 65});
    button->setContentVerticalAlignment(ui::ContentVerticalAlignment::Bottom);
    button->setLabelEdgeInsets({0, -5, 0, -5});
    auto label = button->label();
    if (auto design = menu.design(); design && !design->contentTxtColor().empty())
        label->setTextColor(color(design->contentTxtColor()));
    // The caption lies on the menu's background picture, light or dark where it falls: a band of the
    // opposite shade keeps it legible on any.
    const bool lightText = label->textColor().isLight();
    // The shade is chosen from the label's colour, so the design's colour has to be set before
    // this point.
    label->setBackgroundColor(lightText ? gfx::Color::grey(0, 0.55) : gfx::Color::grey(1, 0.7));
    label->layer().setCornerRadius(3);
    label->setText(entry->title());
    label->setFont(font);
    std::weak_ptr<HVMenuViewController> weak =
        std::static_pointer_cast<HVMenuViewController>(menu.shared_from_this());
    button->addTarget(
        &menu,
        [weak](ui::Control& sender) {
            if (auto self = weak.lock())
                self->buttonClicked(sender);
        },
        ui::ControlEventTouchUpInside);
    button->attachedObject = entry;
    std::string icon = entry->icon();
    if (module == "events-launcher" && ev) {
        auto launchers = std::dynamic_pointer_cast<HVLauncherModule>(ev->moduleWithId(entry->moduleId()));
        // With exactly one launcher the button shows that launcher's own name and icon. With none
        // or several it keeps the entry's title and icon.
        if (launchers && launchers->launchers().size() == 1) {
            label->setText(launchers->launchers().front()->name());
            icon = launchers->launchers().front()->icon();
        }
    }
    // Read from the label only now, so the spoken name matches a title replaced by the launcher's.
    button->setAccessibilityLabel(label->text());
    iconURL = icon;
    return button;
}

void configureMenuGrid(HVMenuViewController& menu, HVGridView& grid) {
    grid.horizontalLayout = 2;
    grid.minSpacings = {10, 2};
    // The extra height is one caption line under the 65-point button: a line of 15 gives cells of
    // at most 65 by 80.
    grid.subviewMaxSize = {65, 65 + labelLineHeight()};
    // Needs a menu already owned by a shared pointer, so this cannot run from a constructor. The
    // cast gives null for a menu that is not a grid delegate.
    grid.delegate = std::dynamic_pointer_cast<HVGridViewDelegate>(menu.shared_from_this());
    if (auto design = menu.design(); design && !design->contentTxtColor().empty()) {
        gfx::Color c = color(design->contentTxtColor()).withAlpha(1.0);
        if (auto pages = grid.pageControl()) {
            // Both tints are the same opaque colour, so they alone do not tell the current page
            // from the others; the outlined style is set with them.
            pages->currentPageIndicatorTintColor = c;
            pages->pageIndicatorTintColor = c;
            pages->setStyle(HVPageControl::StyleOutlined);
        }
    }
}

void fillMenuGrid(HVMenuViewController& menu, HVGridView& grid) {
    grid.clearSubViews();
    gfx::Font font = menuFont();
    gfx::ImagePtr placeholder = HVMenuViewController::defaultIcon();
    for (const auto& entry : menu.buttons()) {
        std::string icon;
        auto button = makeMenuEntryButton(menu, entry, font, icon);
        // Hidden entries are skipped before they reach the grid, so they leave no gap.
        if (!button)
            continue;
        grid.addGridSubView(button);
        button->loadURL(icon, placeholder);
    }
    grid.setNeedsGridLayout();
}

HVMenuGridViewControllerIPhone::HVMenuGridViewControllerIPhone() {
    // Registered without a sender, so posts from other main views arrive too and the handler
    // compares the sender with its own main view.
    layoutObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        HVMainViewDidAdjustLayout, nullptr, [this](const fnd::Notification& n) {
            if (auto main = mainView(); main && n.sender == main.get())
                mainViewDidAdjustLayout();
        });
}

void HVMenuGridViewControllerIPhone::viewDidLoad() {
    HVMenuViewControllerIPhone::viewDidLoad();
    auto content = mainView()->contentView();
    auto grid = std::make_shared<HVGridView>(content->bounds());
    grid->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content->addSubview(grid);
    gridView_ = grid;
    configureMenuGrid(*this, *grid);
    grid->minMargins = {10, 2};
    auto menu = menuModule();
    // A negative line count is raised to 0 before the cast, since -1 as an unsigned value would
    // become an enormous row limit. A missing menu module gives 0 as well.
    grid->nbRowsMaxInPortrait =
        menu ? static_cast<std::uint64_t>(std::max<int>(menu->linesCountValue(), 0)) : 0;
    grid->nbRowsMaxInLandscape = 1;
    fillMenuGrid(*this, *grid);
}

void HVMenuGridViewControllerIPhone::eventManagerDidSave(const void* eventManager) {
    HVMenuViewControllerIPhone::eventManagerDidSave(eventManager);
    auto grid = gridView();
    if (grid && eventManager && eventManager == services()->eventManagerObject()) {
        configureMenuGrid(*this, *grid);
        fillMenuGrid(*this, *grid);
    }
}

void HVMenuGridViewControllerIPhone::mainViewDidAdjustLayout() {
    auto main = mainView();
    auto grid = gridView();
    if (!main || !grid)
        return;
    gfx::Rect b = main->contentView()->bounds();
    ui::EdgeInsets ads = main->advertisementInsets();
    // With bounds 568 high and a bottom banner of 50, the grid keeps y 0 and gets a height of 518.
    grid->setGridFrame({b.minX(), b.minY() + ads.top, b.width(), b.height() - ads.top - ads.bottom});
}
