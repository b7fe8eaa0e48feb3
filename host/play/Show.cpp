#include "host/play/Show.h"

#include "host/control/TempoSync.h"

#include "host/core/Error.h"
#include "host/media/Clip.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace host {

namespace {

constexpr int kDefaultWidth = 960, kDefaultHeight = 540;

void drainGlErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

void warnDuringShow(const std::string& what) { std::fprintf(stderr, "veilrun-host: warning: %s\n", what.c_str()); }

Show::Show(const PlayOptions& o) : options_(o), plugin_(loadPlugin(o.setup)), fit_(o.fill ? Fit::Fill : Fit::Bars)
{
    for (const Setting& set : splitSettings(o.setup))
        for (const Assignment& a : parseSetting(plugin_->parameters(), set.name, set.value))
            settings_.push_back(a);
    input_ = openInput(plugin_->record(), o.setup, kDefaultWidth, kDefaultHeight, true);
    if (o.beats && !input_.clip)
        throw Error("--beats finds the beats of a clip's sound: give --input CLIP");
    clipSeconds_ = input_.clip ? input_.clip->seconds() : 0;
}

Show::~Show() = default;

void Show::begin()
{
    try {
        beginParts();
    } catch (...) {
        // The window's context goes when the error leaves play: the instance ends while it is current.
        live_.reset();
        tempo_.reset();
        mixRun_.reset();
        panel_.reset();
        session_.reset();
        inputs_.reset();
        target_.reset();
        throw;
    }
}

void Show::beginParts()
{
    // The input is brought to the show's shape, never stretched.
    target_ = std::make_unique<RenderTarget>(width(), height());
    inputs_ = std::make_unique<ProcessInputs>(
        record(), fitPicture(input_.picture, width(), height(), fit_),
        record().isMixer() ? fitPicture(input_.secondPicture, width(), height(), fit_) : Image());
    drainGlErrors();
    target_->prepareFrame();
    session_ = std::make_unique<Session>(*plugin_, target_->framebuffer());
    session_->instantiate(width(), height());
    panel_ = std::make_unique<Panel>(*plugin_, *session_);
    Panel& panel = *panel_;
    // Tap and downbeat as host actions: MIDI and OSC bind to them as to a button ("host Tap").
    panel.setTempoActions(panel.addAction("Tap", [&panel] { panel.tempo({TempoCommand::Tap, 0}); }),
                          panel.addAction("Downbeat", [&panel] { panel.tempo({TempoCommand::Downbeat, 0}); }));
    // A mixer's Go, as G does: a host action too, drawn beside Mix.
    if (record().isMixer()) {
        mixRun_ = std::make_unique<MixRun>(options_.goBeats, options_.goSeconds);
        panel.setMixAction(panel.addAction("Go", [this] { goAsked_ = true; }));
    }
    tempo_ = std::make_unique<ShowTempo>(options_, clipSeconds_);
    // A MIDI clock on the --midi inputs, stamped on MIDI's thread as each message arrives.
    LiveOptions live = options_.live;
    MidiClockSource& midiClock = tempo_->midiClock();
    live.midiClock = [&midiClock](const unsigned char* bytes, size_t size, double seconds) {
        midiClock.receive(bytes, size, seconds);
    };
    live_ = std::make_unique<LiveControl>(*plugin_, live, panel);  // the preset's values first, --set over them
    panel.attachControls(&live_->map(), [this] { live_->save(); }, live_->presetPath());
    for (const Assignment& a : settings_) {
        session_->set(a);
        panel.assume(a);
    }
    live_->begin();  // what changes from here on is saved when the show ends
    keyed_ = keyedButtons(plugin_->parameters());
}

void Show::step(double t, const FrameRequests& asked, const std::function<void()>& performer)
{
    advanceClip(t);
    drainGlErrors();
    target_->prepareFrame();
    panel_->releaseHeld();
    live_->poll();
    if (asked.save)
        live_->save();
    for (int key : asked.buttonKeys)
        if (key >= 1 && size_t(key) <= keyed_.size())
            panel_->press(keyed_[size_t(key) - 1]);
    tempo_->step(t, panel_->takeTempoCommands(), asked.taps, asked.downbeat);
    syncToTheFirstTempo();
    panel_->showTempo(tempo_->clock(), t, tempo_->linkPeers());
    runMix(t, asked.go);
    panel_->showListening(tempo_->listening());
    if (performer)
        performer();
    process(t);
}

// The first tempo the show is given turns Tempo Sync on, unless --set or the preset set it.
void Show::syncToTheFirstTempo()
{
    if (syncChecked_ || !tempo_->clock().hasTempo())
        return;
    syncChecked_ = true;
    std::vector<Assignment> user = settings_;
    user.insert(user.end(), live_->presetValues().begin(), live_->presetValues().end());
    const std::vector<Assignment> on = tempoSyncOn(plugin_->parameters(), user);
    if (on.empty() || panel_->current(on[0].index) > 0.5f)
        return;
    panel_->set(on[0]);
    std::printf("veilrun-host: %s\n", tempoSyncNote(tempo_->clock().sourceName()).c_str());
    std::fflush(stdout);
}

// The clip at its own rate: the frame due at t, skipping what the display could not show; a clip
// far behind (a stall) goes on from where it is. A clip that breaks leaves its last frame showing.
// A mixer's two clips each so.
void Show::advanceClip(double t)
{
    auto advance = [&](std::unique_ptr<Clip>& clip, Image& picture, double& start, size_t input) {
        if (!clip)
            return;
        try {
            const long due = long((t - start) * clip->fps());
            bool moved = false;
            for (int skipped = 0; clip->taken() <= due && skipped < 8; ++skipped, moved = true)
                picture = clip->next();
            if (clip->taken() <= due)
                start = t - (clip->taken() - 1) / clip->fps();
            if (moved)
                inputs_->update(fitPicture(picture, width(), height(), fit_), input);
        } catch (const Error& e) {
            warnDuringShow(std::string(e.what()) + "; the show goes on with its last frame");
            clip.reset();
        }
    };
    advance(input_.clip, input_.picture, clipStart_, 0);
    advance(input_.secondClip, input_.secondPicture, secondClipStart_, 1);
}

// A mixer's Mix (its first parameter) on its way to the other end after a Go, set as the panel's
// slider sets it; a hand on the slider (or MIDI, OSC) ends the run.
void Show::runMix(double t, bool go)
{
    if (!mixRun_)
        return;
    const float mix = panel_->current(0);
    const bool asked = std::exchange(goAsked_, false);
    if (go || asked) {
        const TempoClock& clock = tempo_->clock();
        mixRun_->go(t, mix, clock.hasTempo() ? &clock.tempo() : nullptr);
    }
    if (const std::optional<float> value = mixRun_->at(t, mix))
        panel_->set({0, false, *value, {}});
}

// The plug-in's frame at t, after the tempo's beat info. Its process time is the call and the GL
// work it queued, finished: the GL is idle when the call starts, so nothing of the host's own
// drawing is counted; a software GL (llvmpipe) does its work at that finish, which a GL timer query
// would miss.
void Show::process(double t)
{
    using Clock = std::chrono::steady_clock;
    glFinish();
    const Clock::time_point start = Clock::now();
    const TempoClock& tempo = tempo_->clock();
    if (tempo.hasTempo()) {
        const BeatInfo beat = tempo.beatInfoAt(t);
        session_->beatInfo(beat.bpm, beat.barPhase);
    }
    session_->process(inputs_->record(target_->framebuffer()), t, frame_++);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    processMilliseconds_ = processMilliseconds_ > 0 ? processMilliseconds_ * 0.9 + ms * 0.1 : ms;
}

void Show::finish()
{
    glBindFramebuffer(GL_FRAMEBUFFER, target_->framebuffer());
    live_->saveOnQuit();
    session_->deinstantiate();
}

}  // namespace host
