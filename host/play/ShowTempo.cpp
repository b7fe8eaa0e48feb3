#include "host/play/ShowTempo.h"

#include "host/media/ClipBeats.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace host {

ShowTempo::ShowTempo(const PlayOptions& o, double clipSeconds) : fixed_(o.bpm, 0.0)
{
    if (o.link) {
        link_ = std::make_unique<LinkSource>(o.bpm > 0 ? o.bpm : 120.0);
        std::printf("veilrun-host: joined Link: the session's tempo while peers are there\n");
        if (o.bpm > 0)
            std::printf("veilrun-host: --bpm %g is the tempo until Link peers are found; then the session's "
                        "tempo and beats are the show's (a tap proposes a tempo to it)\n", o.bpm);
        std::fflush(stdout);
    }
    // The clip's beats, found on their own thread while the show starts without them; the clip's
    // time is the show's from its start, run after run.
    if (o.beats) {
        const std::string path = o.setup.input;
        const double downbeat = o.downbeat;
        const std::shared_ptr<std::string> found = beatsFound_;
        clipBeats_ = std::make_unique<ClipTempoSource>(
            [path, downbeat, found](const std::atomic<bool>& cancel) {
                std::vector<TempoStretch> stretches;
                const BeatGrid grid = fitBeatGrid(clipBeats(path, &cancel), downbeat);
                *found = describeBeatGrid(grid);  // read once the analysis is taken
                for (const BeatGrid::Stretch& s : grid.stretches)
                    stretches.push_back({s.from, {s.bpm, s.downbeat}});
                return stretches;
            },
            clipSeconds);
    }
    clock_.addSource(&fixed_);
    if (clipBeats_)
        clock_.addSource(clipBeats_.get());
    if (link_)
        clock_.addSource(link_.get());
    clock_.addSource(&midiClock_);
    clock_.addSource(&oscTempo_);
    clock_.addSource(&taps_);
}

void ShowTempo::step(double t, const std::vector<TempoCommand>& commands, int taps, bool downbeat)
{
    for (const TempoCommand& command : commands) {
        if (command.kind == TempoCommand::Bpm)
            oscTempo_.set(clock_.withBpm(command.bpm, t));
        else if (command.kind == TempoCommand::Tap)
            ++taps;
        else if (command.kind == TempoCommand::Downbeat)
            downbeat = true;
    }
    for (int i = 0; i < taps; ++i)
        taps_.tap(t);
    clock_.poll(t);
    if (downbeat) {
        const std::string refused = clock_.markDownbeat(t);
        if (!refused.empty()) {
            std::printf("veilrun-host: %s\n", refused.c_str());
            std::fflush(stdout);
        }
    }
    tell();
    // A tempo of the show's own (tapped, set, a clock) is proposed to the Link session.
    if (link_ && clock_.hasTempo() && clock_.tempo().bpm != linkTold_) {
        linkTold_ = clock_.tempo().bpm;
        if (clock_.sourceName() != link_->name())
            link_->propose(linkTold_);
    }
}

void ShowTempo::tell()
{
    // Each tempo followed is told once: a new source, or the same one half a BPM away.
    if (clock_.hasTempo() && (clock_.sourceName() != toldSource_ || std::fabs(clock_.tempo().bpm - toldBpm_) >= 0.5)) {
        toldSource_ = clock_.sourceName();
        toldBpm_ = clock_.tempo().bpm;
        std::printf("veilrun-host: tempo %.1f BPM from %s\n", toldBpm_, toldSource_.c_str());
        std::fflush(stdout);
    }
    if (clock_.takeLostNews()) {
        std::printf("veilrun-host: %s is gone; the tempo goes on at %.1f BPM\n", clock_.sourceName().c_str(),
                    clock_.tempo().bpm);
        std::fflush(stdout);
    }
    if (clipBeats_ && !beatsTold_ && clipBeats_->ready()) {
        beatsTold_ = true;  // polled before, so its analysis is taken
        if (!clipBeats_->error().empty()) {
            std::fprintf(stderr, "veilrun-host: warning: --beats: %s; the show goes on without the clip's beats\n",
                         clipBeats_->error().c_str());
        } else {
            std::printf("veilrun-host: the clip's beats are found (%s): the show follows them\n",
                        beatsFound_->c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace host
