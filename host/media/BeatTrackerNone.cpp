// Builds without aubio (the Windows host): no beats to find.
#include "host/media/ClipBeats.h"

#include "host/core/Error.h"

namespace host {

struct BeatTracker::Aubio {};

BeatTracker::BeatTracker(int)
{
    throw Error("--beats: this veilrun-host is built without beat tracking (aubio)");
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::feed(const float*, size_t) {}

}  // namespace host
