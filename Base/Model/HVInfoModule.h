// The info module (pages of information about the event). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVInfoModule.h"

class HVInfoModule : public HVPlainModule<_HVInfoModule> {};
