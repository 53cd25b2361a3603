/*
 * Builds the about page and fills it from the application's configuration, the device and the open
 * event. loadView creates the views with fixed positions, and viewDidLoad moves them into the main
 * view's content, fills them and connects the taps. The navigation bar and tool bar belong to the
 * navigation controller, so their look is set as the page appears and partly undone as it goes.
 * Configuration is read anew at each use, and a missing one leaves texts empty and colours unset.
 */
#include "Base/App/HVCreditsViewController.h"

#include "Base/App/HVAppDelegate.h"
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVMainView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

namespace {

// The maker's site, opened from the tool bar's logo.
constexpr const char* SarvikWebsite = "https://www.sarvik.invalid";

// A static inside a function is created on first use, so the factory can be set from other static
// initialisation code without depending on its order. It returns a reference, which lets the
// setter assign through it, and it is empty until then.
std::function<std::shared_ptr<ui::ViewController>()>& acknowledgementsFactory() {
    static std::function<std::shared_ptr<ui::ViewController>()> factory;
    return factory;
}

std::shared_ptr<HVAppConfig> config() {
    return HVAppConfig::current();
}

// The heading is there even without a configuration or version, so the result is never empty.
// versionLabelTapped compares the label with this text, so both must come from here.
std::string versionText() {
    auto c = config();
    return "Version\n" + (c ? c->version().value_or("") : std::string());
}

// A colour of the configuration's credits, when it names one.
std::optional<gfx::Color> creditsColour(std::optional<std::string> (HVAppConfig::*text)() const) {
    // The argument is a pointer to one of the configuration's getters, which lets one function
    // serve both the text and the background colour. No configuration and no value both give
    // nullopt.
    auto c = config();
    auto value = c ? ((*c).*text)() : std::nullopt;
    return value ? std::optional<gfx::Color>(color(*value)) : std::nullopt;
}

} // namespace

HVCreditsViewController::HVCreditsViewController() {
    setDesign(nullptr);
    setTitle(fnd::localizedString("global_about"));
}

// The factory is shared by all screens of this class, and setting it again replaces the former
// one. An empty function turns the acknowledgements page off.
void HVCreditsViewController::setAcknowledgementsFactory(
    std::function<std::shared_ptr<ui::ViewController>()> factory) {
    acknowledgementsFactory() = std::move(factory);
}

// The frames are worked out from the view's size at this moment, and the autoresizing masks adapt
// the image, the about text and the button later.
void HVCreditsViewController::loadView() {
    HVViewController::loadView();
    auto view = this->view();
    const double width = view->bounds().width();
    view->setBackgroundColor(ui::Color::white());

    imageView_ = ui::View::make<ui::ImageView>(ui::Rect(20, 80, width - 40, 80));
    imageView_->setImage(ui::imageNamed("credits"));
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    imageView_->setAccessibilityLabel("Credits website");
    view->addSubview(imageView_);

    // The two labels share one row. At a width of 320 the version runs from 20 to 150 and the
    // device from 160 to 300, which leaves a gap of 10 and a margin of 20 on each side.
    versionLabel_ = ui::View::make<ui::Label>(ui::Rect(20, 170, width / 2 - 30, 44));
    versionLabel_->setNumberOfLines(2);
    deviceLabel_ = ui::View::make<ui::Label>(ui::Rect(width / 2, 170, width / 2 - 20, 44));
    deviceLabel_->setNumberOfLines(2);
    deviceLabel_->setFont(gfx::Font::system(11));
    for (const auto& label : {versionLabel_, deviceLabel_}) {
        label->setTextColor(ui::Color::grey(0.3));
        view->addSubview(label);
    }

    // The 60 taken off leaves room for the button below. In a view 480 high the text is 196 high
    // and ends at 420, while the button runs from 428 to 472.
    aboutLabel_ =
        ui::View::make<ui::Label>(ui::Rect(20, 224, width - 40, view->bounds().height() - 224 - 60));
    aboutLabel_->setNumberOfLines(0);
    aboutLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->addSubview(aboutLabel_);

    acknowledgementsButton_ = ui::Button::make(ui::ButtonType::System);
    acknowledgementsButton_->setFrame({20, view->bounds().height() - 52, width - 40, 44});
    // The flexible top margin keeps the button at the bottom edge when the height changes, while
    // the text above it takes up the difference.
    acknowledgementsButton_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                                  ui::Autoresizing::FlexibleTopMargin);
    view->addSubview(acknowledgementsButton_);
}

void HVCreditsViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    // The screen's main view lies over what loadView made: the page goes into its content view, on white.
    if (auto main = mainView()) {
        // Adding a view to a new parent takes it out of the old one, so the five views are moved,
        // not shown twice. They keep their frames, which now count from the content view's origin.
        // Without a main view they stay where loadView put them.
        main->setBackgroundColor(ui::Color::white());
        if (auto content = main->contentView())
            for (const ui::ViewPtr& shown : std::initializer_list<ui::ViewPtr>{
                     imageView_, versionLabel_, deviceLabel_, aboutLabel_, acknowledgementsButton_})
                content->addSubview(shown);
    }
    // Interaction is switched on explicitly here, as for the version label and the logo, so that
    // touches reach the recognizer.
    imageView_->setUserInteractionEnabled(true);
    auto tapImage = std::make_shared<ui::TapGestureRecognizer>();
    // The screen owns the image view, which holds the recognizer and its action. A weak binding
    // avoids a cycle that would keep the screen alive; the other actions below are bound weakly
    // for the same reason.
    tapImage->addTarget(this, fnd::bindWeak(this, [](HVCreditsViewController& screen,
                                                     ui::GestureRecognizer&) { screen.visitWebsite(); }));
    ui::addGestureRecognizer(*imageView_, tapImage);
    auto delegate = HVAppDelegate::shared();
    // The text is empty when there is no delegate yet or it has no device.
    deviceLabel_->setText(delegate && delegate->device() ? delegate->device()->identifier() : "");
    versionLabel_->setText(versionText());
    versionLabel_->setUserInteractionEnabled(true);
    auto tapVersion = std::make_shared<ui::TapGestureRecognizer>();
    tapVersion->addTarget(this,
                          fnd::bindWeak(this, [](HVCreditsViewController& screen, ui::GestureRecognizer&) {
                              screen.versionLabelTapped();
                          }));
    ui::addGestureRecognizer(*versionLabel_, tapVersion);

    auto c = config();
    bool acknowledgements = c && c->displayAcknowledgements();
    acknowledgementsButton_->setHidden(!acknowledgements);
    if (!acknowledgements) {
        // The text takes over the hidden button's space: its height of 44 and the gap of 8. In the
        // 480-high example the text grows from 196 to 248 and ends at 472, where the button would
        // have ended.
        ui::Rect about = aboutLabel_->frame();
        aboutLabel_->setFrame({about.x(), about.y(), about.width(),
                                about.height() + acknowledgementsButton_->frame().height() + 8});
    }
    acknowledgementsButton_->setTitle(fnd::localizedString("global_acknowledgements"));
    acknowledgementsButton_->addTarget(
        this,
        fnd::bindWeak(this,
                      [](HVCreditsViewController& screen, ui::Control&) { screen.showAcknowledgements(); }),
        ui::ControlEventTouchUpInside);

    // The maker's logo in its own colours (a bar paints its items' pictures in its tint): a picture as high
    // as the tool bar, which opens the maker's site when tapped.
    auto logoView = ui::View::make<ui::ImageView>(ui::Rect(0, 0, 120, ui::Toolbar::Height));
    logoView->setImage(ui::imageNamed("credits"));
    logoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoView->setUserInteractionEnabled(true);
    auto tapLogo = std::make_shared<ui::TapGestureRecognizer>();
    tapLogo->addTarget(this, fnd::bindWeak(this, [](HVCreditsViewController& screen, ui::GestureRecognizer&) {
                           screen.visitSarvikWebsite();
                       }));
    ui::addGestureRecognizer(*logoView, tapLogo);
    auto logo = ui::BarButtonItem::make(logoView);
    auto arrow =
        ui::BarButtonItem::make(ui::imageNamed("arrow-right"), ui::BarButtonItemStyle::Plain,
                                fnd::bindWeak(this, [](HVCreditsViewController& screen, ui::BarButtonItem&) {
                                    screen.visitSarvikWebsite();
                                }));
    // Flexible space on both sides of the logo shares out the free width, which puts the logo in
    // the middle of what the arrow leaves and the arrow at the right end.
    setToolbarItems({flexibleBarButtomItem(), logo, flexibleBarButtomItem(), arrow});
    if (auto navigation = navigationController()) {
        navigation->toolbar().setTintColor(creditsColour(&HVAppConfig::creditsTextColor));
        navigation->toolbar().setBarTintColor(creditsColour(&HVAppConfig::creditsBackgroundColor));
    }
}

void HVCreditsViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    auto event = this->event();
    if (auto navigation = navigationController()) {
        // The tool bar is hidden only when there is an event and its borne value is true. Without
        // an event it is shown.
        navigation->setToolbarHidden(event && event->borneValue(), animated);
        auto& bar = navigation->navigationBar();
        // Both bars are made opaque for this page only; viewWillDisappear turns translucency on
        // again, so the two methods must be changed together.
        bar.setTranslucent(false);
        navigation->toolbar().setTranslucent(false);
        auto text = creditsColour(&HVAppConfig::creditsTextColor);
        // Title attributes need an actual colour, so they are left alone when none is configured.
        // The tints below accept an empty value and are set either way.
        if (text)
            bar.setTitleTextAttributes({{gfx::attr::ForegroundColor, *text}});
        bar.setTintColor(text);
        bar.setBarTintColor(creditsColour(&HVAppConfig::creditsBackgroundColor));
        // The items made when the view loaded take the new tint at the bars' next layout.
        bar.setNeedsLayout();
        navigation->toolbar().setNeedsLayout();
    }
}

void HVCreditsViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    aboutLabel_->setText(fnd::localizedString("about_content"));
}

// The navigation controller and its bars outlive this page, so the next screen would otherwise
// inherit the opaque bars and the visible tool bar.
void HVCreditsViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setTranslucent(true);
        navigation->toolbar().setTranslucent(true);
        navigation->setToolbarHidden(true, animated);
    }
}

// The label's own text is the state, so no field records the step. Successive taps go from
// "Version\n3.1" to "Content\n42", then to "Legacy content\n7" and back to the version. A new step
// needs a heading that the tests below can tell from the others.
void HVCreditsViewController::versionLabelTapped() {
    auto event = this->event();
    const std::string shown = versionLabel_->text();
    const std::string version = versionText();
    if (shown == version) {
        // rfind with position 0 in the next test asks whether the text starts with "Content\n".
        // "Legacy content\n" does not, so that text goes on to the last branch.
        if (event && !event->modulesVersion().isNull())
            versionLabel_->setText("Content\n" + std::to_string(event->modulesVersionValue()));
    } else if (shown.rfind("Content\n", 0) == 0) {
        if (event && !event->version().isNull())
            versionLabel_->setText("Legacy content\n" + std::to_string(event->versionValue()));
    } else {
        versionLabel_->setText(version);
    }
}

void HVCreditsViewController::visitWebsite() {
    auto c = config();
    // A website that is not set and one set to an empty string are treated alike: the tap does
    // nothing.
    if (c && c->creditsWebsite() && !c->creditsWebsite()->empty())
        ui::Application::shared().openURL(*c->creditsWebsite());
}

void HVCreditsViewController::visitSarvikWebsite() {
    auto c = config();
    if (c && c->creditsWebsite() && !c->creditsWebsite()->empty())
        ui::Application::shared().openURL(SarvikWebsite);
}

// The factory is called at each tap, and only when there is a navigation controller to push onto,
// so no page is made that could not be shown.
void HVCreditsViewController::showAcknowledgements() {
    if (!acknowledgementsFactory())
        return;
    if (auto navigation = navigationController())
        navigation->pushViewController(acknowledgementsFactory()(), true);
}
