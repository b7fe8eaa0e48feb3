#include "host/play/ShowTempo.h"

#include "host/media/ClipBeats.h"
#include "host/play/AubioBeatFinder.h"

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
    // The room's sound, heard on threads of its own from the start.
    if (o.listen)
        listen_ = std::make_unique<ListenSource>(o.listenPort, AubioBeatFinder::make);
    clock_.addSource(&fixed_);
    if (clipBeats_)
        clock_.addSource(clipBeats_.get());
    if (listen_)
        clock_.addSource(listen_.get());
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
    // While the room's beats are followed, a tap moves their phase and a downbeat their bars.
    const bool listening = listen_ && clock_.sourceName() == listen_->name() && listen_->present();
    for (int i = 0; i < taps; ++i)
        listening ? listen_->tap(t) : taps_.tap(t);
    if (downbeat && listen_)
        listen_->markDownbeat(t);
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
    if (listen_)
        for (const ListenNews& news : listen_->news()) {
            std::FILE* to = news.warning ? stderr : stdout;
            std::fprintf(to, "veilrun-host: %s%s\n", news.warning ? "warning: " : "", news.text.c_str());
            std::fflush(to);
        }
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
