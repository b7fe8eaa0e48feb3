// The beats of a clip's sound as a show's tempo source. The analysis (which the command hands in:
// the control room decodes no sound) runs on the source's own thread, so that play starts at once
// and takes the tempo when it is ready; render waits for it. The grid is stretches of steady tempo
// on the clip's time, and the show's clock runs through the clip again and again when it loops.
#pragma once

#include "host/control/TempoSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <future>
#include <string>
#include <vector>

namespace host {

// A stretch of steady tempo from `from` seconds of the clip on (until the next one).
struct TempoStretch {
    double from = 0;
    Tempo tempo;  // on the clip's time
};

class ClipTempoSource : public TempoSource {
public:
    // Answers the clip's stretches; throws host::Error when the clip cannot be analysed. `cancel`
    // turns true when the show ends first: the analysis stops early, answering anything.
    using Analysis = std::function<std::vector<TempoStretch>(const std::atomic<bool>& cancel)>;

    // loopSeconds: the length of one run of a looping clip (0: the clip plays once); the clip's
    // time is the show's from its start.
    ClipTempoSource(Analysis analysis, double loopSeconds);
    ~ClipTempoSource() override;  // cancels the analysis and waits for it

    std::string name() const override { return "beats"; }
    // Speaks when the analysis is ready and whenever a new stretch (or run of the clip) begins.
    bool poll(double showSeconds, Tempo* tempo) override;
    bool present() const override { return ready() && error_.empty() && !stretches_.empty(); }

    // Whether the analysis has ended (with stretches or an error).
    bool ready() const;
    // Waits for the analysis to end.
    void wait();
    // Why the analysis failed, or "no beat found"; empty while it runs or when it found beats.
    const std::string& error() const { return error_; }

private:
    void take();

    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::future<std::vector<TempoStretch>> analysis_;
    bool taken_ = false;
    std::vector<TempoStretch> stretches_;
    std::string error_;
    double loop_;
    long spokenRun_ = -1;
    size_t spokenStretch_ = 0;
};

}  // namespace host
