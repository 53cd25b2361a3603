// How the catalogue cards fill their tables: sections that join the card only when they got a row, rows that
// join only with a non-empty title, and the rows every card shares (phone, mail, web, documents, extras).
#pragma once

#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// Non-empty and not the model's empty-value marker.
bool usable(std::string_view text);
// The non-empty parts joined by single spaces.
std::string joinedBySpaces(const std::vector<std::string>& parts);

class CardSection {
public:
    CardSection(std::vector<std::shared_ptr<HVTableViewSection>>& sections, std::uint64_t type, std::string title);

    // A row of that type and title (none, and nothing added, for a title that is not usable), opening the
    // address when there is one.
    std::shared_ptr<HVTableViewRow> row(std::int32_t type, const std::string& title,
                                        const std::optional<std::string>& url = std::nullopt);
    std::shared_ptr<HVTableViewRow> phone(std::int32_t type, const std::string& number);
    std::shared_ptr<HVTableViewRow> email(std::int32_t type, const std::string& address);
    std::shared_ptr<HVTableViewRow> web(std::int32_t type, const std::string& address);
    // Appends the section to the card when it has a row.
    void close();

private:
    std::vector<std::shared_ptr<HVTableViewSection>>& sections_;
    std::shared_ptr<HVTableViewSection> section_;
};

// Leaves the screen a category row opens as it is.
struct NoPreparation {
    template <class Screen> void operator()(Screen&) const {}
};

class CardSections {
public:
    explicit CardSections(std::vector<std::shared_ptr<HVTableViewSection>>& sections) : sections_(sections) {}

    CardSection section(std::uint64_t type, std::string title) { return CardSection(sections_, type, std::move(title)); }
    // A section of one text row.
    void text(std::uint64_t type, std::string title, const std::string& text);
    // One file row per comma-separated address, titled by its last path component.
    void documents(std::string title, const std::string& docs);
    // One untitled-type section per extra value, titled by the matching comma-separated title.
    void extras(const std::string& titles, const std::vector<std::string>& values);

    // One row per category of prio other than 0: a category with sub-categories opens their list, any other
    // the list of its items; `prepare` gets either screen before it is shown.
    template <class Category, class CategoryList, class ItemList, class Prepare = NoPreparation>
    void categories(const std::vector<store::ObjectPtr>& categories, Prepare prepare = {}) {
        auto rows = section(HVTableViewSectionTypeCategories, fnd::localizedString("global_categories"));
        for (const auto& object : categories) {
            auto category = std::dynamic_pointer_cast<Category>(object);
            if (!category || category->prioValue() == 0)
                continue;
            auto row = rows.row(HVTableViewRowTypeText, category->name());
            if (!row)
                continue;
            std::weak_ptr<Category> weak = category;
            row->setBlock([weak, prepare]() -> std::shared_ptr<ui::ViewController> {
                auto opened = weak.lock();
                if (!opened || opened->isDeleted())
                    return nullptr;
                if (opened->toManyCount("subCategories") > 0) {
                    auto list = std::make_shared<CategoryList>();
                    list->setParentCategory(opened);
                    prepare(*list);
                    return list;
                }
                auto list = std::make_shared<ItemList>();
                list->setCategory(opened);
                prepare(*list);
                return list;
            });
        }
        rows.close();
    }

private:
    std::vector<std::shared_ptr<HVTableViewSection>>& sections_;
};

} // namespace catalogue
