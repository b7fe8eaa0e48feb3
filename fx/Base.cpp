/*
 * Gives effects one place to declare parameters and hold their live values. Each add function
 * appends a slot to the parallel vectors through append, then declares the record under the same
 * index, so a slot and its host index stay equal. The host's writes arrive in setFloatParameter
 * and setTextParameter, which check them against the declared type, and for numbers the range or
 * element list, before storing. Event presses are counted on the way in and collected with
 * takePresses.
 */
#include "fx/Base.h"

#include "ffgl/Clock.h"
#include "ffgl/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fx {

Hsv rgbToHsv(float r, float g, float b)
{
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    // Hue is a fraction of the full circle. Greys have no hue and keep 0, which also avoids
    // dividing by a zero difference.
    float h = 0.0f;
    if (d > 0.000001f) {
        // Adding 6 before fmod keeps the hue from going negative when blue exceeds green: (1, 0,
        // 0.5) gives -0.5 + 6 = 5.5, and 5.5 / 6 is about 0.917.
        if (mx == r)
            h = std::fmod((g - b) / d + 6.0f, 6.0f) / 6.0f;
        else if (mx == g)
            h = ((b - r) / d + 2.0f) / 6.0f;
        else
            h = ((r - g) / d + 4.0f) / 6.0f;
    }
    // Black has no saturation; the test avoids dividing by zero.
    const float s = mx > 0.000001f ? d / mx : 0.0f;
    return {h, s, mx};
}

Base::Base(uint32_t inputCount, const char* header, const char* logName)
    : CFFGLPlugin(false),
      shaderHeader(header),
      compileFailedLine(std::string(logName ? logName : "") + ": shader compile failed"),
      logPrefix(std::string(logName ? logName : "") + ": "),
      passClock(ffgl::monotonicNanoseconds())
{
    // Equal minimum and maximum make the input count exact.
    setMinInputs(inputCount);
    setMaxInputs(inputCount);
}

Base::~Base() = default;

int32_t Base::append(int32_t type, float value)
{
    // The size before the push is the new slot's index. All four vectors grow together, so one
    // bounds check against values covers the others.
    const int32_t index = int32_t(values.size());
    values.push_back(value);
    types.push_back(type);
    pressCounts.push_back(0);
    texts.emplace_back();
    return index;
}

void Base::applyGroup(int32_t index)
{
    // With no current group the record's own group text is left alone.
    if (!currentGroup.empty())
        setParamGroup(uint32_t(index), currentGroup.c_str());
}

int32_t Base::addEvent(const char* name)
{
    const int32_t index = append(ffparam::Event, 0.0f);
    setParamInfo(uint32_t(index), name, ffparam::Event, false);
    applyGroup(index);
    return index;
}

int32_t Base::addToggle(const char* name)
{
    const int32_t index = append(ffparam::Boolean, 0.0f);
    setParamInfo(uint32_t(index), name, ffparam::Boolean, false);
    applyGroup(index);
    return index;
}

int32_t Base::addInteger(const char* name, float defaultValue, float minimum, float maximum)
{
    const int32_t index = append(ffparam::Integer, defaultValue);
    setParamInfo(uint32_t(index), name, ffparam::Integer, defaultValue);
    setParamRange(uint32_t(index), minimum, maximum);
    applyGroup(index);
    return index;
}

int32_t Base::addFloat(const char* name, float defaultValue, float minimum, float maximum)
{
    const int32_t index = append(ffparam::Standard, defaultValue);
    setParamInfo(uint32_t(index), name, ffparam::Standard, defaultValue);
    // The record clamps a standard default into 0..1; a wider range keeps the real default.
    if (defaultValue < 0.0f || defaultValue > 1.0f)
        findParamInfo(uint32_t(index))->defaultValue = defaultValue;
    // Setting the range does not touch the default, so a default of 50 with the range 0..100
    // survives as 50.
    setParamRange(uint32_t(index), minimum, maximum);
    applyGroup(index);
    return index;
}

int32_t Base::addOption(const char* name, std::initializer_list<const char*> elements, int32_t defaultIndex)
{
    return addOption(name, elements.begin(), elements.size(), defaultIndex);
}

int32_t Base::addOption(const char* name, const char* const* elements, size_t count, int32_t defaultIndex)
{
    const int32_t index = append(ffparam::Option, float(defaultIndex));
    setOptionParamInfo(uint32_t(index), name, uint32_t(count), float(defaultIndex));
    for (uint32_t element = 0; element < count; ++element)
        setParamElementInfo(uint32_t(index), element, elements[element], float(element));
    applyGroup(index);
    return index;
}

// Declares four parameters in a row and returns the index of the hue. A colour named Tint at index
// 5 takes 5 to 8 as Tint, Tint Sat, Tint Bri and Tint Alpha, holding hue, saturation, brightness
// and alpha rather than red, green and blue.
int32_t Base::addColor(const char* name, float red, float green, float blue, float alpha)
{
    const Hsv hsv = rgbToHsv(red, green, blue);
    const std::string base(name);
    const struct {
        const char* suffix;
        int32_t type;
        float value;
    } parts[] = {
        {"", ffparam::Hue, hsv.h},
        {" Sat", ffparam::Saturation, hsv.s},
        {" Bri", ffparam::Brightness, hsv.v},
        {" Alpha", ffparam::Alpha, alpha},
    };
    int32_t first = -1;
    for (const auto& part : parts) {
        const int32_t index = append(part.type, part.value);
        setParamInfo(uint32_t(index), (base + part.suffix).c_str(), part.type, part.value);
        applyGroup(index);
        if (first < 0)
            first = index;
    }
    return first;
}

void Base::setBeatInfo(float bpm, float barPhase) { hostBeat.publish(bpm, barPhase); }

void Base::logLine(const char* text) const { ffgl::logToHost((logPrefix + text).c_str()); }

double Base::advancePassClock() { return passClock.frame(ffgl::monotonicNanoseconds(), hostTime()); }

void Base::setGroup(const char* name) { currentGroup = name ? name : ""; }

int32_t Base::takePresses(uint32_t index)
{
    if (index >= pressCounts.size())
        return 0;
    const int32_t presses = pressCounts[index];
    // Clearing on read hands each press out once; a second call without a new press gives 0.
    pressCounts[index] = 0;
    return presses;
}

FFResult Base::setFloatParameter(uint32_t index, float value)
{
    if (index >= values.size() || types[index] == ffparam::Text)
        return FF_FAIL;
    // Tested ahead of the limits below, because NaN compares false with everything and would not
    // be caught by them.
    if (!std::isfinite(value))
        return FF_SUCCESS;  // dropped: the parameter keeps its last value

    const ParamRecord* record = findParamInfo(index);
    switch (types[index]) {
    case ffparam::Option:
        if (record && !record->elements.empty()) {
            // With four elements, 9 becomes 3 and -2 becomes 0. A fraction inside the range, such
            // as 1.5, is stored unrounded.
            value = std::min(value, float(record->elements.size() - 1));
            if (!(value > 0.0f))
                value = 0.0f;
        }
        break;
    case ffparam::Standard:
    case ffparam::Integer:
        // An empty or reversed range means no limit; std::clamp also requires that the minimum
        // does not exceed the maximum.
        if (record && record->max > record->min)
            value = std::clamp(value, record->min, record->max);
        break;
    // The values 0, 1, 1, 0, 1 count as two presses, since a held 1 is no new edge.
    case ffparam::Event:
        // A press is a rising edge across 0.0001; the counter saturates rather than wrapping.
        if (value > 0.0001f && values[index] <= 0.0001f && pressCounts[index] < INT32_MAX)
            ++pressCounts[index];
        break;
    default:
        break;
    }
    // Stored last, because the event case compares the new value with the previous one.
    values[index] = value;
    return FF_SUCCESS;
}

FFResult Base::setTextParameter(uint32_t index, const char* text)
{
    if (index >= values.size() || types[index] != ffparam::Text)
        return FF_FAIL;
    // Read at most kMaxTextBytes of the host's text, whether or not it is terminated within them.
    size_t length = 0;
    while (text && length < kMaxTextBytes && text[length] != '\0')
        ++length;
    // The explicit length cuts a longer text at kMaxTextBytes bytes, which can fall inside a
    // multi-byte character. A null text stores an empty string.
    texts[index].assign(text ? text : "", length);
    return FF_SUCCESS;
}

float Base::getFloatParameter(uint32_t index) { return index < values.size() ? values[index] : 0.0f; }

const char* Base::getTextParameter(uint32_t index)
{
    if (index >= values.size() || types[index] != ffparam::Text)
        return "";
    // The pointer leads into the stored string, so it holds only until the next setTextParameter
    // on this index.
    return texts[index].c_str();
}

}  // namespace fx
