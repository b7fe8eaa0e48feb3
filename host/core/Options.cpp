/*
 * Matches a command's arguments against its option rows, and lays the same rows out as help.
 * Matching yields row positions and raw text; turning that text into sizes, numbers or NAME=VALUE
 * pairs is left to the parsers at the end. The functions keep no state between calls, and input
 * they refuse ends in an Error naming it.
 */
#include "host/core/Options.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <cmath>

namespace host {

namespace {

enum class Takes { Nothing, Value, MaybeValue };

// The form is read from the value's help text: "" is a flag, "[MONITOR]" may be left out, "WxH" is
// required. Rewording that text can therefore change parsing.
Takes takes(const OptionText& row)
{
    return !*row.value ? Takes::Nothing : row.value[0] == '[' ? Takes::MaybeValue : Takes::Value;
}

bool isOption(const std::string& arg) { return arg.compare(0, 2, "--") == 0; }

// Text wrapped to lines of at most width characters, each after indent spaces but the first.
std::string wrapped(const std::string& text, size_t indent, size_t width)
{
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // The indent counts on the first line too, since the caller has already printed up to that
        // column. A word longer than the width stays whole.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

constexpr size_t kHelpColumn = 26, kHelpWidth = 100;

}  // namespace

std::vector<std::pair<size_t, std::string>> matchOptions(const std::vector<std::string>& args,
                                                         const std::vector<OptionText>& rows)
{
    auto find = [&](const std::string& name) {
        for (size_t r = 0; r < rows.size(); ++r)
            if (name == rows[r].name)
                return r;
        return rows.size();
    };
    std::vector<std::pair<size_t, std::string>> matched;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        size_t row = find(name);
        const size_t equals = name.find('=');
        // The whole argument is tried as a name first, then cut at its first "=": --set=Speed=2
        // gives --set with the value "Speed=2".
        const bool inlineValue = row == rows.size() && isOption(name) && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            row = find(name);
        }
        // The size test comes first so that rows[row] is not read past the end. A flag written
        // with =VALUE also counts as unknown.
        if (row == rows.size() || (inlineValue && takes(rows[row]) == Takes::Nothing))
            throw Error("unknown option " + quote(args[i]) + " (veilrun-host --help)");
        const Takes form = takes(rows[row]);
        // A required value is the next argument even if it starts with "--"; an optional one is
        // not. Stepping i keeps the value from being matched as an option.
        if (!inlineValue && form == Takes::Value) {
            if (i + 1 >= args.size())
                throw Error(name + " needs a value (veilrun-host --help)");
            value = args[++i];
        } else if (!inlineValue && form == Takes::MaybeValue && i + 1 < args.size() && !isOption(args[i + 1])) {
            value = args[++i];
        }
        matched.emplace_back(row, value);
    }
    return matched;
}

std::string helpText(const CommandText& command, const std::vector<OptionText>& rows)
{
    std::string text = std::string("usage: ") + command.usage + "\n  " + wrapped(command.about, 2, kHelpWidth) + "\n";
    if (!rows.empty())
        text += "\noptions:\n";
    for (const OptionText& row : rows) {
        std::string label = std::string("  ") + row.name + (*row.value ? " " : "") + row.value;
        // A label of up to 24 characters is padded to column 26: "  --size WxH" has 12, so 14
        // spaces follow. A longer one gets two spaces and its help starts further right.
        label += label.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - label.size(), ' ') : "  ";
        text += label + wrapped(row.help, kHelpColumn, kHelpWidth) + "\n";
    }
    if (*command.notes)
        text += std::string("\n") + command.notes;
    return text;
}

bool asksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h")
            return true;
    return false;
}

void parseSize(const std::string& value, int* width, int* height)
{
    const size_t x = value.find_first_of("xX");
    double w = 0, h = 0;
    // Range and wholeness are checked on the doubles, so the casts below cannot overflow and 640.5
    // is refused. Neither output is written unless both sides pass.
    if (x == std::string::npos || !parseNumber(value.substr(0, x), &w) || !parseNumber(value.substr(x + 1), &h) ||
        w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || w != std::floor(w) || h != std::floor(h))
        throw Error("--size " + quote(value) + ": give WIDTHxHEIGHT in pixels, as in 640x360, each from 1 to " +
                    std::to_string(kMaxSide));
    *width = int(w);
    *height = int(h);
}

double positiveNumber(const std::string& option, const std::string& text, double max)
{
    double value = 0;
    if (!parseNumber(text, &value) || value <= 0 || value > max)
        throw Error(option + " " + quote(text) + ": give a number above 0 and at most " + std::to_string(int(max)));
    return value;
}

double numberIn(const std::string& option, const std::string& text, double min, double max, const std::string& what)
{
    double value = 0;
    if (!parseNumber(text, &value) || value < min || value > max)
        throw Error("bad " + option + " " + quote(text) + ": give " + what);
    return value;
}

Setting splitSetting(const std::string& text, const std::string& where)
{
    const size_t equals = text.find('=');
    // "Speed=" passes with an empty value; "=3" has no name and throws.
    if (equals == std::string::npos || equals == 0)
        throw Error(where + " " + quote(text) + ": give NAME=VALUE");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace host
