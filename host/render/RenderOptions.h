// veilrun-host render's options: one row each in renderOptions(), from which the parser and
// `veilrun-host render --help` are made.
#pragma once

#include "host/core/Options.h"
#include "host/media/Setup.h"

#include <string>
#include <vector>

namespace host {

struct RenderOptions {
    SetupOptions setup;                // --set takes NAME=VALUE[@SECONDS]
    std::vector<std::string> presses;  // NAME@SECONDS, NAME@bar:N, NAME@beat:N, NAME@every:N
    double bpm = 0;                    // 0: no tempo handed over (unless --beats)
    bool beats = false;                // the tempo from the beats of the clip's sound
    double downbeat = -1;              // seconds of the first bar's first beat; -1: not given
    std::string preset;                // NAME=VALUE lines set at the start, before --set
    std::string mix;                   // a mixer's Mix over time: VALUE@TIME keys
    double fps = 0;       // 0: the clip's rate, else 30
    double duration = 0;  // 0: one run of the clip, else 5
    std::string out = "out/render";
    std::string video;    // a video file to write as well
    std::string codec;    // its codec; empty: the default for its container and the plug-in
    bool pngFrames = true;
    bool animation = true;
};

const OptionTable<RenderOptions>& renderOptions();

// The options as given, checked together; throws host::Error.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

}  // namespace host
