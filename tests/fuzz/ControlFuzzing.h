// What the host's control fuzz targets share: a small parameter table with one parameter of each
// kind (the names a surface or a preset may reach), a show that holds their values and applies what
// a control does to them, and the checks every outcome must pass whatever came in: a value set is a
// value its parameter can hold, a press presses a button, a tempo is one the show takes. A check
// that fails ends the run (abort), with the input that caused it.
#pragma once

#include "host/control/ControlMap.h"
#include "host/core/Error.h"
#include "host/core/FfglAbi.h"
#include "host/core/Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

using namespace host;

inline ParameterInfo parameter(uint32_t index, const char* name, uint32_t type, float def, float min = 0, float max = 1,
                               std::vector<std::string> elements = {})
{
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = type;
    p.defaultValue = def;
    p.min = min;
    p.max = max;
    p.elements = std::move(elements);
    return p;
}

inline const std::vector<ParameterInfo>& table()
{
    static const std::vector<ParameterInfo> parameters = [] {
        ParameterInfo text = parameter(10, "Caption", abi::Text, 0);
        text.defaultText = "hello";
        return std::vector<ParameterInfo>{
            parameter(0, "UP", abi::Event, 0),
            parameter(1, "UP Speed", abi::Standard, 0.5f),
            parameter(2, "Shape Spin", abi::Standard, 0, -2, 2),
            parameter(3, "Ripple Echoes", abi::Integer, 0, 0, 8),
            parameter(4, "Spread Type", abi::Option, 0, 0, 3, {"Linear", "Noise", "Ripple", "Zigzag"}),
            parameter(5, "Dot Screen", abi::Boolean, 0),
            parameter(6, "Main Color", abi::Hue, 0),
            parameter(7, "Main Color Sat", abi::Saturation, 1),
            parameter(8, "Main Color Bri", abi::Brightness, 1),
            parameter(9, "Main Color Alpha", abi::Alpha, 1),
            text,
        };
    }();
    return parameters;
}

[[noreturn]] inline void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// Whether a parameter can hold this value as the host sends it.
inline bool holds(const ParameterInfo& p, const Assignment& a)
{
    if (p.isText())
        return a.isText;
    if (a.isText || !std::isfinite(a.value))
        return false;
    switch (p.type) {
    case abi::Boolean: return a.value == 0 || a.value == 1;
    case abi::Option: return a.value >= 0 && a.value < float(p.elements.size()) && a.value == std::floor(a.value);
    case abi::Integer: return a.value >= p.min && a.value <= p.max && a.value == std::floor(a.value);
    case abi::Event: return a.value == 0 || a.value == 1;
    default: return a.value >= std::min(p.min, 0.0f) && a.value <= std::max(p.max, 1.0f);
    }
}

inline void checkSets(const std::vector<Assignment>& sets)
{
    for (const Assignment& a : sets) {
        if (a.index >= table().size())
            fail("a value set for parameter " + std::to_string(a.index) + ", which is not in the table");
        if (!holds(table()[a.index], a))
            fail("a value " + std::to_string(a.value) + " set for " + table()[a.index].name + ", which cannot hold it");
    }
}

// The show the controls steer: every parameter's value, a host action to run, and the controls'
// bindings.
struct Show {
    std::map<uint32_t, float> values;
    ControlMap map{table(), [this](uint32_t i) { return values.count(i) ? values[i] : table()[i].defaultValue; }};
    uint32_t tap = map.addAction("Tap");

    void apply(const ControlAction& action)
    {
        checkSets(action.sets);
        for (const Assignment& a : action.sets)
            values[a.index] = a.value;
        if (action.press >= 0 && (size_t(action.press) >= table().size() || table()[size_t(action.press)].type != abi::Event))
            fail("a press of parameter " + std::to_string(action.press) + ", which is no button");
        if (action.run != -1 && action.run != int(tap - kFirstAction))
            fail("a host action " + std::to_string(action.run) + " run, which there is not");
        if (action.tempo.kind == TempoCommand::Bpm && !(action.tempo.bpm >= 20 && action.tempo.bpm <= 999))
            fail("a tempo of " + std::to_string(action.tempo.bpm) + " BPM");
    }

    // Every binding the controls hold reads back from its preset line as the same binding.
    void checkMappingsReadBack() const
    {
        const auto lines = map.mappingLines();
        ControlMap again(table(), [](uint32_t) { return 0.0f; });
        again.addAction("Tap");
        for (const auto& [name, value] : lines) {
            if (name.find_first_of("\n\r=") != std::string::npos)
                fail("a mapping line's name that is no line: " + name);
            try {
                again.addMapping(name, value);
            } catch (const Error& e) {
                fail("the mapping " + name + "=" + value + " does not read back: " + e.what());
            }
        }
        if (again.mappingLines() != lines)
            fail("the mappings read back differ");
    }
};

}  // namespace fuzzing
