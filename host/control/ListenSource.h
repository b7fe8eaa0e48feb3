// The room's sound as a show's tempo source ("listen"): play's JACK input (ListenInput) feeds the
// analysis (ListenAnalysis) on a thread of its own, which hands its findings over under a lock
// the frame only takes to copy them. Its tempo and grid are placed at the beats' times in the
// sound, moved onto the show's clock at each poll. Silence holds the last tempo (the source is
// then not present) and says so once.
#pragma once

#include "host/control/ListenAnalysis.h"
#include "host/control/ListenInput.h"
#include "host/control/TempoSource.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

// What the panel shows of listening.
struct ListenMeter {
    double levelDb = -120;  // the input's level, dB of full scale
    bool heard = false;     // a tempo was heard
    double bpm = 0;         // the tempo heard last
    double spread = 0;      // how far its beats lie from its line, RMS, seconds
    bool silent = false;    // the room is quiet: the last tempo holds
    bool beating = false;   // beats on the line are coming
};

class ListenSource : public TempoSource {
public:
    // The steady clock's seconds (the clock ListenInput stamps its blocks with).
    using Now = std::function<double()>;
    static double steadySeconds();

    // port, checkSeconds: as ListenInput takes them; finder: makes the beat finder for the input's
    // rate.
    ListenSource(const std::string& port, BeatFinderMaker finder, Now now = steadySeconds, double checkSeconds = 1.0);
    ~ListenSource() override;

    std::string name() const override { return "listen"; }
    // Speaks when the line changed since the last poll (a beat, a downbeat, a tap) while beats
    // are coming.
    bool poll(double showSeconds, Tempo* tempo) override;
    // A tempo heard, beats still coming, and the room not silent.
    bool present() const override;

    // The Downbeat action and a tap, at show time t (polled at least once before).
    void markDownbeat(double showSeconds);
    void tap(double showSeconds);

    ListenMeter meter() const;
    // What the input and the analysis have to say since the last call, oldest first.
    std::vector<ListenNews> news();

private:
    void analyse();

    ListenInput input_;
    BeatFinderMaker finder_;
    Now now_;

    mutable std::mutex mutex_;  // what the analysis hands over, and the requests for it
    Heard heard_;
    uint64_t told_ = 0;
    double showOffset_ = 0;  // show seconds less steady seconds at the last poll
    std::vector<double> downbeats_, taps_;  // on the steady clock, for the analysis thread
    std::vector<ListenNews> news_;
    bool toldSilence_ = false;

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace host
