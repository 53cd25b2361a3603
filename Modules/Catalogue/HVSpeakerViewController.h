// The card of one speaker: a header with the photo, the name, the function and the company, the biography,
// the contact rows and documents, then the linked items (above all the speaker's conferences); it adds the
// speaker to the address book with the photo.
#pragma once

#include "Base/UI/HVCardViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class HVSpeaker;
class HVSpeakerModule;

class HVSpeakerViewController : public HVCardViewController {
public:
    // Takes the event's "speaker" module as its module.
    HVSpeakerViewController();
    ~HVSpeakerViewController() override;

    // The card of the stored speaker of that id, or none.
    static std::shared_ptr<HVSpeakerViewController> speakerViewControllerWithSpeakerId(std::int64_t id);

    std::string cardClassName() const override { return "HVSpeakerViewController"; }
    const std::shared_ptr<HVSpeaker>& speaker() const { return speaker_; }
    // The card's item; counts "FSPE". The same speaker again does nothing.
    void setSpeaker(std::shared_ptr<HVSpeaker> speaker);
    const std::shared_ptr<HVSpeakerModule>& speakerModule() const { return speakerModule_; }

    void viewDidLoad() override;
    void addContact();
    // Name, function and company, then the base's text.
    std::string messageToShare() const override;

private:
    std::shared_ptr<HVSpeaker> speaker_;
    std::shared_ptr<HVSpeakerModule> speakerModule_;
};
