// A screen that shows one of several pages at a time under a strip of tabs along its bottom edge.
#pragma once

#include "Base/UI/HVViewController.h"

#include <memory>
#include <vector>

class HVSegmentedControl;

class HVTabsControllerDelegate {
public:
    virtual ~HVTabsControllerDelegate() = default;
    // Told before a page is shown.
    virtual void tabsControllerWillShowViewController(HVViewController& page) = 0;
};

class HVTabsController : public HVViewController {
public:
    HVTabsController() = default;
    ~HVTabsController() override;

    const std::vector<std::shared_ptr<HVViewController>>& viewControllers() const { return pages_; }
    void setViewControllers(const std::vector<std::shared_ptr<HVViewController>>& pages);
    std::shared_ptr<HVViewController> currentViewController() const { return current_; }
    std::shared_ptr<HVSegmentedControl> tabsView() const { return tabsView_.lock(); }
    std::weak_ptr<HVTabsControllerDelegate> delegate;

    // Rebuilds the pages and tabs and shows the first page.
    void update();
    void changeViewController(std::size_t index);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setNavController(const std::shared_ptr<ui::NavigationController>& controller) override;

    static constexpr double TabsHeight = 40;

private:
    std::vector<std::shared_ptr<HVViewController>> pages_;
    std::shared_ptr<HVViewController> current_;
    std::weak_ptr<HVSegmentedControl> tabsView_;
};
