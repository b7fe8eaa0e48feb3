/*
 * A thread of its own drains the input every few milliseconds, feeds the blocks to the tempo
 * analysis and copies what was heard into heard_ under mutex_, where poll, present and meter read
 * it. Downbeats and taps go the other way: queued under the same mutex in steady-clock seconds,
 * they are applied by that thread after the blocks it has just fed. Both conversions use the clock
 * offset that poll stores, so poll has to run before a mark or a tap.
 */
#include "host/control/ListenSource.h"

#include "host/core/Error.h"

#include <chrono>
#include <cstdio>

namespace host {
namespace {

// How often the analysis thread takes what JACK has heard: a few periods' worth.
constexpr auto kReadEvery = std::chrono::milliseconds(5);

std::string bpmText(double bpm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f BPM", bpm);
    return text;
}

}  // namespace

double ListenSource::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ListenSource::ListenSource(const std::string& port, BeatFinderMaker finder, Now now, double checkSeconds)
    : input_(port, checkSeconds), finder_(std::move(finder)), now_(std::move(now))
{
    // Started in the body, when every member the thread uses is already built.
    thread_ = std::thread([this] { analyse(); });
}

ListenSource::~ListenSource()
{
    // Set before the join, or the loop would never end; the join then waits for the current round
    // at most.
    stopping_ = true;
    thread_.join();
}

void ListenSource::analyse()
{
    // Local to this thread, so feeding it needs no lock.
    std::unique_ptr<ListenAnalysis> analysis;
    std::string failed;
    while (!stopping_) {
        std::this_thread::sleep_for(kReadEvery);
        input_.read([&](const float* samples, size_t count, uint64_t frame, double seconds, int rate) {
            // After a failure the blocks are still taken from the input but dropped, and the error
            // is told once.
            if (!failed.empty())
                return;
            try {
                // A new sample rate starts the analysis afresh, and the tempo heard so far goes
                // with the old one.
                if (!analysis || analysis->rate() != rate)
                    analysis = std::make_unique<ListenAnalysis>(rate, finder_);
                analysis->feed(samples, count, frame, seconds);
            } catch (const Error& e) {
                failed = e.what();
                std::lock_guard<std::mutex> lock(mutex_);
                news_.push_back({true, "listen: cannot hear beats: " + failed});
            }
        });
        // Until a first block has made the analysis, requests stay queued.
        if (!analysis)
            continue;
        std::vector<double> downbeats, taps;
        {
            // Swapped out, so that the lock is not held while they are applied.
            std::lock_guard<std::mutex> lock(mutex_);
            downbeats.swap(downbeats_);
            taps.swap(taps_);
        }
        for (double t : downbeats)
            analysis->markDownbeat(t);
        for (double t : taps)
            analysis->tap(t);
        std::lock_guard<std::mutex> lock(mutex_);
        heard_ = analysis->heard();
        // Silence after a tempo was heard: said once, until the sound comes back.
        if (heard_.silent && heard_.locked && !toldSilence_) {
            news_.push_back({true, "listen: silence; holding " + bpmText(heard_.tempo.bpm)});
            toldSilence_ = true;
        }
        if (!heard_.silent)
            toldSilence_ = false;
    }
}

bool ListenSource::poll(double showSeconds, Tempo* tempo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With the show at 10 s and the steady clock at 250 s the offset is -240, and a downbeat heard
    // at 249.5 is told as 9.5.
    showOffset_ = showSeconds - now_();
    const bool spoke = heard_.changes != told_;
    // Counted as told even when nothing is returned below, so a change made during silence is not
    // reported later.
    told_ = heard_.changes;
    if (!spoke || !heard_.locked || !heard_.beating || heard_.silent)
        return false;
    *tempo = heard_.tempo;
    tempo->downbeat += showOffset_;
    return true;
}

bool ListenSource::present() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_.locked && heard_.beating && !heard_.silent;
}

void ListenSource::markDownbeat(double showSeconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downbeats_.push_back(showSeconds - showOffset_);
}

void ListenSource::tap(double showSeconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    taps_.push_back(showSeconds - showOffset_);
}

ListenMeter ListenSource::meter() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {heard_.levelDb, heard_.locked, heard_.tempo.bpm, heard_.spread, heard_.silent, heard_.beating};
}

std::vector<ListenNews> ListenSource::news()
{
    std::vector<ListenNews> all = input_.news();
    std::lock_guard<std::mutex> lock(mutex_);
    all.insert(all.end(), news_.begin(), news_.end());
    news_.clear();
    return all;
}

}  // namespace host
