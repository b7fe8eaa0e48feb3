#include "host/control/Preset.h"

#include "host/control/ControlMap.h"
#include "host/core/Error.h"
#include "host/core/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {
namespace {

std::string exact(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));  // reads back to the same float
    return buffer;
}

std::string valueText(const ParameterInfo& p, float value)
{
    switch (p.type) {
    case abi::Boolean: return value > 0.5f ? "on" : "off";
    case abi::Option: {
        const long at = std::lround(value);
        if (at >= 0 && size_t(at) < p.elements.size()) {
            // By name, unless an earlier element has the same name.
            const std::string& name = p.elements[size_t(at)];
            for (long i = 0; i < at; ++i)
                if (p.elements[size_t(i)] == name)
                    return std::to_string(at);
            return name;
        }
        return exact(value);
    }
    default: return exact(value);
    }
}

}  // namespace

PresetContents readPreset(const std::vector<ParameterInfo>& table, const std::string& text,
                          std::vector<std::string>* problems)
{
    PresetContents contents;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string where = "line " + std::to_string(number);
        try {
            const Setting setting = splitSetting(line, where);  // as --set splits
            const PresetLine read{number, setting.name, setting.value};
            if (ControlMap::isMappingName(read.name)) {
                contents.mappings.push_back(read);
                continue;
            }
            const ParameterInfo& p = findParameter(table, read.name);
            if (p.type == abi::Event)
                throw Error(quote(p.name) + " is a button: a preset holds values, not presses");
            for (const Assignment& a : parseValue(table, p, read.value))
                contents.sets.push_back(a);
        } catch (const Error& e) {
            const std::string what = e.what();
            problems->push_back(what.rfind(where, 0) == 0 ? what : where + ": " + what);
        }
    }
    return contents;
}

std::string writePreset(const std::vector<ParameterInfo>& table, const std::string& pluginName,
                        const std::function<float(uint32_t)>& value, const std::function<std::string(uint32_t)>& text,
                        const std::vector<std::pair<std::string, std::string>>& mappings,
                        std::vector<std::string>* skipped)
{
    std::string out = "# veilrun-host preset for " + pluginName + "\n";
    for (const ParameterInfo& p : table) {
        if (p.type == abi::Event)
            continue;
        if (p.isText()) {
            const std::string t = text(p.index);
            if (t.find_first_of("\r\n") != std::string::npos) {
                if (skipped)
                    skipped->push_back(p.name);
                continue;
            }
            out += p.name + "=" + t + "\n";
        } else {
            out += p.name + "=" + valueText(p, value(p.index)) + "\n";
        }
    }
    if (!mappings.empty())
        out += "# controls: MIDI notes and control changes, OSC addresses\n";
    for (const auto& [name, parameter] : mappings)
        out += name + "=" + parameter + "\n";
    return out;
}

std::string readPresetFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw Error("cannot read the preset " + quote(path) + ": no such file");
    if (!std::filesystem::is_regular_file(path, ec))
        throw Error("cannot read the preset " + quote(path) + ": not a file");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || in.bad())
        throw Error("cannot read the preset " + quote(path));
    return text.str();
}

void writePresetFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".saving";
    {
        // The system's reason is told: a folder that is not there, no permission, a full disk.
        errno = 0;
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        if (!out)
            throw Error("cannot write the preset " + quote(path) + ": " + std::strerror(errno));
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        const int writeError = errno;
        const bool closed = std::fclose(out) == 0;
        if (!written || !closed) {
            const int why = writeError ? writeError : errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw Error("cannot write the preset " + quote(path) + ": " + std::strerror(why ? why : EIO));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(temporary, ec);
        throw Error("cannot write the preset " + quote(path) + ": " + why);
    }
}

}  // namespace host
