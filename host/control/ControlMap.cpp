/*
 * Turns MIDI and OSC messages into actions for the caller to carry out: values to set, a button to
 * press, a host action to run or a tempo command. A target is one number, either a parameter's
 * index or a host action's number from kFirstAction on, and the bindings map a control or an
 * address to it. After learn(), a suitable message binds its control to the waiting target instead
 * of acting. The sets of held controls make a bound button act once per press. mappingLines()
 * writes the bindings as text and addMapping() reads them back, so their formats must change
 * together.
 */
#include "host/control/ControlMap.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace host {
namespace {

constexpr const char* kPrefix = "/veilrun/";
// A preset's mapping to a host action: "midi note 1 40=host Tap".
constexpr const char* kActionPrefix = "host ";

std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

bool isNumeric(const ParameterInfo& p) { return p.type != abi::Event && !p.isText(); }

// "midi cc 1 7" -> the control; false when the name is no MIDI mapping.
bool parseMidiName(const std::string& name, MidiControl* control)
{
    std::istringstream in(lower(name));
    std::string midi, kind, rest;
    int channel = 0, number = -1;
    // A word left over after the number refuses the name, so "midi cc 1 7 x" and "midi cc 1 7x"
    // both fail; *control is written only once all checks have passed.
    if (!(in >> midi >> kind >> channel >> number) || (in >> rest) || midi != "midi" ||
        (kind != "cc" && kind != "note"))
        return false;
    if (channel < 1 || channel > 16 || number < 0 || number > 127)
        return false;
    control->kind = kind == "cc" ? MidiControl::ControlChange : MidiControl::Note;
    control->channel = channel;
    control->number = number;
    return true;
}

// "; close: /veilrun/UP_Speed" for a mistyped parameter address, else where the addresses are.
std::string closeAddresses(const std::vector<ParameterInfo>& table, const std::string& address)
{
    // Undoes oscAddress() roughly: "/veilrun/UP_Sped" is looked up as "UP Sped". An address
    // without the prefix leaves the name empty and gets the general hint.
    std::string name = address.rfind(kPrefix, 0) == 0 ? address.substr(std::string(kPrefix).size()) : "";
    std::replace(name.begin(), name.end(), '_', ' ');
    const std::vector<const ParameterInfo*> close = name.empty() ? std::vector<const ParameterInfo*>{}
                                                                 : closeParameters(table, name);
    if (close.empty())
        return std::string(" (each parameter is at ") + kPrefix + "<its name, spaces as _>)";
    std::string list;
    for (const ParameterInfo* p : close)
        list += (list.empty() ? "" : ", ") + oscAddress(*p);
    return "; close: " + list;
}

// Whether a surface's address can be bound and kept as a preset line: an OSC address ("/1/fader1"),
// without OSC's pattern characters, spaces, control characters or the '=' that ends a line's name.
bool isBindableAddress(const std::string& address)
{
    if (address.size() < 2 || address[0] != '/' || address.find_first_of(" #*,?[]{}=") != std::string::npos)
        return false;
    // Without the cast, bytes of UTF-8 text would be negative where char is signed and be refused
    // as control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

std::string describe(const MidiControl& control)
{
    return std::string(control.kind == MidiControl::Note ? "note " : "CC ") + std::to_string(control.number) +
           " on channel " + std::to_string(control.channel);
}

std::string shortName(const MidiControl& control)
{
    return std::string(control.kind == MidiControl::Note ? "note " : "CC ") + std::to_string(control.number) +
           " ch " + std::to_string(control.channel);
}

// "UP Speed" becomes "/veilrun/UP_Speed". A '/' in a name is replaced too, so that a name stays
// one part of the address.
std::string oscAddress(const ParameterInfo& p)
{
    std::string address = kPrefix;
    for (char c : p.name)
        address += std::string(" #*,/?[]{}").find(c) == std::string::npos ? c : '_';
    return address;
}

float spanned(const ParameterInfo& p, double unit)
{
    unit = std::clamp(unit, 0.0, 1.0);
    switch (p.type) {
    case abi::Boolean: return unit >= 0.5 ? 1.0f : 0.0f;
    case abi::Option: {
        // Equal shares of the travel: of 5 choices, 0.5 gives 2.5 cut to 2, and 1.0 would give 5,
        // so it is capped at the last, 4. No choices give 0.
        const size_t n = p.elements.size();
        return n ? float(std::min(n - 1, size_t(unit * double(n)))) : 0.0f;
    }
    case abi::Integer: return float(std::lround(p.min + unit * (p.max - p.min)));
    case abi::Hue:
    case abi::Saturation:
    case abi::Brightness:
    case abi::Alpha: return float(unit);
    default: {
        // A range that is empty or reversed counts as 0 to 1.
        const float lo = p.max > p.min ? p.min : 0.0f, hi = p.max > p.min ? p.max : 1.0f;
        return std::clamp(float(lo + unit * (hi - lo)), lo, hi);
    }
    }
}

ControlMap::ControlMap(const std::vector<ParameterInfo>& table, std::function<float(uint32_t)> current)
    : table_(table), current_(std::move(current))
{
    // The stored p.index is later used as a position in table_, so each parameter's index must
    // equal its place there. emplace keeps the first of two names that make the same address.
    for (const ParameterInfo& p : table_)
        addresses_.emplace(oscAddress(p), p.index);
}

ControlAction ControlMap::set(const ParameterInfo& p, float value) const
{
    ControlAction action;
    action.sets.push_back({p.index, false, value, {}});
    return action;
}

std::string ControlMap::learnedText(const std::string& what, uint32_t index) const
{
    return what + " -> " + nameOf(index);
}

// Numbers follow the order of adding, and bindings store them, so an action's place must not
// change afterwards. addMapping() finds actions by name, so add them before reading mappings.
uint32_t ControlMap::addAction(const std::string& name)
{
    actions_.push_back(name);
    return kFirstAction + uint32_t(actions_.size() - 1);
}

const std::string& ControlMap::nameOf(uint32_t target) const
{
    return isAction(target) ? actions_.at(target - kFirstAction) : table_.at(target).name;
}

// The action test comes first because an action's number is no position in table_.
bool ControlMap::isButton(uint32_t target) const { return isAction(target) || table_[target].type == abi::Event; }

ControlMap::Outcome ControlMap::midi(const std::vector<unsigned char>& message)
{
    if (message.size() < 3 || message[0] < 0x80)
        return {};
    const int kind = message[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90 && kind != 0xB0)
        return {};
    MidiControl control;
    // Note on and note off give the same control, so a release finds the press it ends in held_.
    control.kind = kind == 0xB0 ? MidiControl::ControlChange : MidiControl::Note;
    // The status byte's low half counts channels from 0, while MidiControl counts from 1: 0x91 is
    // a note on for channel 2.
    control.channel = (message[0] & 0x0F) + 1;
    control.number = message[1] & 0x7F;
    const int value = message[2] & 0x7F;
    // A note on with velocity 0 is a note off.
    const bool on = control.kind == MidiControl::ControlChange ? value >= 64 : kind == 0x90 && value > 0;

    // A note's release doesn't end learning, but a control change does at any value. Learning
    // comes before the lookup, so a control that is already bound moves to the new target.
    if (learning_ >= 0 && (control.kind == MidiControl::ControlChange || on)) {
        const uint32_t index = uint32_t(learning_);
        bind(control, index);
        learning_ = -1;
        if (on)
            held_.insert(control);  // the pad that was learned presses nothing until let go
        return {{}, learnedText(describe(control), index)};
    }
    const auto bound = midi_.find(control);
    // A release is still noted for an unbound control, in case its binding was forgotten while the
    // pad was down.
    if (bound == midi_.end()) {
        if (!on)
            held_.erase(control);
        return {};
    }
    return {fromMidi(bound->second, control, on, value), {}};
}

ControlAction ControlMap::fromMidi(uint32_t target, const MidiControl& control, bool on, int value)
{
    // A pad, or a control change bound to a button, acts when it goes down, once however long it
    // is held.
    const bool pad = control.kind == MidiControl::Note || isButton(target);
    if (pad) {
        if (!on) {
            held_.erase(control);
            return {};
        }
        // insert() fails when the control is already down: a control change sending 70, 90, 127
        // acts only on the 70, and again only after a value below 64.
        if (!held_.insert(control).second)
            return {};
    }
    if (isAction(target)) {
        ControlAction run;
        run.run = int(target - kFirstAction);
        return run;
    }
    const ParameterInfo& p = table_[target];
    if (control.kind == MidiControl::Note || p.type == abi::Event) {
        switch (p.type) {
        case abi::Event: {
            ControlAction press;
            press.press = int(p.index);
            return press;
        }
        // Toggles from the current value rather than a remembered one, so changes made elsewhere
        // are respected.
        case abi::Boolean: return set(p, current_(p.index) > 0.5f ? 0.0f : 1.0f);
        case abi::Option: {
            // Steps to the next choice and wraps: with 4 choices, 3 goes to 0. The least count of
            // 1 keeps the remainder defined when there are none.
            const size_t n = std::max<size_t>(p.elements.size(), 1);
            const long at = std::lround(current_(p.index));
            return set(p, float(size_t(std::max(0L, at) + 1) % n));
        }
        default: return set(p, spanned(p, value / 127.0));  // the velocity across the range
        }
    }
    // A fader's 0 to 127 covers the whole range; for an on/off parameter 63/127 is just under half
    // and gives off, 64/127 gives on.
    return set(p, spanned(p, value / 127.0));
}

const ParameterInfo* ControlMap::byAddress(const std::string& address) const
{
    const auto own = addresses_.find(address);
    if (own != addresses_.end())
        return &table_[own->second];
    const std::string wanted = lower(address);
    const ParameterInfo* match = nullptr;
    for (const auto& [name, index] : addresses_)
        if (lower(name) == wanted) {
            if (match)
                return nullptr;  // two names differ only in case: neither is meant
            match = &table_[index];
        }
    return match;
}

// The tempo's own addresses: a tempo takes one number of beats a minute; a tap and the downbeat
// happen on 1 (or nothing), as a button is pressed, and not on 0 (its release).
static ControlMap::Outcome tempoMessage(const std::string& address, const std::vector<OscArgument>& arguments)
{
    const std::string where = "OSC " + address + ": ";
    if (arguments.size() > 1)
        throw Error(where + "takes one value, not " + std::to_string(arguments.size()));
    ControlAction action;
    if (address == kOscTempoBpm) {
        // Written as a negated range test so that NaN, which fails each comparison, is refused
        // too.
        if (arguments.empty() || arguments[0].isText || !(arguments[0].number >= 20 && arguments[0].number <= 999))
            throw Error(where + "send a tempo from 20 to 999 beats a minute");
        action.tempo.kind = TempoCommand::Bpm;
        action.tempo.bpm = arguments[0].number;
        return {action, {}};
    }
    if (!arguments.empty() && arguments[0].isText)
        throw Error(where + "send 1 (or nothing)");
    if (arguments.empty() || arguments[0].number >= 0.5)
        action.tempo.kind = address == kOscTempoTap ? TempoCommand::Tap : TempoCommand::Downbeat;
    return {action, {}};
}

ControlMap::Outcome ControlMap::osc(const std::string& address, const std::vector<OscArgument>& arguments)
{
    if (address == kOscTempoBpm || address == kOscTempoTap || address == kOscTempoDownbeat)
        return tempoMessage(address, arguments);
    // A parameter's own address takes precedence over a binding of the same address.
    const ParameterInfo* p = byAddress(address);
    const auto bound = osc_.find(address);
    if (!p && bound == osc_.end()) {
        // Only an address that is neither a parameter's nor bound can be learned, so an already
        // bound one keeps acting while learning is on. The learning message itself sets nothing.
        if (learning_ >= 0 && arguments.size() == 1 && !arguments[0].isText && isBindableAddress(address)) {
            const uint32_t index = uint32_t(learning_);
            bindOsc(address, index);
            learning_ = -1;
            return {{}, learnedText(address, index)};
        }
        throw Error("OSC " + address + ": no such address" + closeAddresses(table_, address));
    }
    if (arguments.size() > 1)
        throw Error("OSC " + address + ": takes one value, not " + std::to_string(arguments.size()));

    // A surface's own address: a number is the control's travel 0..1 across the parameter.
    if (!p) {
        const uint32_t target = bound->second;
        if (arguments.empty() || arguments[0].isText)
            throw Error("OSC " + address + " (bound to " + quote(nameOf(target)) + "): send a number from 0 to 1");
        const double unit = arguments[0].number;
        if (!isButton(target))
            return {set(table_[target], spanned(table_[target], unit)), {}};
        // Only the rise to 0.5 or more presses: 0.2, 0.6, 0.9, 0.3 gives one press, at 0.6.
        const bool down = unit >= 0.5, wasDown = oscHeld_.count(address) > 0;
        if (down)
            oscHeld_.insert(address);
        else
            oscHeld_.erase(address);
        ControlAction press;
        if (down && !wasDown)
            (isAction(target) ? press.run : press.press) = int(isAction(target) ? target - kFirstAction : target);
        return {press, {}};
    }

    // A parameter's own address takes what --set takes; a button is pressed by 1 (or nothing).
    const std::string where = "OSC " + address + ": ";
    if (p->type == abi::Event) {
        if (!arguments.empty() && arguments[0].isText)
            throw Error(where + quote(p->name) + " is a button: send 1 to press it");
        ControlAction press;
        // Nothing is held here, unlike at a bound address: each message of 0.5 or more presses
        // again.
        if (arguments.empty() || arguments[0].number >= 0.5)
            press.press = int(p->index);
        return {press, {}};
    }
    if (arguments.empty())
        throw Error(where + "needs a value");
    const OscArgument& a = arguments[0];
    if (p->isText() && !a.isText)
        throw Error(where + quote(p->name) + " takes a string");
    std::string text = a.isText ? a.text : number(a.number);
    // Any number but 0 is on, so 0.2 means on here, while a bound address needs 0.5.
    if (p->type == abi::Boolean && !a.isText)
        text = a.number != 0 ? "on" : "off";
    try {
        ControlAction action;
        action.sets = parseValue(table_, *p, text);
        return {action, {}};
    } catch (const Error& e) {
        throw Error(where + e.what());
    }
}

// Checks the target now, because midi() and osc() bind it later without a check. A second call
// replaces the waiting target.
void ControlMap::learn(uint32_t index)
{
    if (isAction(index)) {
        if (index - kFirstAction >= actions_.size())
            throw Error("no host action " + std::to_string(index - kFirstAction) + " to learn");
        learning_ = long(index);
        return;
    }
    if (index >= table_.size())
        throw Error("no parameter " + std::to_string(index) + " to learn");
    if (!isNumeric(table_[index]) && table_[index].type != abi::Event)
        throw Error(quote(table_[index].name) + " takes text: no control can move it");
    learning_ = long(index);
}

// A control has one target, and a new binding replaces the old; a target may have several
// controls.
void ControlMap::bind(const MidiControl& control, uint32_t index) { midi_[control] = index; }

void ControlMap::bindOsc(const std::string& address, uint32_t index) { osc_[address] = index; }

void ControlMap::forget(uint32_t index)
{
    for (auto i = midi_.begin(); i != midi_.end();)
        i = i->second == index ? midi_.erase(i) : std::next(i);
    for (auto i = osc_.begin(); i != osc_.end();)
        i = i->second == index ? osc_.erase(i) : std::next(i);
}

std::string ControlMap::bindingsOf(uint32_t index) const
{
    std::string text;
    for (const auto& [control, bound] : midi_)
        if (bound == index)
            text += (text.empty() ? "" : ", ") + shortName(control);
    for (const auto& [address, bound] : osc_)
        if (bound == index)
            text += (text.empty() ? "" : ", ") + address;
    return text;
}

// Targets are written by name, not by index, so the lines still fit if the table's order changes.
std::vector<std::pair<std::string, std::string>> ControlMap::mappingLines() const
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [control, index] : midi_)
        lines.emplace_back(std::string("midi ") + (control.kind == MidiControl::Note ? "note " : "cc ") +
                               std::to_string(control.channel) + " " + std::to_string(control.number),
                           mappingValue(index));
    for (const auto& [address, index] : osc_)
        lines.emplace_back("osc " + address, mappingValue(index));
    return lines;
}

// Tests the beginning only: "midi xyz" passes here and is refused by addMapping().
bool ControlMap::isMappingName(const std::string& name)
{
    const std::string start = lower(name.substr(0, 5));
    return start == "midi " || start.substr(0, 4) == "osc ";
}

std::string ControlMap::mappingValue(uint32_t target) const
{
    return isAction(target) ? kActionPrefix + nameOf(target) : nameOf(target);
}

void ControlMap::addMapping(const std::string& name, const std::string& value)
{
    uint32_t target = 0;
    // A value such as "host Tap" means an action if one has that name, whatever the case; if none
    // does, the whole value is tried as a parameter's name.
    const auto action = lower(value).rfind(kActionPrefix, 0) == 0
                            ? std::find_if(actions_.begin(), actions_.end(),
                                           [&](const std::string& a) {
                                               return lower(a) == lower(value.substr(std::string(kActionPrefix).size()));
                                           })
                            : actions_.end();
    if (action != actions_.end()) {
        target = kFirstAction + uint32_t(action - actions_.begin());
    } else {
        const ParameterInfo& p = findParameter(table_, value);
        if (!isNumeric(p) && p.type != abi::Event)
            throw Error(quote(p.name) + " takes text: no control can move it");
        target = p.index;
    }
    MidiControl control;
    if (parseMidiName(name, &control)) {
        bind(control, target);
        return;
    }
    if (lower(name.substr(0, 4)) == "osc ") {
        // Taken from the name as given, not lowered, because osc() looks bindings up with exact
        // case.
        const std::string address = name.substr(4);
        if (!isBindableAddress(address))
            throw Error(quote(address) + " is not an OSC address: give one like /1/fader1");
        // osc() tries a parameter's own address first, so such a binding would have no effect.
        if (byAddress(address))
            throw Error(address + " is already the address of a parameter");
        bindOsc(address, target);
        return;
    }
    throw Error(quote(name) + " is not a mapping: give \"midi cc CHANNEL NUMBER\", \"midi note CHANNEL NUMBER\" "
                                "(channel 1 to 16, number 0 to 127) or \"osc ADDRESS\"");
}

}  // namespace host
