/*
 * Turns the text of --mix into timed parameter sets in three steps. The text is split and checked
 * key by key, the keys are placed in seconds on a curve, and the curve is sampled at each frame's
 * time. Keys on beats stay in beats until the curve is built, so reading the text needs no tempo.
 * Bad keys are refused in the first two steps, before a frame's event is made.
 */
#include "host/render/MixKeys.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

namespace host {
namespace {

const char* const kForm = "give VALUE@TIME keys, comma-separated: VALUE from 0 to 1, TIME in seconds, beat:N or bar:N";

MixKey parseKey(const std::string& key)
{
    const std::string what = "bad --mix key " + quote(key) + ": ";
    const size_t at = key.find('@');
    if (at == std::string::npos)
        throw Error(what + kForm);
    MixKey k;
    k.typed = key;
    if (!parseNumber(key.substr(0, at), &k.value) || k.value < 0 || k.value > 1)
        throw Error(what + "the value goes from 0 to 1");
    const std::string time = key.substr(at + 1);
    const bool onBar = time.rfind("bar:", 0) == 0, onBeat = time.rfind("beat:", 0) == 0;
    if (onBar || onBeat) {
        const std::string form = onBar ? "bar:N" : "beat:N";
        double n = 0;
        // Taking one off the form's length drops its N and leaves the length of the prefix:
        // "bar:N" is 5 long, so the number starts at 4.
        if (!parseNumber(time.substr(form.size() - 1), &n) || n < 1)
            throw Error(what + "give " + form + ", N from 1");
        k.onBeat = true;
        // Typed counts start at 1 and stored beats at 0, so bar:3 becomes (3 - 1) * 4 = beat 8 and
        // beat:3 becomes beat 2.
        k.when = (n - 1) * (onBar ? 4.0 : 1.0);
    } else if (!parseNumber(time, &k.when) || k.when < 0) {
        throw Error(what + "give the time in seconds from 0, beat:N or bar:N");
    }
    return k;
}

}  // namespace

std::vector<MixKey> parseMixKeys(const std::string& text)
{
    std::vector<MixKey> keys;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        const std::string key = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // This catches an empty text, doubled commas and a trailing comma, after which substr
        // starts at the text's end and gives "".
        if (key.empty())
            throw Error("bad --mix " + quote(text) + ": an empty key; " + kForm);
        keys.push_back(parseKey(key));
        if (comma == std::string::npos)
            return keys;
        from = comma + 1;
    }
}

MixCurve::MixCurve(const std::vector<MixKey>& keys, const std::function<double(double beat)>& timeOfBeat)
{
    for (const MixKey& k : keys) {
        if (k.onBeat && !timeOfBeat)
            throw Error("--mix key " + quote(k.typed) + " counts beats: give --bpm or --beats too");
        const double seconds = k.onBeat ? timeOfBeat(k.when) : k.when;
        // The order is checked once all times are in seconds, so beat and second keys can be
        // mixed. Equal times pass, as they make a cut; at() relies on times that never go back.
        if (!points_.empty() && seconds < points_.back().first)
            throw Error("--mix key " + quote(k.typed) + " (" + numberText(seconds) + " s) comes before the key ahead of "
                        "it (" + numberText(points_.back().first) + " s): give the keys in time order");
        points_.emplace_back(seconds, k.value);
    }
}

double MixCurve::at(double seconds) const
{
    if (points_.empty())
        return 0;
    if (seconds < points_.front().first)
        return points_.front().second;
    // The last key at or before this time, and the one after it.
    size_t i = 0;
    // With <=, the later of two keys at one time wins: 0@2,1@2 gives 1 at 2 s. It also leaves the
    // next key strictly later than this time, so the division below is never by zero.
    while (i + 1 < points_.size() && points_[i + 1].first <= seconds)
        ++i;
    if (i + 1 == points_.size())
        return points_.back().second;
    const auto [t0, v0] = points_[i];
    const auto [t1, v1] = points_[i + 1];
    // With keys 0@1 and 1@5, 2 s gives 0 + 1 * (2 - 1) / (5 - 1) = 0.25.
    return v0 + (v1 - v0) * (seconds - t0) / (t1 - t0);
}

std::vector<TimedEvent> mixEvents(const MixCurve& curve, const Timeline& timeline, uint32_t index)
{
    std::vector<TimedEvent> events;
    float last = -1;
    for (int frame = 0; frame < timeline.frames; ++frame) {
        // Values are compared as the floats that are sent, so a change too small for a float makes
        // no event.
        const auto value = float(curve.at(timeline.timeOf(frame)));
        if (frame > 0 && value == last)
            continue;
        last = value;
        TimedEvent event;
        event.frame = frame;
        event.sets.push_back({index, false, value, {}});
        // Events are added in rising frame order, which renderFrames needs, as it walks the list
        // once from the front.
        events.push_back(event);
    }
    return events;
}

}  // namespace host
