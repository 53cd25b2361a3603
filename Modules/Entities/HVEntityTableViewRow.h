// One row of an entity screen made from one typed value of the entity: how it is drawn (its row type), what it
// shows (text, image, rendered HTML, web content) and what a tap does (a link, or the screen of a linked
// item), all following the type of the value's field description.
#pragma once

#include "Base/UI/HVTableViewRow.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Store/Forward.h"

#include <memory>
#include <string>

class HVField;
class HVViewController;
class HVFieldDescription;
class HVWebTableViewCellContent;
struct TroviLaidOutText;

class HVEntityTableViewRow : public HVTableViewRow {
public:
    // The font every run of an HTML row is shown in.
    static gfx::Font htmlFont();
    // HTML in that font, rendered once for the last few texts asked for.
    static std::shared_ptr<const gfx::AttributedString> renderedHTML(const std::string& html);

    // The item a link or tag names by identifier, of the module's kind (none or "lns" an entity, "exhibitor",
    // "scheduler", "speaker", "product" their items); none for another module or no match, the last of
    // several.
    static store::ObjectPtr linkedItem(store::Context& context, const std::string& targetModule,
                                       const std::string& identifier);
    // The unshown screen of a linked item: the plain detail screen of an entity, the card of the others.
    static std::shared_ptr<HVViewController> linkedScreen(const store::ObjectPtr& item);

    HVEntityTableViewRow() = default;

    const std::shared_ptr<HVField>& field() const { return field_; }
    // Stores the field and configures the row from it; the same field again does nothing.
    void setField(const std::shared_ptr<HVField>& field);
    // Configures the row by the description's type; without a description nothing is configured.
    void configureWithFieldDescription(const std::shared_ptr<HVFieldDescription>& description,
                                       const std::shared_ptr<HVField>& field);
    // A row that opens the item the field's text names, of the description's target module; without such an
    // item the row keeps no title and no action.
    void configureLinkWithFieldDescription(const std::shared_ptr<HVFieldDescription>& description,
                                           const std::shared_ptr<HVField>& field);

    // Nothing to show: no field, a gallery without files, or a text of nothing but spaces and tabs.
    bool isEmpty() const;

    // Rendered HTML, for HTML rows.
    const std::shared_ptr<const gfx::AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::shared_ptr<const gfx::AttributedString> text) {
        attributedText_ = std::move(text);
        laidOutText_.reset();
    }
    // That text as a cell last laid it out, for the next cell that shows the row.
    std::shared_ptr<const TroviLaidOutText>& laidOutText() { return laidOutText_; }
    // The page of a web view row.
    const std::shared_ptr<HVWebTableViewCellContent>& webContent() const { return webContent_; }
    void setWebContent(std::shared_ptr<HVWebTableViewCellContent> content) { webContent_ = std::move(content); }

private:
    std::shared_ptr<HVField> field_;
    std::shared_ptr<const gfx::AttributedString> attributedText_;
    std::shared_ptr<const TroviLaidOutText> laidOutText_;
    std::shared_ptr<HVWebTableViewCellContent> webContent_;
};
