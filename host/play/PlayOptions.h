// veilrun-host play's options: one row each in playOptions(), from which the parser and
// `veilrun-host play --help` are made.
#pragma once

#include "host/control/LiveControl.h"
#include "host/control/MixRun.h"
#include "host/core/Options.h"
#include "host/media/Setup.h"

#include <string>
#include <vector>

namespace host {

struct PlayOptions {
    SetupOptions setup;  // --plugin, --size, --input, --set (NAME=VALUE)
    bool printPanel = false;
    LiveOptions live;  // --osc, --midi, --preset
    bool printFps = false;
    bool fill = false;
    bool output = false;
    std::string outputMonitor;  // empty: the first monitor the control window is not on
    std::string record;
    std::string codec;  // of the recording; empty: the default for its container and the plug-in
    double bpm = 0;  // 0: no tempo until one is tapped
    bool link = false;     // join a Link session
    bool beats = false;    // the tempo of the clip's sound
    double downbeat = -1;  // with --beats: clip seconds of beat 0; -1: the first beat
    double goBeats = MixRun::kDefaultBeats;      // a mixer's Go on a tempo
    double goSeconds = MixRun::kDefaultSeconds;  // and without one
    bool listen = false;     // hear the room's tempo through JACK
    std::string listenPort;  // the port to hear; empty: the first capture port
};

const OptionTable<PlayOptions>& playOptions();

// The options as given, checked together (--codec with --record, --downbeat with --beats, the
// codec's name); throws host::Error.
PlayOptions parsePlayOptions(const std::vector<std::string>& args);

}  // namespace host
