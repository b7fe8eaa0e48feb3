/*
 * Turns parameter values and control mappings into lines of text and back, and guards the files
 * that hold them. Reading goes in two steps: readPresetFile hands out text only once
 * notAPresetReason accepts it, then readPreset parses it line by line and collects errors instead
 * of stopping. Saving mirrors this: writePreset builds the text and writePresetFile puts it in
 * place through a temporary file. whyNotWrittenOver applies the same notAPresetReason test to a
 * file already there, but writePresetFile does not call it, so a caller has to ask first.
 */
#include "host/control/Preset.h"

#include "host/control/ControlMap.h"
#include "host/core/Error.h"
#include "host/core/Options.h"
#include "host/core/Sibling.h"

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
        // With the elements A, B, A, a value of 1 is written as B but 2 as the number 2, since the
        // name A would be ambiguous. A value that rounds to no element is written as a plain
        // number.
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

// Each line has its own try, so an error costs that line alone. Mapping lines are set aside
// unchecked, before the parameter lookup, which is for parameter names. problems must not be null.
PresetContents readPreset(const std::vector<ParameterInfo>& table, const std::string& text,
                          std::vector<std::string>* problems)
{
    PresetContents contents;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline leaves the carriage return of a CRLF file on the line, where it would become
        // part of the value.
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
            // parseValue finishes before the first push, so a value it throws on adds nothing to
            // sets.
            for (const Assignment& a : parseValue(table, p, read.value))
                contents.sets.push_back(a);
        } catch (const Error& e) {
            // The line number is put in front only when the message does not already begin with
            // it, as one from splitSetting may, having been given it.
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
    // This line serves twice: startsAsPreset recognises the file by it, and readPreset skips it as
    // a comment because of its #.
    std::string out = std::string(kPresetFirstLine) + " for " + pluginName + "\n";
    for (const ParameterInfo& p : table) {
        if (p.type == abi::Event)
            continue;
        if (p.isText()) {
            // A line break inside the value would end its line early, and readPreset would take
            // the remainder for a line of its own.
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

namespace {

// The offset of the first byte that is not text (a NUL, a control other than tab, CR and LF, or
// a byte that does not belong to well-formed UTF-8), or npos.
size_t firstNonText(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
                return i;
            ++i;
            continue;
        }
        // The lead byte gives the length: 0xc3 starts two bytes, 0xe2 three. Stray continuation
        // bytes, 0xc0, 0xc1 and anything above 0xf4 give 0 and are refused, as is a sequence cut
        // off by the end of the text.
        const size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return i;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return i;
        i += length;
    }
    return std::string::npos;
}

bool startsAsPreset(const std::string& text)
{
    const std::string bom = "\xef\xbb\xbf";
    // from never exceeds the text's length, which compare would throw on; a text too short for the
    // first line simply compares unequal.
    const size_t from = text.rfind(bom, 0) == 0 ? bom.size() : 0;
    return text.compare(from, std::strlen(kPresetFirstLine), kPresetFirstLine) == 0;
}

// No preset is this large: a file that is, is something else.
constexpr uintmax_t kLargestPreset = 4 << 20;

}  // namespace

// The first line settles it: with it, nothing after it is examined here. Without it the whole text
// has to pass, and an empty text does.
std::string notAPresetReason(const std::string& text)
{
    if (startsAsPreset(text))
        return "";
    const std::string noFirstLine = std::string("no \"") + kPresetFirstLine + "\" first line";
    const size_t bad = firstNonText(text);
    if (bad != std::string::npos)
        return "it is not text (byte " + std::to_string(bad) + ") and has " + noFirstLine;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const size_t equals = line.find('=');
        // The second test catches a missing name: in "  =5" the first character that is not blank
        // is the = itself.
        if (equals == std::string::npos || line.find_first_not_of(" \t", start) == equals)
            return "line " + std::to_string(number) + " is not NAME=VALUE and it has " + noFirstLine;
    }
    return "";
}

std::string whyNotWrittenOver(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return "";
    if (!std::filesystem::is_regular_file(status))
        return "it is not a file";
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // Tested before the file is opened, so a huge one is never loaded. The limit is 4 * 1048576 =
    // 4194304 bytes, and a file of exactly that size still goes on to be read.
    if (ec || size > kLargestPreset)
        return "it is not a preset (larger than any)";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string why = notAPresetReason(text.str());
    return why.empty() ? "" : "it is not a preset: " + why;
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
    // A failed open shows here as well. An empty file does not: copying nothing sets the fail bit
    // on text, not on in.
    if (!in || in.bad())
        throw Error("cannot read the preset " + quote(path));
    const std::string why = notAPresetReason(text.str());
    if (!why.empty())
        throw Error(quote(path) + " is not a preset: " + why);
    return text.str();
}

void writePresetFile(const std::string& path, const std::string& text)
{
    // A name of its own beside the preset, made new: never a file of the user's.
    const std::string temporary = uniqueSibling(path, "saving").string();
    {
        // The system's reason is told: a folder that is not there, no permission, a full disk.
        errno = 0;
        std::FILE* out = createNewFile(temporary);
        if (!out)
            throw Error("cannot write the preset " + quote(path) + ": " + std::strerror(errno));
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // Kept now because fclose may change errno.
        const int writeError = errno;
        // fwrite may only have filled the buffer, so a full disk can first show when fclose
        // flushes it. Both results have to be good before the rename.
        const bool closed = std::fclose(out) == 0;
        if (!written || !closed) {
            const int why = writeError ? writeError : errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw Error("cannot write the preset " + quote(path) + ": " + std::strerror(why ? why : EIO));
        }
    }
    std::error_code ec;
    // The old preset stays untouched until this step, which replaces it with the finished file;
    // every failure before it leaves the old one as it was.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The message is taken first because the remove below reuses ec and would overwrite the
        // reason.
        const std::string why = ec.message();
        std::filesystem::remove(temporary, ec);
        throw Error("cannot write the preset " + quote(path) + ": " + why);
    }
}

}  // namespace host
