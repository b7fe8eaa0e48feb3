/*
 * Builds the one assignment that switches the plug-in's tempo toggle on, and the text that reports
 * it.
 */
#include "host/control/TempoSync.h"

namespace host {

std::vector<Assignment> tempoSyncOn(const std::vector<ParameterInfo>& table, const std::vector<Assignment>& userSets)
{
    for (const ParameterInfo& p : table) {
        if (p.name != kTempoSyncName || p.type != abi::Boolean)
            continue;
        // Any assignment to this index counts, whatever its value, so an explicit off stays off.
        for (const Assignment& a : userSets)
            if (a.index == p.index)
                return {};
        Assignment on;
        on.index = p.index;
        on.value = 1.0f;
        return {on};
    }
    return {};
}

std::string tempoSyncNote(const std::string& source)
{
    return std::string(kTempoSyncName) + " on: passes follow the tempo from " + source + " (--set \"" +
           kTempoSyncName + "=off\" keeps them free)";
}

}  // namespace host
