// What control from outside moves: the show's parameters, as the one who holds them (play's panel)
// sees them. OSC, MIDI and presets reach the plug-in only through this, exactly as a moved control
// or a pressed button would.
#pragma once

#include "host/control/ControlMap.h"
#include "host/core/Parameters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ControlTarget {
public:
    virtual ~ControlTarget() = default;
    // Sets a value as a moved control does; a value the plug-in refuses is a warning.
    virtual void set(const Assignment& a) = 0;
    // A button pressed: 1 now, 0 on the next frame, as a host presses.
    virtual void press(uint32_t index) = 0;
    // A parameter's value now: the plug-in's answer, else the last value sent; a text's text.
    virtual float current(uint32_t index) = 0;
    virtual std::string currentText(uint32_t index) = 0;
    // A tempo set, tapped or marked from outside (OSC); a show without a tempo ignores it.
    virtual void tempo(const TempoCommand&) {}

    // The host's own actions a control may be bound to besides the parameters (a tempo tap), by
    // name, and one of them run as its control goes down (numbered as listed).
    virtual std::vector<std::string> actions() const { return {}; }
    virtual void run(uint32_t action) { (void)action; }
};

}  // namespace host
