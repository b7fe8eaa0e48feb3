// GLEW is initialised once per process, at the first instantiation, on the host's context.
#pragma once

namespace ffgl {

// True when the GL entry points are loaded. The first call initialises; its answer stands for
// every later call in the process.
bool initGlewOnce();

}  // namespace ffgl
