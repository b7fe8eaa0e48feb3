/*
 * Finds a parameter by its typed name and turns typed text into the assignments to make. In
 * parseSetting, findParameter resolves the name, parseValue reads the value by the parameter's
 * type, and an error from the value gets the setting put in front. A name that is not found goes
 * to closeParameters for suggestions. Lookups return references or pointers into the caller's
 * table, which must outlive them.
 */
#include "host/core/Parameters.h"

#include "host/core/Error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

// Levenshtein distance in a single row: after pass i, row[j] is the number of edits between the
// first i characters of a and the first j of b. diagonal keeps the previous pass's row[j - 1],
// already overwritten by then. "sped" to "speed" is 1.
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string rangeText(const ParameterInfo& p) { return numberText(p.min) + " to " + numberText(p.max); }

std::string elementList(const ParameterInfo& p)
{
    std::string list;
    for (size_t i = 0; i < p.elements.size(); ++i)
        list += (i ? ", " : "") + p.elements[i];
    return list;
}

// Being noreturn, it can end a case of parseValue: Option has no return after it and would
// otherwise run on into Integer.
[[noreturn]] void badValue(const std::string& why) { throw Error(why); }

float numberIn(const ParameterInfo& p, const std::string& value, float min, float max)
{
    double x = 0;
    if (!parseNumber(value, &x))
        badValue(quote(value) + " is not a number");
    // The range is tested on the double, before narrowing: with max 1, 1.00000001 is refused
    // although as a float it would be 1.
    if (x < double(min) || x > double(max))
        badValue(value + " is outside the range of " + quote(p.name) + " (" + numberText(min) + " to " +
                                    numberText(max) + ")");
    return float(x);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

void rgbToHsv(float r, float g, float b, float* h, float* s, float* v)
{
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    float hue = 0;
    if (d > 0.000001f) {
        // Hue counts sixths of the circle: red at 0, green at 2, blue at 4. With red largest, g -
        // b can be negative, so 6 is added: (1, 0, 0.5) gives 5.5 / 6 = 0.917. Greys skip this and
        // keep hue 0.
        if (mx == r)
            hue = std::fmod((g - b) / d + 6.0f, 6.0f) / 6.0f;
        else if (mx == g)
            hue = ((b - r) / d + 2.0f) / 6.0f;
        else
            hue = ((r - g) / d + 4.0f) / 6.0f;
    }
    *h = hue;
    *s = mx > 0.000001f ? d / mx : 0.0f;
    *v = mx;
}

const ParameterInfo& findParameter(const std::vector<ParameterInfo>& table, const std::string& name)
{
    for (const ParameterInfo& p : table)
        if (p.name == name)
            return p;
    const std::string wanted = lower(name);
    const ParameterInfo* match = nullptr;
    int matches = 0;
    for (const ParameterInfo& p : table)
        if (lower(p.name) == wanted) {
            match = &p;
            ++matches;
        }
    // If several names differ only in case, none is picked: the search falls through to the error
    // and its suggestions.
    if (matches == 1)
        return *match;

    const std::vector<const ParameterInfo*> close = closeParameters(table, name);
    if (close.empty())
        throw Error("unknown parameter " + quote(name) + " (veilrun-host info lists them)");
    std::string list;
    for (size_t i = 0; i < close.size(); ++i)
        list += (i ? ", " : "") + quote(close[i]->name);
    throw Error("unknown parameter " + quote(name) + "; close names: " + list);
}

std::vector<const ParameterInfo*> closeParameters(const std::vector<ParameterInfo>& table, const std::string& name)
{
    // A few edits away, or containing what was typed (or contained in it).
    const std::string wanted = lower(name);
    std::vector<std::pair<size_t, const ParameterInfo*>> close;
    // Names of up to eight letters allow 2 edits, nine allow 3.
    const size_t allowed = std::max<size_t>(2, wanted.size() / 3);
    for (const ParameterInfo& p : table) {
        const std::string candidate = lower(p.name);
        const size_t distance = editDistance(wanted, candidate);
        const bool contains = wanted.size() >= 2 && (candidate.find(wanted) != std::string::npos ||
                                                     (candidate.size() >= 3 && wanted.find(candidate) != std::string::npos));
        // A containing name may be many edits away, so its rank is capped at allowed: "speed" is 9
        // edits from "Particle Speed" but ranks as 2. The stable sort below keeps table order
        // among equal ranks, which decides who makes the five.
        if (distance <= allowed || contains)
            close.emplace_back(contains ? std::min(distance, allowed) : distance, &p);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const ParameterInfo*> closest;
    for (size_t i = 0; i < close.size() && i < 5; ++i)
        closest.push_back(close[i].second);
    return closest;
}

const ParameterInfo& findButton(const std::vector<ParameterInfo>& table, const std::string& name)
{
    const ParameterInfo& p = findParameter(table, name);
    if (p.type != abi::Event)
        throw Error(quote(p.name) + " is not a button (it is " + kindName(p.type) + "): use --set " +
                    quote(p.name + "=VALUE"));
    return p;
}

std::vector<Assignment> parseSetting(const std::vector<ParameterInfo>& table, const std::string& name,
                                     const std::string& value)
{
    const ParameterInfo& p = findParameter(table, name);
    if (p.type == abi::Event)
        throw Error(quote(p.name) + " is a button: use --press " + quote(p.name + "@SECONDS"));
    // Just the value's errors get the --set prefix; those for an unknown name or a button are
    // thrown before this and stay as they are.
    try {
        return parseValue(table, p, value);
    } catch (const Error& e) {
        throw Error("--set " + quote(name + "=" + value) + ": " + e.what());
    }
}

// Gives one assignment, or four for a hex colour. p.index must be p's position in table, because
// the colour case checks its neighbours there.
std::vector<Assignment> parseValue(const std::vector<ParameterInfo>& table, const ParameterInfo& p,
                                   const std::string& value)
{
    Assignment a;
    a.index = p.index;
    switch (p.type) {
    case abi::Event:
        throw Error(quote(p.name) + " is a button: it is pressed, not set");
    case abi::Text:
    case abi::File:
        a.isText = true;
        a.text = value;
        return {a};
    case abi::Boolean: {
        const std::string v = lower(value);
        if (v == "on" || v == "1" || v == "true")
            a.value = 1;
        else if (v == "off" || v == "0" || v == "false")
            a.value = 0;
        else
            badValue(quote(p.name) + " is on or off, not " + quote(value));
        return {a};
    }
    // Exact names go before names in another case, and both before indexes, so an element called
    // "2" wins over the element at index 2. The value assigned is the position in elements.
    case abi::Option: {
        for (size_t i = 0; i < p.elements.size(); ++i)
            if (p.elements[i] == value) {
                a.value = float(i);
                return {a};
            }
        for (size_t i = 0; i < p.elements.size(); ++i)
            if (lower(p.elements[i]) == lower(value)) {
                a.value = float(i);
                return {a};
            }
        double index = 0;
        if (parseNumber(value, &index) && index == std::floor(index) && index >= 0 && index < double(p.elements.size())) {
            a.value = float(index);
            return {a};
        }
        badValue(quote(value) + " is not an element of " + quote(p.name) + " (" + elementList(p) +
                                    ", or an index from 0 to " + std::to_string(p.elements.size() - 1) + ")");
    }
    case abi::Integer: {
        a.value = numberIn(p, value, p.min, p.max);
        if (a.value != std::floor(a.value))
            badValue(quote(p.name) + " takes a whole number from " + rangeText(p));
        return {a};
    }
    case abi::Hue: {
        if (value.empty() || value[0] != '#') {
            a.value = numberIn(p, value, 0, 1);
            return {a};
        }
        const std::string hex = value.substr(1);
        // The length test must precede the loop: it keeps the digit pairs complete and channel
        // within its four entries. Six digits leave alpha at 1.
        bool ok = hex.size() == 6 || hex.size() == 8;
        float channel[4] = {1, 1, 1, 1};
        for (size_t i = 0; ok && i < hex.size(); i += 2) {
            const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
            ok = hi >= 0 && lo >= 0;
            channel[i / 2] = float(hi * 16 + lo) / 255.0f;
        }
        if (!ok)
            badValue(quote(value) + " is not a colour: use #rrggbb or #rrggbbaa");
        const uint32_t expected[3] = {abi::Saturation, abi::Brightness, abi::Alpha};
        for (uint32_t k = 0; k < 3; ++k)
            if (p.index + 1 + k >= table.size() || table[p.index + 1 + k].type != expected[k])
                badValue(quote(p.name) + " is a hue without its saturation, brightness and alpha");
        float h = 0, s = 0, v = 0;
        // #ff8000 has channels 1, 0.502 and 0, which become hue 0.084, saturation 1 and brightness
        // 1. They go to four consecutive indexes, hence the type check above.
        rgbToHsv(channel[0], channel[1], channel[2], &h, &s, &v);
        const float values[4] = {h, s, v, channel[3]};
        std::vector<Assignment> four;
        for (uint32_t k = 0; k < 4; ++k) {
            Assignment c;
            c.index = p.index + k;
            c.value = values[k];
            four.push_back(c);
        }
        return four;
    }
    // Set on their own, these use 0 to 1 whatever range the table declares.
    case abi::Saturation:
    case abi::Brightness:
    case abi::Alpha:
        a.value = numberIn(p, value, 0, 1);
        return {a};
    // When max is not above min there is no range to apply, so the bounds become ±3.4e38, just
    // inside what a float holds, and narrowing cannot overflow.
    default:
        // Standard and every other numeric kind: a number within the declared range.
        a.value = p.max > p.min ? numberIn(p, value, p.min, p.max)
                                : numberIn(p, value, -3.4e38f, 3.4e38f);
        return {a};
    }
}

}  // namespace host
