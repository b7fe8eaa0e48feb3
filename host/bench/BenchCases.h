// What the bench runs on our plug-ins: the cases that take turns, the settings changed mid-pass and
// the first press of each kind. Any other library gets its default frame.
#pragma once

#include "host/bench/BenchInstance.h"

#include <string>
#include <vector>

namespace host {

bool has(const Plugin& plugin, const std::string& name);

// Our plug-ins' cases; any other library gets its default frame.
std::vector<CaseSetup> casesFor(const Plugin& plugin);

struct ChangeResult {
    std::string what;
    double ratio = 0;
};

// The frame of each change and the two after it against the median of three frames before and
// three frames after them: the worst of the three as a ratio to the slower median.
std::vector<ChangeResult> measureChanges(Instance& instance);

// The frames of the first press of each kind on fresh instances, printed as a table.
void printFirstPresses(const Plugin& plugin, const RenderTarget& target, abi::Process* process);

}  // namespace host
