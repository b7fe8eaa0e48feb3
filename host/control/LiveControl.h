// What play takes from outside its window: OSC messages, MIDI, and the preset it starts from and
// saves. Each frame, what arrived is applied through the show's controls, as if they had moved. A
// problem (a port in use, no MIDI system, a bad preset line, a message for no parameter) is one
// line on standard error, and play goes on. A preset that cannot be read, or is not a preset, is
// refused (host::Error), as render refuses it.
#pragma once

#include "host/control/ControlMap.h"
#include "host/control/ControlTarget.h"
#include "host/core/Plugin.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host {

class MidiInput;
class OscServer;

struct LiveOptions {
    int oscPort = 0;                     // 0: no OSC
    std::string oscAddress = "localhost";  // --osc-address: where OSC listens (OscServer's address)
    std::vector<std::string> midiPorts;  // --midi: a port each
    std::string preset;                  // loaded at the start (when it exists), saved to
    // Where the MIDI inputs' clock messages go (tick, Start, Stop, Continue, Song Position), on
    // MIDI's own thread as each arrives, with the steady clock's seconds then; none: dropped.
    std::function<void(const unsigned char* bytes, size_t size, double seconds)> midiClock;
};

// The file play saves to without --preset, in the working directory.
constexpr const char* kDefaultPresetFile = "veilrun.preset";

// --osc PORT: 1 to 65535; throws host::Error otherwise.
int parseOscPort(const std::string& text);

class LiveControl {
public:
    // Opens OSC and MIDI, then loads the preset's values and mappings through the controls.
    LiveControl(const Plugin& plugin, const LiveOptions& options, ControlTarget& target);
    ~LiveControl();

    // Applies the OSC and MIDI messages that arrived since the last call, and says what the MIDI
    // inputs found or lost.
    void poll();
    // The show's starting values are in (the preset's, --set's): what saveOnQuit compares with.
    void begin();
    // Writes every value and mapping to the preset file or, where it cannot be written or is a
    // file that is not a preset (a picture, notes), to a file beside it or
    // in the working or temporary directory, said in a line; false when nowhere took it (told).
    bool save();
    // At the end of the show: what changed since the last save (or since the show began) is saved
    // as save() does. Nothing changed: nothing is written.
    void saveOnQuit();

    ControlMap& map() { return map_; }
    // The values the preset set when the show began.
    const std::vector<Assignment>& presetValues() const { return presetValues_; }
    const std::string& presetPath() const { return presetPath_; }

private:
    void apply(const ControlAction& action);
    void warn(const std::string& message);
    void warnOnce(const std::string& key, const std::string& message);
    void loadPreset();
    // Says what the MIDI inputs found or lost since the last call, one line each.
    void tellMidiNews();
    std::string presetText(std::vector<std::string>* skipped);
    bool keepBeside(const std::string& text);

    const Plugin& plugin_;
    ControlTarget& target_;
    ControlMap map_;
    std::string presetPath_;
    std::unique_ptr<OscServer> osc_;
    std::vector<std::unique_ptr<MidiInput>> midi_;
    std::set<std::string> warned_;
    std::vector<Assignment> presetValues_;
    std::string saved_;  // the preset's text at the last save, or when the show began
    bool began_ = false;
};

}  // namespace host
