// The media galleries over the demo event: its media module in a category tree of three days, each with a
// morning and an afternoon; helpers to open a screen in a navigation and to add items of one's own.
#pragma once

#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMediaModule.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Modules/Media/MediaScreens.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <algorithm>

class MediaTest : public ScreenTest {
protected:
    using ScreenTest::ScreenTest;

    void SetUp() override {
        ScreenTest::SetUp();
        registerMediaScreens(*registry);
        // Thumbnails are written down, not loaded: the screens' requests are what the tests look at.
        setImageLoader([this](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
            asked.push_back(url);
            if (answer)
                done(gfx::Image::filled(80, 60, gfx::Color::rgb(0.2, 0.4, 0.7)));
        });
    }
    void TearDown() override {
        setImageLoader({});
        HVScreenRegistry::shared()->install<HVPicturePagerSlot>({});
        ScreenTest::TearDown();
    }

    std::shared_ptr<HVMediaModule> mediaModule() const {
        return std::dynamic_pointer_cast<HVMediaModule>(event->moduleWithName("media"));
    }

    template <class T>
    std::vector<std::shared_ptr<T>> all(const std::string& entity, const std::string& format = {},
                                        std::vector<store::Any> arguments = {}) {
        store::FetchRequest request(entity);
        if (!format.empty())
            request.predicate = store::Predicate::parse(format, arguments);
        std::vector<std::shared_ptr<T>> out;
        for (const auto& object : context->fetch(request))
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                out.push_back(typed);
        return out;
    }

    std::shared_ptr<HVMediaCategory> category(const std::string& name, std::int64_t parentId = -1) {
        for (const auto& c : all<HVMediaCategory>("HVMediaCategory", "name == %@", {store::Any(name)})) {
            auto parent = c->parentCategory();
            if (parentId < 0 ? !parent : parent && parent->idValue() == parentId)
                return c;
        }
        return nullptr;
    }

    // A stored item of the media module.
    std::shared_ptr<HVMedium> addMedium(std::int32_t id, const std::string& name, const std::string& type,
                                        const std::string& path, const std::string& thumb,
                                        const std::shared_ptr<HVMediaCategory>& in = nullptr,
                                        std::int32_t prio = 0) {
        auto medium = HVMedium::insertInManagedObjectContext(*context);
        medium->setIdValue(id);
        medium->setName(name);
        medium->setType(type);
        medium->setPath(path);
        medium->setThumb(thumb);
        medium->setPrioValue(prio);
        medium->setMediaModule(mediaModule());
        if (in)
            medium->addCategoriesObject(in);
        return medium;
    }

    // Shows the screen as the root of a phone navigation.
    void showInNavigation(const std::shared_ptr<HVViewController>& screen) {
        root = screen;
        nav = HVNavigationControllerIPhone::make(screen);
        show(nav);
        driver.wait(1);
    }

    std::shared_ptr<ui::ViewController> top() const { return nav ? nav->topViewController() : nullptr; }
    // The root screen of what the navigation presents, or none.
    std::shared_ptr<ui::ViewController> presented() const {
        auto* stack =
            nav ? dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get()) : nullptr;
        return stack && !stack->viewControllers().empty() ? stack->viewControllers().front() : nullptr;
    }

    std::vector<std::string> asked;
    bool answer = true;
    std::shared_ptr<HVViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

// The cell that shows the text in the table, or none.
inline std::shared_ptr<ui::TableViewCell> cellWithTitle(ui::TableView& table, const std::string& title) {
    for (const auto& cell : table.visibleCells())
        if (cell->textLabel().text() == title)
            return cell;
    return nullptr;
}
