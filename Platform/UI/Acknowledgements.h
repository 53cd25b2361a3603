// The acknowledgements screen: the third-party software the application is built with, one row a library,
// each row opening its licence text.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/TableScreen.h"

#include <string>
#include <vector>

namespace ui {

struct Acknowledgement {
    std::string title;
    std::string text;
    bool operator==(const Acknowledgement&) const = default;
};

// The entries of a property list in the settings-bundle form: a dictionary whose "PreferenceSpecifiers" is
// an array of dictionaries with "Title" and "FooterText" (a plain array of them is read too). Entries without
// a title or a text are left out; an unreadable file gives none.
std::vector<Acknowledgement> readAcknowledgements(const std::string& path);

class AcknowledgementsViewController : public TableScreen {
public:
    // The main bundle's "Acknowledgements.plist".
    AcknowledgementsViewController();
    explicit AcknowledgementsViewController(std::vector<Acknowledgement> acknowledgements);

    const std::vector<Acknowledgement>& acknowledgements() const { return acknowledgements_; }
    // The font of the licence texts.
    gfx::Font licenseTextFont = gfx::Font::system(14);

    int numberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override;
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override;

private:
    std::vector<Acknowledgement> acknowledgements_;
};

// One licence: its text, scrolling, in the given font.
class AcknowledgementViewController : public ViewController {
public:
    AcknowledgementViewController(Acknowledgement acknowledgement, gfx::Font font);
    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    Acknowledgement acknowledgement_;
    gfx::Font font_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<class Label> label_;
};

} // namespace ui
