// GLEW is initialised at the first instantiation that finds a GL context current. A failure is
// not remembered: a host that first instantiates without a context (or before its GL is ready)
// gets FF_FAIL for that call only, and the next instantiation tries again.
#pragma once

namespace ffgl {

// True when the GL entry points are loaded: at once after the first success, else after trying
// now. Safe to call from any thread.
bool initGlew();

}  // namespace ffgl
