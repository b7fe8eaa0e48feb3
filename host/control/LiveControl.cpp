/*
 * Turns OSC and MIDI messages into changes on a control target, and keeps the parameter values and
 * mappings in a preset file. Each poll takes the waiting messages, lets map_ translate them into
 * actions and passes those to target_ through apply. Saving writes the live state as text, or puts
 * it in a fallback place when the preset cannot be written. begin records that text as the
 * baseline, and saveOnQuit saves only if the text has changed since.
 */
#include "host/control/LiveControl.h"

#include "host/control/MidiInput.h"
#include "host/control/OscServer.h"
#include "host/control/Preset.h"
#include "host/core/Error.h"
#include "host/core/Parameters.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace host {

int parseOscPort(const std::string& text)
{
    // The number is read as a double, so a fraction has to be refused by itself: 7000.5 differs
    // from its floor, 7000. The range is checked before the cast to int.
    double port = 0;
    if (!parseNumber(text, &port) || port < 1 || port > 65535 || port != std::floor(port))
        throw Error("--osc " + quote(text) + ": give a UDP port from 1 to 65535");
    return int(port);
}

// The map's callback holds the target by reference, so the target must outlive this object.
LiveControl::LiveControl(const Plugin& plugin, const LiveOptions& options, ControlTarget& target)
    : plugin_(plugin),
      target_(target),
      map_(plugin.parameters(), [&target](uint32_t index) { return target.current(index); }),
      presetPath_(options.preset.empty() ? kDefaultPresetFile : options.preset)
{
    // Port 0 means no OSC. A port that cannot be opened costs only a warning, and osc_ stays null.
    if (options.oscPort) {
        try {
            osc_ = std::make_unique<OscServer>(options.oscPort, options.oscAddress);
            std::printf("veilrun-host: OSC on UDP port %d at %s: /veilrun/<parameter, spaces as _>\n", options.oscPort,
                        osc_->where().c_str());
        } catch (const Error& e) {
            warn(std::string(e.what()) + "; playing without OSC");
        }
    }
    // Registered before loadPreset, which adds the preset's mappings to the same map.
    for (const std::string& name : target.actions())
        map_.addAction(name);
    for (const std::string& port : options.midiPorts)
        midi_.push_back(std::make_unique<MidiInput>(port, options.midiClock));
    tellMidiNews();  // what the inputs found at once
    // Only a preset that was asked for is read; the default file is merely where a save goes.
    if (!options.preset.empty())
        loadPreset();
    std::fflush(stdout);
}

LiveControl::~LiveControl() = default;

void LiveControl::warn(const std::string& message)
{
    // What was printed before comes out ahead of the warning when both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "veilrun-host: warning: %s\n", message.c_str());
}

void LiveControl::warnOnce(const std::string& key, const std::string& message)
{
    // A sender that makes up a new mistake with every message is heard out to a point: what it has
    // said is kept to say each once, and past that it is quiet.
    constexpr size_t kMostWarnings = 256;
    // The size is tested first, so the set stops growing at the limit; insert answers false for a
    // key already told.
    if (warned_.size() >= kMostWarnings || !warned_.insert(key).second)
        return;
    // What came in from outside is shown, never obeyed: the terminal's control characters as '?'.
    std::string shown = message;
    // Without the cast, bytes above 0x7F (as in UTF-8 text) would be negative where char is
    // signed, and would be replaced too.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    warn(shown);
    // Reached once: the next call finds the set full and returns at the top.
    if (warned_.size() == kMostWarnings)
        warn("that makes " + std::to_string(kMostWarnings) + " different warnings: more are not shown");
}

void LiveControl::loadPreset()
{
    std::error_code ec;
    if (!std::filesystem::exists(presetPath_, ec)) {
        std::printf("veilrun-host: preset %s is new: S or the panel's Save writes it\n", quote(presetPath_).c_str());
        return;
    }
    // A file that cannot be read, or is not a preset, is refused as render refuses it: play does
    // not start from something other than what was asked for.
    const std::string text = readPresetFile(presetPath_);
    std::vector<std::string> problems;
    const PresetContents contents = readPreset(plugin_.parameters(), text, &problems);
    for (const Assignment& a : contents.sets)
        target_.set(a);
    presetValues_ = contents.sets;
    for (const PresetLine& line : contents.mappings) {
        // A mapping that is refused becomes a problem with its line number, and the lines after it
        // are still added.
        try {
            map_.addMapping(line.name, line.value);
        } catch (const Error& e) {
            problems.push_back("line " + std::to_string(line.number) + ": " + e.what());
        }
    }
    for (const std::string& problem : problems)
        warn("preset " + quote(presetPath_) + " " + problem);
}

std::string LiveControl::presetText(std::vector<std::string>* skipped)
{
    // Built from the target's present values and the map's present mappings, not from the file
    // read at the start. Pass null for `skipped` when the names left out do not matter.
    return writePreset(
        plugin_.parameters(), plugin_.record().name, [this](uint32_t i) { return target_.current(i); },
        [this](uint32_t i) { return target_.currentText(i); }, map_.mappingLines(), skipped);
}

bool LiveControl::save()
{
    std::vector<std::string> skipped;
    const std::string text = presetText(&skipped);
    bool written = false;
    // An empty answer means the file may be written; otherwise it is the reason to leave it.
    const std::string leave = whyNotWrittenOver(presetPath_);
    if (leave.empty()) {
        try {
            writePresetFile(presetPath_, text);
            std::printf("veilrun-host: preset saved to %s\n", presetPath_.c_str());
            std::fflush(stdout);
            written = true;
        } catch (const Error& e) {
            warn(e.what());
        }
    } else {
        warn(quote(presetPath_) + " is left as it is: " + leave);
    }
    // Covers both a preset that must not be overwritten and a write that failed.
    if (!written)
        written = keepBeside(text);
    // A copy kept beside the preset counts as saved too, so quitting without a further change does
    // not write it again.
    if (written)
        saved_ = text;
    for (const std::string& name : skipped)
        warn("preset: " + quote(name) + " holds more than one line of text and is not saved");
    return written;
}

bool LiveControl::keepBeside(const std::string& text)
{
    // Beside the preset, else in the working or the temporary directory; never over a file that
    // is not a preset.
    const std::string name = std::filesystem::path(presetPath_).filename().string() + ".unsaved";
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    // For shows/a.txt the places are shows/a.txt.unsaved, then a.txt.unsaved in the working
    // directory, then the same name in the temporary one.
    std::vector<std::filesystem::path> places = {presetPath_ + ".unsaved", std::filesystem::current_path(ec) / name};
    // The path is empty when the system names no temporary directory; joined to the name, it would
    // only mean the working directory again.
    if (!temporary.empty())
        places.push_back(temporary / name);
    std::string reasons;
    for (const std::filesystem::path& place : places) {
        const std::string why = whyNotWrittenOver(place.string());
        if (!why.empty()) {
            // Gathered for the last warning, which is given only if every place fails.
            reasons += "; " + quote(place.string()) + " is there and " + why;
            continue;
        }
        try {
            writePresetFile(place.string(), text);
            warn("what changed since the last save is kept in " + place.string() + " (give it as --preset)");
            return true;
        } catch (const Error& e) {
            reasons += std::string("; ") + e.what();
        }
    }
    warn("what changed since the last save is lost: nowhere to write it" + reasons);
    return false;
}

void LiveControl::saveOnQuit()
{
    // Before begin there is no baseline to compare with, so a quit during setup writes nothing.
    if (began_ && presetText(nullptr) != saved_)
        save();
}

void LiveControl::apply(const ControlAction& action)
{
    // One action may carry several parts. Values are set first, so a press, a tempo command or a
    // run comes after them.
    for (const Assignment& a : action.sets)
        target_.set(a);
    // Negative means none, since 0 is a valid index; run below follows the same rule.
    if (action.press >= 0)
        target_.press(uint32_t(action.press));
    if (action.tempo.kind != TempoCommand::None)
        target_.tempo(action.tempo);
    if (action.run >= 0)
        target_.run(uint32_t(action.run));
}

void LiveControl::poll()
{
    auto learned = [](const std::string& what) {
        if (!what.empty()) {
            std::printf("veilrun-host: learned %s\n", what.c_str());
            std::fflush(stdout);
        }
    };
    if (osc_)
        for (const OscMessage& m : osc_->receive()) {
            try {
                // Thrown inside the try, so it is told once through the same handler as the map's
                // own refusals, and the remaining messages are still handled.
                if (!m.readable)
                    throw Error("OSC " + m.address + ": arguments of type " + quote(m.types) +
                                " set nothing (send a number or a string)");
                const ControlMap::Outcome outcome = map_.osc(m.address, m.arguments);
                learned(outcome.learned);
                apply(outcome.action);
            } catch (const Error& e) {
                // Once for each address and kind of argument: a surface repeats its mistakes.
                warnOnce(m.address + "\t" + m.types, e.what());
            }
        }
    tellMidiNews();
    for (const auto& input : midi_) {
        for (const MidiMessage& message : input->receive()) {
            const ControlMap::Outcome outcome = map_.midi(message.bytes);
            learned(outcome.learned);
            apply(outcome.action);
        }
    }
}

void LiveControl::tellMidiNews()
{
    for (const auto& input : midi_)
        for (const MidiNews& news : input->news())
            if (news.warning) {
                warn(news.text);
            } else {
                std::printf("veilrun-host: %s\n", news.text.c_str());
                std::fflush(stdout);
            }
}

void LiveControl::begin()
{
    // Taken from the live state rather than the file, so a preset that is merely laid out
    // differently does not count as changed. Call it once the starting values are in place:
    // whatever is set later counts as unsaved.
    saved_ = presetText(nullptr);
    began_ = true;
}

}  // namespace host
