/*
 * Constructs the plug-in with the build's input count, then declares its parameters.
 */
#include "veilrun/Veilrun.h"

#include "plugin/Build.h"

Veilrun::Veilrun() : fx::Base(plugin::kInputCount)
{
    declareParameters();
}

Veilrun::~Veilrun() = default;
