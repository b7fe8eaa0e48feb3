// Turns what the user types (--set NAME=VALUE, --press NAME@SECONDS) into the parameter values
// that the host sends, checked against the plug-in's own table.
#pragma once

#include "host/core/Plugin.h"
#include "host/core/Text.h"

#include <string>
#include <vector>

namespace host {

// One value for one parameter, as the set-parameter call carries it.
struct Assignment {
    uint32_t index = 0;
    bool isText = false;
    float value = 0;
    std::string text;
};

// The parameter with this host name (exact, else the one name that matches ignoring case);
// throws host::Error naming the close names when there is none.
const ParameterInfo& findParameter(const std::vector<ParameterInfo>& table, const std::string& name);

// The assignments that set the named parameter to the typed value: a number in range, an option
// by element name or index, a boolean as on/off, a colour as #rrggbb[aa] (its four parameters);
// throws host::Error saying what does not parse or fit.
std::vector<Assignment> parseSetting(const std::vector<ParameterInfo>& table, const std::string& name,
                                     const std::string& value);

// The assignments for one value of this parameter, as parseSetting reads it; the error says only
// what is wrong with the value.
std::vector<Assignment> parseValue(const std::vector<ParameterInfo>& table, const ParameterInfo& p,
                                   const std::string& value);

// Up to five parameters whose names are close to this one (a typing mistake away), closest first.
std::vector<const ParameterInfo*> closeParameters(const std::vector<ParameterInfo>& table, const std::string& name);

// The event parameter that a press names; throws host::Error when it is not a button.
const ParameterInfo& findButton(const std::vector<ParameterInfo>& table, const std::string& name);

// Hue, saturation and brightness of an RGB colour (each 0..1), as colour parameters hold it.
void rgbToHsv(float r, float g, float b, float* h, float* s, float* v);

}  // namespace host
