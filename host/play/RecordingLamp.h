// The REC lamp at the foot of play's panel while --record runs: red and lit with the time recorded
// and the pictures left out, grey with the reason once the recording has stopped.
#pragma once

#include "host/play/Recorder.h"

namespace host {

// Drawn as a window of its own over the panel's foot, left..left+width in ImGui's units.
void drawRecordingLamp(const Recorder::Status& status, float left, float width);

// The lamp's words: "REC 0:12.3  0 left out", or "REC stopped: why".
std::string recordingLampText(const Recorder::Status& status);

}  // namespace host
