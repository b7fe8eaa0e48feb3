// What render, play and bench do before their first frame: the plug-in loaded from --plugin, its
// input chosen (a clip, a picture or the test card; none for a source; two for a mixer) and the
// frame size settled (--size, else the (first) input's, else the command's own default).
#pragma once

#include "host/core/Image.h"
#include "host/core/Options.h"
#include "host/core/Plugin.h"
#include "host/media/Clip.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host {

// The library veilrun-host loads when none is named: the built effect.
std::string defaultPlugin();

// The built source, which pack draws with when none is named.
std::string defaultSource();

// The built mixer, which two inputs get when no library is named.
std::string defaultMixer();

// The options every command that runs a plug-in shares.
struct SetupOptions {
    std::string plugin = defaultPlugin();  // the library: the built effect (the built mixer for two
                                           // inputs) unless --plugin names one
    int width = 0, height = 0;             // 0: from the input, else the command's default
    std::string input;                     // a picture or a clip; empty: the test card
    std::string secondInput;               // a mixer's input 1 (the layer), the second --input
    std::vector<std::string> sets;         // --set, as typed
};

// An --input: the first is input 0, a second input 1 (a mixer's layer); a third is refused
// (host::Error).
void addInput(SetupOptions* o, const std::string& path);

// The library named by o.plugin (the built mixer when o names two inputs and the default library);
// throws host::Error when it does not load, or when o names inputs
// it does not take: any for a source, two for an effect, one for a mixer (which takes none, for
// its two test cards, or two).
std::unique_ptr<Plugin> loadPlugin(const SetupOptions& o);

// The --set values split at their "=": NAME and VALUE as typed, in command-line order.
std::vector<Setting> splitSettings(const SetupOptions& o);

// What the plug-in is given to process, and at what size.
struct HostInput {
    std::unique_ptr<Clip> clip;  // when the input is a clip
    Image picture;               // the clip's first frame, the still, the test card; empty for a source
    int width = 0, height = 0;
    // A mixer's input 1 (the layer), read as input 0 is, each at its own size; empty otherwise.
    std::unique_ptr<Clip> secondClip;
    Image secondPicture;
};

// Opens o.input for an effect (a clip when its name says so, looping as play shows it, at
// clipRate as Clip takes it; else a picture), or the test card of the frame's size when there is
// none; a source gets no input. A mixer gets o.secondInput as well, or with no input at all the
// test card below and the card in negative as the layer. Throws host::Error when an input cannot
// be read.
HostInput openInput(const PluginRecord& record, const SetupOptions& o, int defaultWidth, int defaultHeight,
                    bool loopingClip, double clipRate = 0);

}  // namespace host
