// Presets: a look saved as text, NAME=VALUE lines exactly as --set takes them, one a line, with the
// lines that bind MIDI controls and OSC addresses (see ControlMap::mappingLines). Blank lines and
// lines starting with # are skipped. A line that does not read is reported and the rest still is.
//
// The first line says what the file is: "# veilrun-host preset" (followed by " for PLUGIN"). A file
// without it is still read when it is NAME=VALUE text (a preset written by hand), and refused when
// it is not (a picture, anything binary, prose): one line says so, and nothing is set from it.
// Only a preset (or an empty or missing file) is ever written over.
#pragma once

#include "host/core/Parameters.h"
#include "host/core/Plugin.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct PresetLine {
    int number = 0;  // 1 for the first line of the text
    std::string name, value;
};

struct PresetContents {
    std::vector<Assignment> sets;        // the values, in the order of their lines
    std::vector<PresetLine> mappings;    // the lines that bind controls, for ControlMap::addMapping
};

// Reads a preset's text; each line that does not read adds "line N: what is wrong" to problems.
PresetContents readPreset(const std::vector<ParameterInfo>& table, const std::string& text,
                          std::vector<std::string>* problems);

// The text of a preset: a comment naming the plug-in, every parameter but the buttons in host
// order at its value (an option by its element's name, a toggle as on/off, numbers exact to the
// bit), then the mapping lines. A text value over more than one line cannot be a line: it is
// left out and named in skipped.
std::string writePreset(const std::vector<ParameterInfo>& table, const std::string& pluginName,
                        const std::function<float(uint32_t)>& value, const std::function<std::string(uint32_t)>& text,
                        const std::vector<std::pair<std::string, std::string>>& mappings,
                        std::vector<std::string>* skipped);

// What every preset this program writes starts with.
constexpr const char* kPresetFirstLine = "# veilrun-host preset";

// Why a text is not a preset, or "" when it is one: it starts with kPresetFirstLine, or it is text
// (no bytes that are not printable UTF-8, no NUL) whose lines are blank, comments or NAME=VALUE.
std::string notAPresetReason(const std::string& text);

// Why saving may not write over the file at path, or "" when it may: there is none, it is empty,
// or it reads as a preset (notAPresetReason). A picture, a folder or any other file is left as it is.
std::string whyNotWrittenOver(const std::string& path);

// The file's text; throws host::Error when it cannot be read or is not a preset (notAPresetReason).
std::string readPresetFile(const std::string& path);
// Writes the file whole or not at all (a new file renamed over the old); throws host::Error.
void writePresetFile(const std::string& path, const std::string& text);

}  // namespace host
