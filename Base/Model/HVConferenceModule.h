// The conference sessions module ("scheduler"). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVConferenceModule.h"

class HVConferenceModule : public HVPlainModule<_HVConferenceModule> {};
