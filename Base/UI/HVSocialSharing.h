// Sharing a message on a social network: the identity a message is sent through, the network's entry in the
// selection list, the delegate of the message composer, and the registry slots of the selection list and
// the composer, which the accounts module fills so that any screen reaches them without including it.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/UI/HVSelectableItem.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Platform/Graphics/Image.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVModule;
class HVViewController;
namespace ui {
class ViewController;
}

class HVTextEditViewControllerDelegate {
public:
    virtual ~HVTextEditViewControllerDelegate() = default;
    // The composer's done button, with the message; the composer then closes itself.
    virtual void didValidateText(ui::ViewController& editor, const std::string& text) { (void)editor, (void)text; }
    // Its cancel button; it then closes itself.
    virtual void textEditViewControllerCanceled(ui::ViewController& editor) { (void)editor; }
};

// The list of networks to share to: one item per type, in order; the delegate hears of the chosen item once
// the list has closed.
struct HVSocialNetworkSelectionRequest {
    std::string title;
    // Above the list, when not empty.
    std::string message;
    std::vector<std::string> types;
    std::weak_ptr<HVSelectionViewControllerDelegate> delegate;
};
// The list, not shown yet.
struct HVSocialNetworkSelectionSlot {
    using Opener =
        std::function<std::shared_ptr<HVViewController>(const HVSocialNetworkSelectionRequest& request)>;
    static constexpr const char* what = "the social network list";
};

// The message composer.
struct HVTextEditRequest {
    std::string rightButtonTitle;
    std::shared_ptr<HVModule> module;
    // 0 for no limit.
    std::size_t maxCharCount = 0;
    std::string text;
    std::weak_ptr<HVTextEditViewControllerDelegate> delegate;
};
// The composer, not shown yet.
struct HVTextEditSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVTextEditRequest& request)>;
    static constexpr const char* what = "the message composer";
};

// The network list over the screen (cross-dissolve); false when no list is installed.
bool presentSocialNetworkSelection(HVViewController& screen, const HVSocialNetworkSelectionRequest& request);
// Sharing a word about the screen's module: the list of `types`, titled with the module's name in the event.
void presentShareNetworkList(HVViewController& screen, std::vector<std::string> types,
                             std::weak_ptr<HVSelectionViewControllerDelegate> delegate);

// After a choice in the network list: the list goes if still shown, and the composer for the identity comes
// over the screen (cross-dissolve) with the text, the module and the identity's limit; nothing without one.
void presentShareComposer(HVViewController& screen, const HVSocialNetworkId& identity, const std::string& text,
                          std::weak_ptr<HVTextEditViewControllerDelegate> delegate);
// Posts the text through the identity; a failure shows "social_send_failed".
void postSharedText(HVSocialNetworkId& identity, const std::string& text);
