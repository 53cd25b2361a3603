/*
 * Reads titles and licence texts from a property list and shows them as a table whose rows each
 * push a scrolling text screen. The list is read once, when the table screen is constructed, and
 * row numbers index straight into that vector from then on. A tap copies the chosen entry and the
 * current font into a new screen, which builds its views in loadView and measures the text at
 * layout time, when the width is known.
 */
#include "Platform/UI/Acknowledgements.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

namespace ui {

std::vector<Acknowledgement> readAcknowledgements(const std::string& path) {
    std::vector<Acknowledgement> result;
    fnd::Value list = fnd::readPropertyList(std::filesystem::path(path));
    const fnd::Value& entries = list.isDictionary() ? list["PreferenceSpecifiers"] : list;
    if (!entries.isArray())
        return result;
    for (const fnd::Value& entry : entries.asArray()) {
        if (!entry.isDictionary())
            continue;
        // The type checks come before asText, so an entry whose title or text is absent or of
        // another kind is passed over. Of three entries, one with an empty FooterText, two are
        // kept, in file order; duplicates stay.
        const fnd::Value &title = entry["Title"], &text = entry["FooterText"];
        if (title.isText() && text.isText() && !title.asText().empty() && !text.asText().empty())
            result.push_back({std::string(title.asText()), std::string(text.asText())});
    }
    return result;
}

namespace {

std::vector<Acknowledgement> bundled() {
    // Without the resource the list is empty and the table has zero rows.
    auto path = fnd::Bundle::main()->pathForResource("Acknowledgements", "plist");
    return path ? readAcknowledgements(*path) : std::vector<Acknowledgement>{};
}

} // namespace

AcknowledgementsViewController::AcknowledgementsViewController()
    : AcknowledgementsViewController(bundled()) {}

AcknowledgementsViewController::AcknowledgementsViewController(std::vector<Acknowledgement> acknowledgements)
    : acknowledgements_(std::move(acknowledgements)) {
    setTitle(localizedText("Acknowledgements", "Acknowledgements"));
}

int AcknowledgementsViewController::numberOfRowsInSection(TableView&, int) {
    return int(acknowledgements_.size());
}

std::shared_ptr<TableViewCell> AcknowledgementsViewController::cellForRowAtIndexPath(TableView& table,
                                                                                     IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Acknowledgement");
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Acknowledgement");
    // A reused cell may still show another row's title, so the text is set for new and reused
    // cells alike.
    cell->textLabel().setText(acknowledgements_[std::size_t(path.row)].title);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void AcknowledgementsViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    // Comes before the checks, so the row loses its highlight even when nothing is pushed.
    table.deselectRowAtIndexPath(path, true);
    auto* navigation = navigationController();
    if (!navigation || path.row < 0 || std::size_t(path.row) >= acknowledgements_.size())
        return;
    navigation->pushViewController(std::make_shared<AcknowledgementViewController>(
                                       acknowledgements_[std::size_t(path.row)], licenseTextFont),
                                   true);
}

AcknowledgementViewController::AcknowledgementViewController(Acknowledgement acknowledgement, gfx::Font font)
    : acknowledgement_(std::move(acknowledgement)), font_(std::move(font)) {
    setTitle(acknowledgement_.title);
}

void AcknowledgementViewController::loadView() {
    scroll_ = std::make_shared<ScrollView>(Screen::main().bounds());
    scroll_->setBackgroundColor(Color::white());
    scroll_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    scroll_->alwaysBounceVertical = true;
    label_ = std::make_shared<Label>();
    label_->setFont(font_);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label_->setVerticalAlignment(Label::VerticalAlignment::Top);
    label_->setText(acknowledgement_.text);
    scroll_->addSubview(label_);
    setView(scroll_);
}

void AcknowledgementViewController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    // loadView makes scroll_ and label_ together, so this one check covers both.
    if (!scroll_)
        return;
    constexpr double Margin = 15;
    scroll_->setContentInset({topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0});
    // The text wraps anew whenever the width changes. With bounds 320 wide the label gets 320 - 2
    // * 15 = 290; a fitted height of 500 then gives a content height of 530, leaving 15 above and
    // below.
    double width = scroll_->bounds().width() - 2 * Margin;
    Size fitted = label_->sizeThatFits({width, 0});
    label_->setFrame({Margin, Margin, width, fitted.height});
    // The content is exactly as wide as the bounds, so the text scrolls only vertically.
    scroll_->setContentSize({scroll_->bounds().width(), fitted.height + 2 * Margin});
}

} // namespace ui
