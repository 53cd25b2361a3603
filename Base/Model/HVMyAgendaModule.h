// The personal agenda module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVMyAgendaModule.h"

class HVMyAgendaModule : public HVPlainModule<_HVMyAgendaModule> {};
