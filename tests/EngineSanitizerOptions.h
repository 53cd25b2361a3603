// For the test programs that run the browser engine (see EngineSanitizerOptions.cpp).
#pragma once

namespace testsupport {

// Runs the leak check at exit before the engine's threads and libraries are torn down, rather than after.
void checkLeaksBeforeEngineTeardown();

} // namespace testsupport
