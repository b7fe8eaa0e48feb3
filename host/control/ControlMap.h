// What a control surface's messages do to the plug-in's parameters: MIDI notes and control
// changes bound to parameters, every parameter at its own OSC address, addresses of a surface's
// own bound to parameters, and MIDI learn. No transport, window or GL: messages come in as bytes
// and strings, and what they do goes out as values to set and buttons to press.
#pragma once

#include "host/core/Parameters.h"
#include "host/core/Plugin.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

// What a message does to the show's tempo: a tempo in beats a minute, a tap, the downbeat now.
struct TempoCommand {
    enum Kind { None, Bpm, Tap, Downbeat } kind = None;
    double bpm = 0;  // for Bpm: 20 to 999
};

// The OSC addresses of the tempo: /veilrun/tempo/bpm F, /veilrun/tempo/tap, /veilrun/tempo/downbeat.
constexpr const char* kOscTempoBpm = "/veilrun/tempo/bpm";
constexpr const char* kOscTempoTap = "/veilrun/tempo/tap";
constexpr const char* kOscTempoDownbeat = "/veilrun/tempo/downbeat";

// What a binding moves: a parameter, by its index, or one of the host's own actions (a tempo tap),
// numbered from kFirstAction in the order addAction made them.
constexpr uint32_t kFirstAction = 1u << 20;
inline bool isAction(uint32_t target) { return target >= kFirstAction; }

// What one message does: values to set, a button to press (1 now, 0 on the next frame), the tempo,
// or a host action to run once.
struct ControlAction {
    std::vector<Assignment> sets;
    int press = -1;
    TempoCommand tempo;
    int run = -1;  // the action's number from 0, in the order addAction made them

    bool empty() const { return sets.empty() && press < 0 && tempo.kind == TempoCommand::None && run < 0; }
};

// A note or a control change on a channel (1..16), the thing a pad or a fader sends.
struct MidiControl {
    enum Kind { Note, ControlChange } kind = Note;
    int channel = 1;
    int number = 0;  // 0..127

    bool operator<(const MidiControl& o) const
    {
        return kind != o.kind ? kind < o.kind : channel != o.channel ? channel < o.channel : number < o.number;
    }
    bool operator==(const MidiControl& o) const { return !(*this < o) && !(o < *this); }
};

// "CC 7 on channel 1", "note 36 on channel 10".
std::string describe(const MidiControl& control);
// "CC 7 ch 1", "note 36 ch 10": the same, short enough for a hint over a control.
std::string shortName(const MidiControl& control);

// One OSC argument: a number (int, float or double) or a string.
struct OscArgument {
    bool isText = false;
    double number = 0;
    std::string text;
};

// The OSC address of a parameter: /veilrun/ and its name, spaces (and the characters OSC gives a
// meaning to) as _.
std::string oscAddress(const ParameterInfo& p);

// The value a control at `unit` of its travel (0..1) gives a parameter: a number across its range
// (a whole number for an integer), an option's elements in equal steps, a toggle on from the middle.
float spanned(const ParameterInfo& p, double unit);

class ControlMap {
public:
    // current: the value a parameter has now, for a pad that toggles or steps through options.
    ControlMap(const std::vector<ParameterInfo>& table, std::function<float(uint32_t)> current);

    // What happened to one message.
    struct Outcome {
        ControlAction action;
        std::string learned;  // when it was bound by MIDI learn: "CC 7 on channel 1 -> UP Speed"
    };

    // A MIDI message, status byte first. Notes and control changes do what they are bound to;
    // while learning, the first one is bound instead. Everything else does nothing.
    Outcome midi(const std::vector<unsigned char>& message);

    // An OSC message. Throws host::Error for an address that names nothing and for arguments the
    // parameter (or the tempo) does not take. While learning, an unknown address with a number is bound instead,
    // when it is one a preset can keep ("/1/fader1": no spaces, pattern or control characters, no '=').
    Outcome osc(const std::string& address, const std::vector<OscArgument>& arguments);

    // A host action a control may be bound to, as a button is (a pad runs it once as it goes
    // down); answers its target for learn, bind, forget and bindingsOf. Actions are added before
    // a preset's mappings are read, which name them "host NAME".
    uint32_t addAction(const std::string& name);
    // A target's name: the parameter's, or the action's.
    const std::string& nameOf(uint32_t target) const;

    // MIDI learn: the next note, control change or unknown OSC address is bound to this target (a
    // parameter's index or an action). Throws host::Error for a text parameter, which no control
    // can move.
    void learn(uint32_t target);
    void cancelLearn() { learning_ = -1; }
    // The target being learned, -1 for none.
    long learning() const { return learning_; }

    void bind(const MidiControl& control, uint32_t target);
    void bindOsc(const std::string& address, uint32_t target);
    // Removes every binding to this target.
    void forget(uint32_t target);
    // "CC 7 ch 1, /1/fader1": what moves this target besides a parameter's own address.
    std::string bindingsOf(uint32_t target) const;

    // Bindings as preset lines: NAME is "midi cc CHANNEL NUMBER", "midi note CHANNEL NUMBER" or
    // "osc ADDRESS", VALUE the parameter's name or "host ACTION".
    std::vector<std::pair<std::string, std::string>> mappingLines() const;
    static bool isMappingName(const std::string& name);
    // Binds what a mapping line names; throws host::Error saying what does not parse.
    void addMapping(const std::string& name, const std::string& value);

private:
    ControlAction fromMidi(uint32_t target, const MidiControl& control, bool on, int value);
    // Whether a target acts as a button: pressed once as its control goes down.
    bool isButton(uint32_t target) const;
    ControlAction set(const ParameterInfo& p, float value) const;
    const ParameterInfo* byAddress(const std::string& address) const;
    std::string learnedText(const std::string& what, uint32_t index) const;
    std::string mappingValue(uint32_t target) const;

    const std::vector<ParameterInfo>& table_;
    std::function<float(uint32_t)> current_;
    std::map<MidiControl, uint32_t> midi_;
    std::map<std::string, uint32_t> osc_;  // a surface's own addresses
    std::set<MidiControl> held_;           // pads and button-bound controls that are down
    std::set<std::string> oscHeld_;
    std::map<std::string, uint32_t> addresses_;  // every parameter's own address
    std::vector<std::string> actions_;
    long learning_ = -1;
};

}  // namespace host
