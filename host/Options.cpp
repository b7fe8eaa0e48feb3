/*
 * Walks the arguments once, left to right, and matches each against the caller's two name sets.
 */
#include "host/Options.h"

#include "host/Error.h"

namespace host {

std::vector<Option> splitOptions(const std::vector<std::string>& args, const std::set<std::string>& withValue,
                                 const std::set<std::string>& flags)
{
    std::vector<Option> options;
    for (size_t i = 0; i < args.size(); ++i) {
        Option o{args[i], {}};
        // A flag must match the whole argument, so --print-panel=1 is not taken here.
        if (flags.count(o.name)) {
            options.push_back(o);
            continue;
        }
        const size_t equals = o.name.find('=');
        // Splits at the first '=': --set=A=1 gives --set and A=1.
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
            // Takes the next argument even if it starts with --, and steps i past it.
            o.value = args[++i];
        }
        options.push_back(o);
    }
    return options;
}

}  // namespace host
