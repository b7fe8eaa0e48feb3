#include "host/control/LinkSource.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>
#include <string>

namespace host {
namespace {

constexpr double kQuantum = 4;  // beats in a bar

// How far apart two lines' bar lines are at time t, in seconds (0 to half a bar).
double barOffset(const Tempo& a, const Tempo& b, double t)
{
    const double d = std::fabs(a.barPhaseAt(t) - b.barPhaseAt(t));
    return std::fmin(d, 1 - d) * kQuantum * 60.0 / a.bpm;
}

}  // namespace

LinkSource::LinkSource(double bpm) : link_(std::make_unique<ableton::Link>(bpm))
{
    link_->setTempoCallback([this](double) { tempoChanges_.fetch_add(1); });
    link_->enable(true);
}

LinkSource::~LinkSource()
{
    link_->enable(false);
    link_.reset();  // Link's threads end before what its callbacks touch
}

size_t LinkSource::peers() const
{
    return link_->numPeers();
}

bool LinkSource::poll(double showSeconds, Tempo* tempo)
{
    const size_t peers = link_->numPeers();
    const bool joined = peers > 0 && peersAtLastPoll_ == 0;
    peersAtLastPoll_ = peers;
    if (peers == 0)
        return false;
    const auto state = link_->captureAppSessionState();
    const std::chrono::microseconds now = link_->clock().micros();
    Tempo line;
    line.bpm = state.tempo();
    // The session's beat in its bar now, 0 to 4, set back onto the show's clock.
    const double beat = state.phaseAtTime(now, kQuantum);
    line.downbeat = showSeconds - beat * 60.0 / line.bpm;
    if (!line.valid())
        return false;
    // Link keeps a tempo as microseconds a beat: a thousandth of a beat a minute is no change.
    const bool moved = !spoken_ || std::fabs(line.bpm - told_.bpm) > 1e-3 || barOffset(line, told_, showSeconds) > 0.001;
    if (!moved && !joined)
        return false;
    told_ = line;
    spoken_ = true;
    *tempo = line;
    return true;
}

void LinkSource::propose(double bpm)
{
    if (!(std::isfinite(bpm) && bpm > 0))
        return;
    auto state = link_->captureAppSessionState();
    state.setTempo(bpm, link_->clock().micros());
    link_->commitAppSessionState(state);
}

std::string LinkSource::downbeatRefusal() const
{
    const size_t n = peers();
    return "downbeat not taken: the bars are the Link session's while " + std::to_string(n) +
           (n == 1 ? " peer is" : " peers are") + " there";
}

}  // namespace host
