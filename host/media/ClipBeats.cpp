#include "host/media/ClipBeats.h"

#include "host/core/Error.h"
#include "host/core/LineFit.h"
#include "host/core/Text.h"
#include "host/media/Animation.h"
#include "platform/ProgramOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {

const BeatGrid::Stretch* BeatGrid::at(double t) const
{
    if (stretches.empty())
        return nullptr;
    auto after = std::upper_bound(stretches.begin(), stretches.end(), t,
                                  [](double time, const Stretch& s) { return time < s.from; });
    return after == stretches.begin() ? &stretches.front() : &*(after - 1);
}

double BeatGrid::beatAt(double t) const
{
    const Stretch* s = at(t);
    return s ? s->downbeatNumber + (t - s->downbeat) * s->bpm / 60.0 : 0;
}

double BeatGrid::timeOfBeat(double beat) const
{
    if (stretches.empty())
        return 0;
    // The last stretch whose first beat is at or before this one.
    const Stretch* found = &stretches.front();
    for (const Stretch& s : stretches)
        if (s.downbeatNumber + (s.from - s.downbeat) * s.bpm / 60.0 <= beat + 1e-9)
            found = &s;
    return found->downbeat + (beat - found->downbeatNumber) * 60.0 / found->bpm;
}

namespace {

constexpr double kShortestBeat = 60.0 / 300, kLongestBeat = 60.0 / 30;
constexpr size_t kLeastRun = 4;     // beats that make a stretch
constexpr size_t kPredictFrom = 16;  // the last beats of a run that predict its next

// A run of steady beats: each beat's time and its number on the run's line.
struct Run {
    std::vector<double> times, numbers;
    LineFit line;  // time = intercept + slope * number

    void fit(size_t last)
    {
        const size_t n = std::min(last, times.size()), from = times.size() - n;
        line = fitLine(numbers.data() + from, times.data() + from, n);
    }
    double period() const { return line.slope; }
    double timeOf(double number) const { return line.intercept + line.slope * number; }
    double numberAt(double t) const { return (t - line.intercept) / line.slope; }
};

// Whether these beats come at a steady pace: each gap within a tenth of their mean.
bool steady(const std::vector<double>& beats)
{
    if (beats.size() < 2)
        return false;
    const double mean = (beats.back() - beats.front()) / double(beats.size() - 1);
    if (mean < kShortestBeat || mean > kLongestBeat)
        return false;
    for (size_t i = 1; i < beats.size(); ++i)
        if (std::fabs(beats[i] - beats[i - 1] - mean) > 0.1 * mean)
            return false;
    return true;
}

Run runOf(const std::vector<double>& beats)
{
    Run run;
    for (size_t i = 0; i < beats.size(); ++i) {
        run.times.push_back(beats[i]);
        run.numbers.push_back(double(i));
    }
    run.fit(kPredictFrom);
    return run;
}

// The line through a whole run, beats far off it (a tracker's stray beat) left out.
void fitWhole(Run& run)
{
    run.fit(run.times.size());
    for (int pass = 0; pass < 2; ++pass) {
        Run kept;
        for (size_t i = 0; i < run.times.size(); ++i)
            if (std::fabs(run.times[i] - run.timeOf(run.numbers[i])) <= 0.035) {
                kept.times.push_back(run.times[i]);
                kept.numbers.push_back(run.numbers[i]);
            }
        if (kept.times.size() < kLeastRun)
            return;
        kept.fit(kept.times.size());
        run.line = kept.line;
    }
}

}  // namespace

BeatGrid fitBeatGrid(const std::vector<double>& beats, double downbeat)
{
    // Runs of beats the line through the run's last beats predicts within a tenth of a beat. When
    // the last four beats come steadily at another pace, or none of them is on the run's line (the
    // beat moved), they start a run of their own.
    std::vector<Run> runs;
    std::vector<double> recent;  // the last four beats
    size_t off = 0;              // beats in a row off the run's line
    Run current;
    // A run closes where the next begins: beats of its own after that are the new tempo's falling on
    // the old grid by chance (120 and 140 BPM meet every 3 s).
    auto close = [&](double next) {
        while (!current.times.empty() && current.times.back() >= next) {
            current.times.pop_back();
            current.numbers.pop_back();
        }
        if (current.times.size() >= kLeastRun) {
            fitWhole(current);
            runs.push_back(current);
        }
        current = Run();
    };
    for (double b : beats) {
        recent.push_back(b);
        if (recent.size() > kLeastRun)
            recent.erase(recent.begin());
        const bool running = current.times.size() >= kLeastRun;
        bool fits = false;
        if (running) {
            const double number = std::round(current.numberAt(b));
            fits = number > current.numbers.back() &&
                   std::fabs(b - current.timeOf(number)) <= 0.1 * current.period();
            off = fits ? 0 : off + 1;
            if (fits) {
                current.times.push_back(b);
                current.numbers.push_back(number);
                current.fit(kPredictFrom);
            }
        }
        if (recent.size() == kLeastRun && steady(recent)) {
            const double pace = (recent.back() - recent.front()) / double(kLeastRun - 1);
            if (!running || std::fabs(pace - current.period()) > 0.05 * current.period() || off >= kLeastRun) {
                close(recent.front());
                current = runOf(recent);
                off = 0;
            }
        }
    }
    close(HUGE_VAL);

    BeatGrid grid;
    if (runs.empty())
        return grid;
    // Each run's line from half a beat after the run before it ends, its beats numbered on from
    // that run's last: `base` is the number of the line's beat 0.
    std::vector<double> bases(runs.size());
    std::vector<double> froms(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (i == 0) {
            froms[i] = 0;
            bases[i] = -r.numbers.front();  // the first beat found is beat 0
            continue;
        }
        const Run& before = runs[i - 1];
        froms[i] = before.times.back() + before.period() / 2;
        const double lastBefore = bases[i - 1] + std::floor(before.numberAt(froms[i]));
        const double firstHere = std::ceil(r.numberAt(froms[i]) - 1e-9);
        bases[i] = lastBefore + 1 - firstHere;
    }
    // --downbeat: the beat nearest it is beat 0.
    double shift = 0;
    if (downbeat >= 0) {
        size_t i = 0;
        while (i + 1 < runs.size() && froms[i + 1] <= downbeat)
            ++i;
        shift = bases[i] + std::round(runs[i].numberAt(downbeat));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        BeatGrid::Stretch s;
        s.from = froms[i];
        s.bpm = 60.0 / r.period();
        // A bar's first beat on the line, near where the stretch starts.
        const double firstHere = bases[i] - shift + std::ceil(r.numberAt(s.from) - 1e-9);
        s.downbeatNumber = 4 * std::floor(firstHere / 4);
        s.downbeat = r.timeOf(s.downbeatNumber - (bases[i] - shift));
        grid.stretches.push_back(s);
    }
    return grid;
}

BeatGrid fitBeatGrid(const HeardBeats& heard, double downbeat)
{
    BeatGrid grid = fitBeatGrid(heard.beats, downbeat);
    if (grid.stretches.empty())
        throw Error("no steady beat heard in the sound of " + quote(heard.clip));
    if (downbeat >= 0)
        return grid;
    // Beat 0 on the first beat of the music: the grid's first beat at or after where the sound
    // starts (less a tenth of a beat: a kick's attack may come just before its beat).
    const double first = std::ceil(grid.beatAt(heard.soundStart) - 0.1);
    return first == 0 ? grid : fitBeatGrid(heard.beats, grid.timeOfBeat(first));
}

std::string describeBeatGrid(const BeatGrid& grid)
{
    if (grid.stretches.empty())
        return "no beat";
    char text[96];
    std::snprintf(text, sizeof text, "%.1f BPM, beat 1 at %.3f s", grid.stretches.front().bpm, grid.timeOfBeat(0));
    std::string out = text;
    if (grid.stretches.size() > 1)
        out += ", then " + std::to_string(grid.stretches.size() - 1) + " tempo change" +
               (grid.stretches.size() > 2 ? "s" : "");
    return out;
}

HeardBeats clipBeats(const std::string& path, const std::atomic<bool>* cancel)
{
    BeatTracker tracker;
    const std::vector<std::string> args = {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin", "-i",
                                           path, "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(kBeatSampleRate),
                                           "-f", "f32le", "-"};
    std::string reason;
    auto decoder = platform::ProgramOutput::start(args, &reason);
    if (!decoder)
        throw Error("cannot decode the sound of " + quote(path) + ": " + reason);
    std::vector<char> bytes(1 << 16);
    std::vector<float> samples;
    size_t held = 0;  // bytes of a sample cut off at the end of the last read
    size_t total = 0;
    while (!(cancel && cancel->load())) {
        const size_t got = decoder->readSome(bytes.data() + held, bytes.size() - held);
        if (got == 0)
            break;
        const size_t have = held + got, whole = have / sizeof(float);
        samples.resize(whole);
        std::memcpy(samples.data(), bytes.data(), whole * sizeof(float));
        tracker.feed(samples.data(), whole);
        total += whole;
        held = have - whole * sizeof(float);
        std::memmove(bytes.data(), bytes.data() + whole * sizeof(float), held);
    }
    const bool cancelled = cancel && cancel->load();
    const int status = decoder->finish();
    if (!cancelled && status != 0) {
        const std::string why = decoder->lastErrorLine();
        if (why.find("matches no streams") != std::string::npos || why.find("to the map") != std::string::npos)
            throw Error("clip " + quote(path) + " has no sound to find beats in");
        throw Error("cannot decode the sound of " + quote(path) + ": " + (why.empty() ? "ffmpeg failed" : why));
    }
    if (!cancelled && total == 0)
        throw Error("clip " + quote(path) + " has no sound to find beats in");
    if (!cancelled && tracker.soundStart() < 0)
        throw Error("no beats heard in the sound of " + quote(path) + ": it is silent");
    if (!cancelled && tracker.beats().empty())
        throw Error("no beats heard in the sound of " + quote(path));
    return {tracker.beats(), std::max(0.0, tracker.soundStart()), path};
}

}  // namespace host
