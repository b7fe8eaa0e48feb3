// veilrun-host info: the plug-in record and the parameter table as a host shows them.
#include "host/core/Error.h"
#include "host/core/Plugin.h"
#include "host/core/Text.h"
#include "host/media/Setup.h"
#include "host/render/RenderCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace host {
namespace {

// #rrggbb (and aa when not opaque) of a colour held as hue, saturation, brightness and alpha.
std::string colourHex(float h, float s, float v, float a)
{
    // Dropping the whole turns wraps the hue, so 1 gives the same red as 0 and a negative hue
    // lands inside the circle. The % 6 below keeps the sector inside the table even if rounding
    // brings f up to 6.
    const float f = (h - std::floor(h)) * 6.0f;
    const int sector = int(f) % 6;
    const float frac = f - std::floor(f);
    // p is the lowest channel, q the one falling across the sector and t the one rising. Hue 0.25
    // at full saturation and brightness gives f = 1.5, sector 1 and frac 0.5, so {q, v, p} is
    // {0.5, 1, 0}, printed as #80ff00.
    const float p = v * (1 - s), q = v * (1 - s * frac), t = v * (1 - s * (1 - frac));
    const float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    auto byte = [](float x) { return int(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(rgb[sector][0]), byte(rgb[sector][1]),
                  byte(rgb[sector][2]));
    std::string text = buffer;
    // Opacity is judged on the rounded byte, so an alpha of 0.999 counts as opaque and adds no
    // digits.
    if (byte(a) != 255) {
        std::snprintf(buffer, sizeof buffer, "%02x", byte(a));
        text += buffer;
    }
    return text;
}

std::string defaultText(const std::vector<ParameterInfo>& table, const ParameterInfo& p)
{
    switch (p.type) {
    case abi::Event:
    case abi::Boolean:
        return p.defaultValue > 0.5f ? "on" : "off";
    case abi::Text:
    case abi::File:
        return quote(p.defaultText);
    case abi::Option: {
        // An option's default is held as a float and read as an index: rounded, with negatives
        // raised to 0. An index past the elements falls back to the bare number.
        const auto index = size_t(std::max(0L, std::lround(p.defaultValue)));
        return index < p.elements.size() ? std::to_string(index) + " " + p.elements[index] : numberText(p.defaultValue);
    }
    case abi::Hue:
        // A hue is shown as a colour only when the entry three places on is an alpha; the two
        // between are read as saturation and brightness. The size test comes first so that a hue
        // near the table's end reads nothing past it.
        if (p.index + 3 < table.size() && table[p.index + 3].type == abi::Alpha)
            return numberText(p.defaultValue) + " (" +
                   colourHex(p.defaultValue, table[p.index + 1].defaultValue, table[p.index + 2].defaultValue,
                             table[p.index + 3].defaultValue) +
                   ")";
        return numberText(p.defaultValue);
    default:
        return numberText(p.defaultValue);
    }
}

std::string elementsText(const ParameterInfo& p)
{
    std::string text;
    for (size_t i = 0; i < p.elements.size(); ++i)
        text += (i ? ", " : "") + std::to_string(i) + " " + p.elements[i];
    return text;
}

std::string padded(const std::string& text, size_t width)
{
    // The size test also guards the subtraction, which is unsigned and would wrap for a text
    // longer than width.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

const char* typeName(const PluginRecord& r)
{
    switch (r.type) {
    case abi::Effect: return "effect";
    case abi::Source: return "source";
    case abi::Mixer: return "mixer";
    default: return "unknown";
    }
}

}  // namespace

// Prints the record first, then the parameters as a table built in two passes: all cells are made
// and measured before a line is written, since a column's width depends on its longest cell.
int runInfo(const std::vector<std::string>& args)
{
    if (args.size() > 1)
        throw Error("info takes at most one library (veilrun-host --help)");
    const std::string path = args.empty() ? defaultPlugin() : args[0];
    const std::unique_ptr<Plugin> plugin = Plugin::load(path);
    const PluginRecord& r = plugin->record();

    std::ostream& out = std::cout;
    out << "library      " << r.path << "\n";
    out << "name         " << r.name << "\n";
    out << "ID           " << r.id << "\n";
    out << "type         " << typeName(r) << " (" << r.type << ")\n";
    out << "FFGL API     " << r.apiMajor << "." << r.apiMinor << "\n";
    if (r.hasExtendedInfo) {
        out << "version      " << r.versionMajor << "." << r.versionMinor << "\n";
        out << "description  " << r.description << "\n";
        out << "about        " << r.about << "\n";
    }
    out << "inputs       ";
    if (r.maxInputs == 0)
        out << "none\n";
    else if (r.isMixer() && r.minInputs == 2 && r.maxInputs == 2)
        out << "2: input 0 below (shown at its first parameter's 0), input 1 the layer (shown at 1)\n";
    else
        out << r.minInputs << " to " << r.maxInputs << "\n";

    const std::vector<ParameterInfo>& table = plugin->parameters();
    out << "\n" << table.size() << " parameters\n";
    struct Row {
        std::string cells[7];
    };
    std::vector<Row> rows;
    // The headings are a row like the others, so they count towards the widths.
    rows.push_back({{"index", "name", "kind", "default", "range", "group", "elements"}});
    for (const ParameterInfo& p : table) {
        // Options and texts have no numeric range to show, so they get a dash.
        const bool option = p.type == abi::Option;
        rows.push_back({{std::to_string(p.index), p.name, kindName(p.type), defaultText(table, p),
                         option || p.isText() ? "-" : numberText(p.min) + " to " + numberText(p.max), p.group.empty() ? "-" : p.group,
                         elementsText(p)}});
    }
    size_t widths[7] = {};
    for (const Row& row : rows)
        for (int c = 0; c < 7; ++c)
            widths[c] = std::max(widths[c], row.cells[c].size());
    for (const Row& row : rows) {
        // The index column is aligned right, the others left. The subtraction cannot go below
        // zero, because widths holds each column's maximum.
        std::string line = std::string(widths[0] - row.cells[0].size(), ' ') + row.cells[0];
        // The last column is left unpadded, as nothing follows it.
        for (int c = 1; c < 7; ++c)
            line += "  " + (c == 6 ? row.cells[c] : padded(row.cells[c], widths[c]));
        // A parameter without elements has an empty last cell, which would leave the separator and
        // the group's padding at the end of the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
    return 0;
}

}  // namespace host
