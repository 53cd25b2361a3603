#include "Base/UI/HVScreenOptions.h"

#include <algorithm>

HVScreenOptions::HVScreenOptions() {
    int priority = 0;
    for (const char* group : {"navigation", "sorting", "filtering", "custom"})
        groups_[group].priority = priority++;
}

bool HVScreenOptions::isEmpty() const {
    return std::none_of(groups_.begin(), groups_.end(),
                        [](const auto& entry) { return !entry.second.options.empty(); });
}

namespace {

std::shared_ptr<HVOption> appendOption(HVOptionGroup& group, const std::string& title, gfx::ImagePtr icon,
                                       std::function<void()> action) {
    auto option = std::make_shared<HVOption>();
    option->title = title;
    option->icon = std::move(icon);
    option->action = std::move(action);
    group.options.push_back(option);
    return option;
}

} // namespace

std::shared_ptr<HVOption> HVScreenOptions::addNavigationOption(const std::string& title, gfx::ImagePtr icon,
                                                               std::function<void()> action) {
    return appendOption(navigation(), title, std::move(icon), std::move(action));
}

std::shared_ptr<HVOption> HVScreenOptions::addCustomOption(const std::string& title, gfx::ImagePtr icon,
                                                           std::function<void()> action) {
    return appendOption(groups_["custom"], title, std::move(icon), std::move(action));
}

void HVScreenOptions::clearNavigation() {
    navigation().options.clear();
    optionGoToVisit_.reset();
}
