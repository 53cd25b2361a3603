// Sharing a message on a social network: the identity a message is sent through, the network's entry in the
// selection list, the delegate of the message composer, and the makers of the selection list and the
// composer, which the accounts module installs so that any screen reaches them without including it.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/UI/HVSelectionViewController.h"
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

// One connected network identity ("fb", "tw", "ln", ...).
class HVSocialNetworkId {
public:
    virtual ~HVSocialNetworkId() = default;
    virtual std::string type() const = 0;
    // The longest message the network takes; 0 for no limit.
    virtual std::size_t maxMessageCharCount() const = 0;
    // Posts the message; the handler is called on the main thread with the error, or none on success.
    virtual void sendMessage(const std::string& text, gfx::ImagePtr image,
                             std::function<void(std::optional<HVError> error)> completionHandler) = 0;
};

// A network of the selection list.
class HVSocialNetworkItem : public HVSelectableItem {
public:
    virtual std::shared_ptr<HVSocialNetworkId> socialNetworkId() const = 0;
};

class HVTextEditViewControllerDelegate {
public:
    virtual ~HVTextEditViewControllerDelegate() = default;
    // The composer's done button, with the message; the composer then closes itself.
    virtual void didValidateText(ui::ViewController& editor, const std::string& text) = 0;
    // Its cancel button; it then closes itself.
    virtual void textEditViewControllerCanceled(ui::ViewController& editor) = 0;
};

// The list of networks to share to: one item per type, in order; the delegate hears of the chosen item once
// the list has closed.
struct HVSocialNetworkSelectionRequest {
    std::string title;
    std::vector<std::string> types;
    std::weak_ptr<HVSelectionViewControllerDelegate> delegate;
};
using HVSocialNetworkSelectionFactory =
    std::function<std::shared_ptr<HVViewController>(const HVSocialNetworkSelectionRequest& request)>;

// The message composer.
struct HVTextEditRequest {
    std::string rightButtonTitle;
    std::shared_ptr<HVModule> module;
    // 0 for no limit.
    std::size_t maxCharCount = 0;
    std::string text;
    std::weak_ptr<HVTextEditViewControllerDelegate> delegate;
};
using HVTextEditFactory = std::function<std::shared_ptr<HVViewController>(const HVTextEditRequest& request)>;

// Install the makers (an empty one removes it).
void setSocialNetworkSelectionFactory(HVSocialNetworkSelectionFactory factory);
void setTextEditFactory(HVTextEditFactory factory);
// The screens, not shown yet; null, and logged, when no maker is installed.
std::shared_ptr<HVViewController> socialNetworkSelectionViewController(const HVSocialNetworkSelectionRequest& request);
std::shared_ptr<HVViewController> textEditViewController(const HVTextEditRequest& request);
