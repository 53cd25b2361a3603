// The photo booth module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVPhotoBoothModule.h"

class HVPhotoBoothModule : public HVPlainModule<_HVPhotoBoothModule> {};
