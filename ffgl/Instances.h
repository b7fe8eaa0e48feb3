// What the library's instances share, safe to reach from any thread: the prototype that answers
// the parameter queries, and the set of live instances. Every instance handle a host passes is
// looked up there before use, so a handle that was de-instantiated, never made, or is the
// prototype's answers FF_FAIL instead of being followed. Calls on one instance stay the host's
// to make from one thread at a time.
#pragma once

#include "ffgl/Plugin.h"

#include <memory>

namespace ffgl {

// A new instance from the registered factory; null when there is none or it fails.
std::unique_ptr<CFFGLPlugin> createInstance();

// The prototype, made on first use; null when it cannot be made. Shared, so that a de-initialise
// on another thread does not destroy it under a query in progress.
std::shared_ptr<CFFGLPlugin> prototype();
void destroyPrototype();

// Hands the instance to the live set; the set owns it until takeInstance.
CFFGLPlugin* addInstance(std::unique_ptr<CFFGLPlugin> instance);
// The live instance behind a host's handle, or null.
CFFGLPlugin* liveInstance(const void* handle);
// Takes the instance out of the live set for destruction; null when the handle is not live (so a
// second de-instantiation of the same handle finds nothing).
std::unique_ptr<CFFGLPlugin> takeInstance(const void* handle);

}  // namespace ffgl
