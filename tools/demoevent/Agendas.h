// The demo event's outside agenda provider ("demo"), which the stand-in's "auth/login" answers: written as
// "Agendas.json" beside the event (read by the stand-in, never imported by the application).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>

namespace demoevent {

// {"agendas": [...]} as the stand-in reads them: the visitor "visitor@demo.sarvik.example" (password "demo")
// of the provider "demo", whose agenda holds two groups of meetings over the fair's three days, some of them
// overlapping and some pointing to an exhibitor, a session, a speaker, a product or a web page.
fnd::Value agendasFile(std::int64_t firstDay);

} // namespace demoevent
