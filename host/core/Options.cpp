#include "host/core/Options.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <cmath>

namespace host {

std::vector<Option> splitOptions(const std::vector<std::string>& args, const std::set<std::string>& withValue,
                                 const std::set<std::string>& flags)
{
    std::vector<Option> options;
    for (size_t i = 0; i < args.size(); ++i) {
        Option o{args[i], {}};
        if (flags.count(o.name)) {
            options.push_back(o);
            continue;
        }
        const size_t equals = o.name.find('=');
        const bool inlineValue = o.name.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            o.value = o.name.substr(equals + 1);
            o.name = o.name.substr(0, equals);
        }
        if (!withValue.count(o.name))
            throw Error("unknown option " + quote(args[i]) + " (veilrun-host --help)");
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw Error(o.name + " needs a value (veilrun-host --help)");
            o.value = args[++i];
        }
        options.push_back(o);
    }
    return options;
}

void parseSize(const std::string& value, int* width, int* height)
{
    const size_t x = value.find_first_of("xX");
    double w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(value.substr(0, x), &w) || !parseNumber(value.substr(x + 1), &h) ||
        w < 1 || h < 1 || w > 16384 || h > 16384 || w != std::floor(w) || h != std::floor(h))
        throw Error("--size " + quote(value) + ": give WIDTHxHEIGHT in pixels, as in 640x360");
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

Setting splitSetting(const std::string& text, const std::string& where)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw Error(where + " " + quote(text) + ": give NAME=VALUE");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace host
