// The speakers module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVSpeakerModule.h"

class HVSpeakerModule : public HVPlainModule<_HVSpeakerModule> {};
