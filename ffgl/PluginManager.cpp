/*
 * Keeps the parameter records in a vector whose position is the host index. The setters go through
 * recordAt and so create the record they touch, while findParamInfo only looks and gives null past
 * the end. An option is declared first with setOptionParamInfo, which sizes the element list that
 * setParamElementInfo then fills.
 */
#include "ffgl/PluginManager.h"

#include <algorithm>

const ParamRecord* CFFGLPluginManager::findParamInfo(uint32_t index) const
{
    return index < params_.size() ? &params_[index] : nullptr;
}

ParamRecord* CFFGLPluginManager::findParamInfo(uint32_t index)
{
    return index < params_.size() ? &params_[index] : nullptr;
}

ParamRecord& CFFGLPluginManager::recordAt(uint32_t index)
{
    // Index 5 on an empty table makes six records, the first five with default contents. Growing
    // can move the records, which invalidates pointers and references obtained earlier.
    if (index >= params_.size())
        params_.resize(size_t(index) + 1);
    return params_[index];
}

void CFFGLPluginManager::setParamInfo(uint32_t index, const char* name, int32_t type, float defaultValue)
{
    ParamRecord& r = recordAt(index);
    r.name = name ? name : "";
    r.type = type;
    // A standard parameter's default is a normalised value, like the host's slider.
    r.defaultValue = type == ffparam::Standard ? std::clamp(defaultValue, 0.0f, 1.0f) : defaultValue;
}

void CFFGLPluginManager::setParamInfo(uint32_t index, const char* name, int32_t type, bool defaultValue)
{
    setParamInfo(index, name, type, defaultValue ? 1.0f : 0.0f);
}

void CFFGLPluginManager::setOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                                            float defaultValue)
{
    setParamInfo(index, name, ffparam::Option, defaultValue);
    ParamRecord& r = recordAt(index);
    // Elements of an earlier declaration are dropped. Until setParamElementInfo changes it,
    // element 2 is nameless with the value 2.0.
    r.elements.assign(elementCount, ParamElement{});
    for (uint32_t i = 0; i < elementCount; ++i)
        r.elements[i].value = float(i);
}

void CFFGLPluginManager::setParamElementInfo(uint32_t index, uint32_t element, const char* name, float value)
{
    ParamRecord& r = recordAt(index);
    if (element >= r.elements.size())
        return;
    r.elements[element].name = name ? name : "";
    r.elements[element].value = value;
}

void CFFGLPluginManager::setParamRange(uint32_t index, float min, float max)
{
    ParamRecord& r = recordAt(index);
    r.min = min;
    r.max = max;
}

void CFFGLPluginManager::setParamGroup(uint32_t index, const char* group)
{
    recordAt(index).group = group ? group : "";
}
