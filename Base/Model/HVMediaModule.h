// The media galleries module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVMediaModule.h"

class HVMediaModule : public HVPlainModule<_HVMediaModule> {};
