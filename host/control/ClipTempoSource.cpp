/*
 * Runs a clip's tempo analysis on another thread and, once it has ended, answers the tempo of the
 * stretch the show's clock is in; poll() never waits for it, wait() does.
 */
#include "host/control/ClipTempoSource.h"

#include <chrono>
#include <cmath>
#include <exception>

namespace host {

ClipTempoSource::ClipTempoSource(Analysis analysis, double loopSeconds)
    : loop_(loopSeconds > 0 ? loopSeconds : 0)
{
    analysis_ = std::async(std::launch::async, [analysis = std::move(analysis), cancel = cancel_] { return analysis(*cancel); });
}

ClipTempoSource::~ClipTempoSource()
{
    cancel_->store(true);
    if (analysis_.valid())
        analysis_.wait();
}

bool ClipTempoSource::ready() const
{
    return taken_ || analysis_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ClipTempoSource::wait()
{
    take();
}

void ClipTempoSource::take()
{
    if (taken_)
        return;
    // Set before get(), which can throw and can be called only once.
    taken_ = true;
    try {
        stretches_ = analysis_.get();
        if (stretches_.empty())
            error_ = "no beat found";
    } catch (const std::exception& e) {
        error_ = e.what();
    }
}

bool ClipTempoSource::poll(double showSeconds, Tempo* tempo)
{
    if (!ready())
        return false;
    take();
    if (stretches_.empty())
        return false;
    // Which run of the clip the show is in, and the clip's time in it.
    const long run = loop_ > 0 ? long(std::floor(showSeconds / loop_)) : 0;
    // With a loop of 8 s, show time 19 is run 2, start 16, clip time 3; a downbeat at 0.5 is
    // answered as 16.5.
    const double start = double(run) * loop_, clip = showSeconds - start;
    size_t i = 0;
    while (i + 1 < stretches_.size() && stretches_[i + 1].from <= clip)
        ++i;
    if (run == spokenRun_ && i == spokenStretch_)
        return false;
    spokenRun_ = run;
    spokenStretch_ = i;
    Tempo t = stretches_[i].tempo;
    t.downbeat += start;
    *tempo = t;
    return true;
}

}  // namespace host
