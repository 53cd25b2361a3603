/*
 * Runs the screen on which a visitor chooses what a visit report contains and sends it. The
 * constructor looks up the event's modules and fills the form with defaults; the button then leads
 * through submit() to save(), which copies the choices to the visit, and send(), which builds the
 * request from that visit. The running upload, its alert and its progress bar are held together
 * and dropped together by forgetUpload(). An upload ends by finishing, by the visitor's cancel, or
 * by the screen going away, and each of these paths clears that shared state.
 */
#include "Modules/Visit/HVReportViewController.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Visit/DefaultEmail.h"
#include "Modules/Visit/HVReportForm.h"
#include "Modules/Visit/HVReportParameters.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Net/NetworkEngine.h"

#include <algorithm>

namespace {

// The progress alert goes with a button index that belongs to no button, so that its cancel does not run.
constexpr int NoButton = -1;

} // namespace

// The modules are looked up before fillForm(), which takes its defaults from them. One that is
// absent or of another type stays null, and the later code tests for that.
HVReportViewController::HVReportViewController() {
    auto event = openEvent();
    if (event) {
        badgeModule_ = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        networkingModule_ =
            std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    if (visitModule_)
        visit_ = visitModule_->visit();
    reportForm_ = std::make_shared<HVReportForm>();
    fillForm();
    setForm(reportForm_);
    setTitle(fnd::localizedString("visit_report"));
}

// A running upload is stopped with the screen that would have shown its result.
HVReportViewController::~HVReportViewController() {
    if (uploadOperation_)
        uploadOperation_->cancel();
}

std::shared_ptr<HVReportViewController> HVReportViewController::showReportViewController() {
    auto screen = std::make_shared<HVReportViewController>();
    screen->show();
    return screen;
}

void HVReportViewController::fillForm() {
    HVReportForm& form = *reportForm_;
    form.email = defaultEmailForVisit(visit_.get(), networkingModule_.get(), badgeModule_.get(),
                                      visitModule_.get());
    if (visitModule_) {
        form.cnil = visitModule_->cniltxt();
        form.advertisements = visitModule_->mailtxt();
        form.optIn = visitModule_->mailbtnValue();
    }
    fillModuleChoices();
    form.hasMeCards = networkingModule_ && networkingModule_->toManyCount("meCards") > 0;
    form.includeMeCards = visit_ && visit_->sendMeCardsValue();
    // Recordings are heavy: the visitor asks for them each time.
    form.includeAudio = false;
    // Left unset, this makes chosenModules() return the whole list, so a visitor who does not
    // touch the row gets all the modules on offer.
    form.modules.reset();
}

void HVReportViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    // Until this is set, the button's action finds an empty function and a press does nothing.
    reportForm_->submit = fnd::bindWeak(this, &HVReportViewController::submit);
}

void HVReportViewController::fillModuleChoices() {
    auto event = openEvent();
    if (!event || !visit_)
        return;
    // Title to module; a later module with an equal title takes the place of the earlier one.
    std::vector<std::pair<std::string, std::shared_ptr<HVModule>>> table;
    auto add = [&](std::string title, std::shared_ptr<HVModule> module) {
        if (!module)
            return;
        auto same =
            std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == title; });
        if (same != table.end())
            same->second = std::move(module);
        else
            table.emplace_back(std::move(title), std::move(module));
    };
    struct Kind {
        const char* name;
        const char* planned;
        const char* notes;
    };
    for (const Kind& kind :
         {Kind{"exhibitor", "exhibitors", "notesExhibitors"},
          Kind{"scheduler", "conferences", "notesConferences"}, Kind{"product", "products", "notesProducts"},
          Kind{"speaker", "speakers", "notesSpeakers"}}) {
        // One planned item or one note is enough for a kind to be offered: no planned products but
        // a single product note still lists the product module.
        if (visit_->toManyCount(kind.planned) == 0 && visit_->toManyCount(kind.notes) == 0)
            continue;
        // A module the menu does not name is still offered, under its module name.
        std::string title = event->nameForModuleWithName(kind.name);
        add(title.empty() ? kind.name : title, event->moduleWithName(kind.name));
    }
    // This test covers the entity items as a whole, so a single planned item or note puts all of
    // the event's entity modules on offer, even those it does not belong to.
    if (visit_->toManyCount("listEntities") > 0 || visit_->toManyCount("notesListEntities") > 0)
        for (const auto& module : event->entityModules()) {
            std::string title = module->title();
            if (title.empty())
                title = module->fieldDescription();
            add(title.empty() ? module->name() : title, module);
        }
    // Case is folded so that "agenda" comes before "Bars"; a plain comparison would put the
    // capital first.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return fnd::fold(a.first, fnd::FoldCase) < fnd::fold(b.first, fnd::FoldCase);
    });
    // Both lists grow in step, so index i means the same entry in each, which the form's option
    // titles rely on. The entries are appended, so this is meant to run once per form.
    for (auto& [title, module] : table) {
        reportForm_->availableTitles.push_back(title);
        reportForm_->availableModules.push_back(module);
    }
}

void HVReportViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVReportForm>(cell.form());
    if (!form)
        return;
    // With no address the method stops here, before anything is written to the visit or sent.
    if (form->email.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_email"));
        return;
    }
    // Saving has to come first, because send() reads the switches and the address from the visit
    // and not from the form.
    save();
    send();
}

void HVReportViewController::save() {
    if (!visit_)
        return;
    HVVisit& visit = *visit_;
    const HVReportForm& form = *reportForm_;
    visit.setEmailToSendTo(fnd::Value(form.email));
    // The four switches and the entity modules are cleared first and then set again from the
    // choice, so that a kind sent with an earlier report does not stay switched on.
    visit.setSendConferencesValue(false);
    visit.setSendExhibitorsValue(false);
    visit.setSendProductsValue(false);
    visit.setSendSpeakersValue(false);
    visit.removeSendEntityModules(visit.sendEntityModules());
    for (const auto& module : form.chosenModules()) {
        if (auto entityModule = std::dynamic_pointer_cast<HVEntityModule>(module)) {
            // An entity module without an id is not recorded on the visit, so its items do not
            // reach the report.
            if (!entityModule->id().empty())
                visit.addSendEntityModulesObject(entityModule);
            continue;
        }
        // Plain modules are told apart by name, and "scheduler" is the one that stands for
        // conferences. A module with another name changes no switch.
        const std::string name = module->name();
        if (name == "scheduler")
            visit.setSendConferencesValue(true);
        else if (name == "exhibitor")
            visit.setSendExhibitorsValue(true);
        else if (name == "product")
            visit.setSendProductsValue(true);
        else if (name == "speaker")
            visit.setSendSpeakersValue(true);
    }
    visit.setSendAudioNotesValue(form.includeAudio);
    visit.setSendMeCardsValue(form.includeMeCards);
    visit.setAgreementValue(form.optIn);
}

std::string HVReportViewController::reportHost(const std::string& serverAddress) {
    // Whatever scheme the address is written with, the report goes over https to its host, port and path.
    std::string host = serverAddress;
    if (auto scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    // The query or fragment is cut before the slashes, since a slash in front of it only becomes
    // the last character afterwards: "host:81/app/?x" turns into "host:81/app/" and then
    // "host:81/app". An address made up of slashes alone ends up empty.
    if (auto end = host.find_first_of("?#"); end != std::string::npos)
        host.erase(end);
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

void HVReportViewController::send() {
    auto environment = HVRequestEnvironment::current();
    auto config = environment.config ? environment.config() : nullptr;
    std::string server = config ? config->serverAddress3().value_or("") : std::string();
    // The engine is made anew for each report, so a server address changed in the configuration
    // counts from the next sending on.
    networkEngine_ = net::NetworkEngine::make(reportHost(server));

    auto event = openEvent();
    HVReportParameters builder(visit_, networkingModule_, event, HVReportDevice::current());
    HVReportRequestContent content = builder.content();

    // An upload still running is cancelled before its pointer is replaced, as nothing here could
    // reach it afterwards.
    if (uploadOperation_)
        uploadOperation_->cancel();
    uploadOperation_ =
        networkEngine_->operationWithPath("api/send/report", content.parameters, "POST", true);
    uploadOperation_->setHeader("Accept-Encoding", "deflate, gzip");
    uploadOperation_->setHeader("Api-Key", config ? config->apiKey3() : std::string());
    // The map's key is the part name and its value the file's path, so the two change places in
    // the call.
    for (const auto& [key, path] : content.sounds)
        uploadOperation_->addFile(path, key);

    progressAlert_ = std::make_shared<HVProgressAlertView>(
        "", fnd::localizedString("visit_report_send_pending"), fnd::localizedString("global_cancel"),
        std::vector<std::string>{});
    progressAlert_->setTag(0);
    uploadProgressView_ = progressAlert_->progressView();
    progressAlert_->onDismiss =
        fnd::bindWeak(this, [](HVReportViewController& screen, ui::AlertView& alert, int index) {
            if (index != alert.cancelButtonIndex())
                return;
            // The visitor stops the upload; the choices stay on the visit.
            if (screen.uploadOperation_)
                screen.uploadOperation_->cancel();
            screen.forgetUpload();
        });
    uploadOperation_->onUploadProgressChanged(
        fnd::bindWeak(this, [](HVReportViewController& screen, double fraction) {
            // The bar is missing once forgetUpload() has run, so progress that arrives late is
            // ignored.
            if (auto bar = screen.uploadProgressView())
                bar->setProgress(fraction);
        }));
    // Both handlers are attached before the operation is queued, so a quick result cannot arrive
    // unheard. They differ only in the flag they pass to uploadEnded().
    uploadOperation_->addCompletionHandler(
        fnd::bindWeak(
            this, [](HVReportViewController& screen, net::NetworkOperation&) { screen.uploadEnded(true); }),
        fnd::bindWeak(this, [](HVReportViewController& screen, net::NetworkOperation&, const net::Error&) {
            screen.uploadEnded(false);
        }));
    progressAlert_->show();
    networkEngine_->enqueueOperation(uploadOperation_);
}

void HVReportViewController::uploadEnded(bool succeeded) {
    // The local copy keeps the alert alive during its own dismissal, whatever happens to the
    // member meanwhile.
    if (auto alert = progressAlert_)
        alert->dismissWithClickedButtonIndex(NoButton, false);
    forgetUpload();
    // After a failure the screen stays open with its form unchanged, so the visitor can press the
    // button again.
    if (!succeeded) {
        showFormValidationErrorWithMessage(fnd::localizedString("visit_report_send_failure"));
        return;
    }
    auto done = std::make_shared<HVAlertView>("", fnd::localizedString("visit_report_send_success"), "",
                                              std::vector<std::string>{fnd::localizedString("global_ok")});
    done->setTag(1);
    // The screen closes when the visitor has answered the success message, not as soon as the
    // upload ends.
    done->setCompletion(
        fnd::bindWeak(this, [](HVReportViewController& screen, bool, long) { screen.dismiss(); }));
    done->show();
}

// Lets go of the three objects without cancelling or dismissing anything; a caller that wants to
// stop the upload or close the alert does so first.
void HVReportViewController::forgetUpload() {
    uploadOperation_.reset();
    uploadProgressView_.reset();
    progressAlert_.reset();
}

void HVReportViewController::viewWillDisappear(bool animated) {
    HVFormViewController::viewWillDisappear(animated);
    // The member is emptied before the cancel, so code that runs because of it no longer finds an
    // upload on this screen.
    if (auto operation = std::exchange(uploadOperation_, nullptr))
        operation->cancel();
    if (auto alert = progressAlert_)
        alert->dismissWithClickedButtonIndex(NoButton, false);
    forgetUpload();
}
