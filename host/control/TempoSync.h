// "Tempo Sync", the plug-in's toggle that makes its passes follow the host's tempo. A show given a
// tempo (--bpm, --beats, Link, a MIDI clock, taps) turns it on unless the user set it (on the
// command line or in the preset), and says so: a tempo on the panel with passes that ignore it is
// a show that looks right and is not.
#pragma once

#include "host/core/Parameters.h"

#include <string>
#include <vector>

namespace host {

constexpr const char* kTempoSyncName = "Tempo Sync";

// The assignment that turns Tempo Sync on, when the plug-in has that toggle and none of userSets
// sets it; empty otherwise.
std::vector<Assignment> tempoSyncOn(const std::vector<ParameterInfo>& table, const std::vector<Assignment>& userSets);

// The line that says so, the tempo coming from `source` ("--bpm", "Link", ...).
std::string tempoSyncNote(const std::string& source);

}  // namespace host
