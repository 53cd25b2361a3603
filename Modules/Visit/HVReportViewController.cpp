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
#include "Platform/Net/NetworkEngine.h"

#include <algorithm>

namespace {

// The progress alert goes with a button index that belongs to no button, so that its cancel does not run.
constexpr int NoButton = -1;

} // namespace

HVReportViewController::HVReportViewController() {
    auto event = openEvent();
    if (event) {
        m_badgeModule = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        m_networkingModule =
            std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        m_visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    if (m_visitModule)
        m_visit = m_visitModule->visit();
    m_reportForm = std::make_shared<HVReportForm>();
    fillForm();
    setForm(m_reportForm);
    setTitle(fnd::localizedString("visit_report"));
}

HVReportViewController::~HVReportViewController() {
    if (m_uploadOperation)
        m_uploadOperation->cancel();
}

std::shared_ptr<HVReportViewController> HVReportViewController::showReportViewController() {
    auto screen = std::make_shared<HVReportViewController>();
    screen->show();
    return screen;
}

void HVReportViewController::fillForm() {
    HVReportForm& form = *m_reportForm;
    form.email = defaultEmailForVisit(m_visit.get(), m_networkingModule.get(), m_badgeModule.get(),
                                      m_visitModule.get());
    if (m_visitModule) {
        form.cnil = m_visitModule->cniltxt();
        form.advertisements = m_visitModule->mailtxt();
        form.optIn = m_visitModule->mailbtnValue();
    }
    fillModuleChoices();
    form.hasMeCards = m_networkingModule && m_networkingModule->toManyCount("meCards") > 0;
    form.includeMeCards = m_visit && m_visit->sendMeCardsValue();
    // Recordings are heavy: the visitor asks for them each time.
    form.includeAudio = false;
    form.modules.reset();
}

void HVReportViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    m_reportForm->submit = [weak](ui::FormFieldCell& cell) {
        if (auto screen = std::dynamic_pointer_cast<HVReportViewController>(weak.lock()))
            screen->submit(cell);
    };
}

void HVReportViewController::fillModuleChoices() {
    auto event = openEvent();
    if (!event || !m_visit)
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
        if (m_visit->toManyCount(kind.planned) == 0 && m_visit->toManyCount(kind.notes) == 0)
            continue;
        // A module the menu does not name is still offered, under its module name.
        std::string title = event->nameForModuleWithName(kind.name);
        add(title.empty() ? kind.name : title, event->moduleWithName(kind.name));
    }
    if (m_visit->toManyCount("listEntities") > 0 || m_visit->toManyCount("notesListEntities") > 0)
        for (const auto& module : event->entityModules()) {
            std::string title = module->title();
            if (title.empty())
                title = module->fieldDescription();
            add(title.empty() ? module->name() : title, module);
        }
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return fnd::fold(a.first, fnd::FoldCase) < fnd::fold(b.first, fnd::FoldCase);
    });
    for (auto& [title, module] : table) {
        m_reportForm->availableTitles.push_back(title);
        m_reportForm->availableModules.push_back(module);
    }
}

void HVReportViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVReportForm>(cell.form());
    if (!form)
        return;
    if (form->email.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_email"));
        return;
    }
    save();
    send();
}

void HVReportViewController::save() {
    if (!m_visit)
        return;
    HVVisit& visit = *m_visit;
    const HVReportForm& form = *m_reportForm;
    visit.setEmailToSendTo(fnd::Value(form.email));
    visit.setSendConferencesValue(false);
    visit.setSendExhibitorsValue(false);
    visit.setSendProductsValue(false);
    visit.setSendSpeakersValue(false);
    visit.removeSendEntityModules(visit.sendEntityModules());
    for (const auto& module : form.chosenModules()) {
        if (auto entityModule = std::dynamic_pointer_cast<HVEntityModule>(module)) {
            if (!entityModule->id().empty())
                visit.addSendEntityModulesObject(entityModule);
            continue;
        }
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
    m_networkEngine = net::NetworkEngine::make(reportHost(server));

    auto event = openEvent();
    HVReportParameters builder(m_visit, m_networkingModule, event, HVReportDevice::current());
    HVReportRequestContent content = builder.content();

    if (m_uploadOperation)
        m_uploadOperation->cancel();
    m_uploadOperation =
        m_networkEngine->operationWithPath("api/send/report", content.parameters, "POST", true);
    m_uploadOperation->setHeader("Accept-Encoding", "deflate, gzip");
    m_uploadOperation->setHeader("Api-Key", config ? config->apiKey3() : std::string());
    for (const auto& [key, path] : content.sounds)
        m_uploadOperation->addFile(path, key);

    m_progressAlert = std::make_shared<HVProgressAlertView>(
        "", fnd::localizedString("visit_report_send_pending"), fnd::localizedString("global_cancel"),
        std::vector<std::string>{});
    m_progressAlert->setTag(0);
    m_uploadProgressView = m_progressAlert->progressView();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<HVReportViewController>(weak.lock()); };
    m_progressAlert->onDismiss = [self](ui::AlertView& alert, int index) {
        auto screen = self();
        if (!screen || index != alert.cancelButtonIndex())
            return;
        // The visitor stops the upload; the choices stay on the visit.
        if (screen->m_uploadOperation)
            screen->m_uploadOperation->cancel();
        screen->forgetUpload();
    };
    m_uploadOperation->onUploadProgressChanged([self](double fraction) {
        if (auto screen = self())
            if (auto bar = screen->uploadProgressView())
                bar->setProgress(fraction);
    });
    m_uploadOperation->addCompletionHandler(
        [self](net::NetworkOperation&) {
            if (auto screen = self())
                screen->uploadEnded(true);
        },
        [self](net::NetworkOperation&, const net::Error&) {
            if (auto screen = self())
                screen->uploadEnded(false);
        });
    m_progressAlert->show();
    m_networkEngine->enqueueOperation(m_uploadOperation);
}

void HVReportViewController::uploadEnded(bool succeeded) {
    if (auto alert = m_progressAlert)
        alert->dismissWithClickedButtonIndex(NoButton, false);
    forgetUpload();
    if (!succeeded) {
        showFormValidationErrorWithMessage(fnd::localizedString("visit_report_send_failure"));
        return;
    }
    auto done = std::make_shared<HVAlertView>("", fnd::localizedString("visit_report_send_success"), "",
                                              std::vector<std::string>{fnd::localizedString("global_ok")});
    done->setTag(1);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    done->setCompletion([weak](bool, long) {
        if (auto screen = std::dynamic_pointer_cast<HVReportViewController>(weak.lock()))
            screen->dismiss();
    });
    done->show();
}

void HVReportViewController::forgetUpload() {
    m_uploadOperation.reset();
    m_uploadProgressView.reset();
    m_progressAlert.reset();
}

void HVReportViewController::viewWillDisappear(bool animated) {
    HVFormViewController::viewWillDisappear(animated);
    if (auto operation = std::exchange(m_uploadOperation, nullptr))
        operation->cancel();
    if (auto alert = m_progressAlert)
        alert->dismissWithClickedButtonIndex(NoButton, false);
    forgetUpload();
}
