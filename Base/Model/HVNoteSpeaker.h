// The user's note on a speaker.
#pragma once

#include "Base/Model/_HVNoteSpeaker.h"

class HVNoteSpeaker : public _HVNoteSpeaker {};
