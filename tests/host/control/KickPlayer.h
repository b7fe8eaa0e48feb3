// A kick track made with sox and a JACK client of the test's own that plays it out of its port
// "veilrun-listen-player:out", keeping each kick's moment on JACK's clock as it goes out: what the
// listening tests judge the grid heard by.
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kick_player {

constexpr int kRate = 48000;
constexpr const char* kPlayer = "veilrun-listen-player";

// A kick track from sox: `beats` kicks at `bpm`, each beat a whole number of samples long, as
// float samples; appended to `track` with each kick's first sample.
inline void appendKicks(const std::filesystem::path& dir, double bpm, int beats, std::vector<float>* track,
                        std::vector<size_t>* kicks)
{
    const long beat = std::lround(kRate * 60.0 / bpm);
    const std::string kick = (dir / "kick.wav").string(), one = (dir / "beat.wav").string(),
                      raw = (dir / "beats.f32").string();
    const std::string command = "sox -n -r 48000 -c 1 -b 16 " + kick +
                                " synth 0.1 sine 160-45 fade l 0 0.1 0.09 vol 0.9 && sox " + kick + " " + one +
                                " pad 0 " + std::to_string(beat - kRate / 10) + "s && sox " + one +
                                " -t f32 -r 48000 -c 1 " + raw + " repeat " + std::to_string(beats - 1);
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples(size_t(beat) * size_t(beats));
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    ASSERT_EQ(size_t(in.gcount()), samples.size() * sizeof(float));
    for (int k = 0; k < beats; ++k)
        kicks->push_back(track->size() + size_t(k) * size_t(beat));
    track->insert(track->end(), samples.begin(), samples.end());
}

// A JACK client playing the track out of its port "out" from `from`, then silence. Each kick's
// moment on JACK's clock is kept as it goes out.
class Player {
public:
    Player(const std::vector<float>& track, const std::vector<size_t>& kicks, size_t from)
        : track_(track), kicks_(kicks), position_(from), kickUsecs_(kicks.size())
    {
        client_ = jack_client_open(kPlayer, JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Player::process, this);
        ok_ = port_ && jack_activate(client_) == 0;
    }
    ~Player()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return ok_; }
    void play() { playing_ = true; }
    size_t position() const { return position_; }
    // Kick i's moment on JACK's clock, microseconds; 0 until it went out.
    uint64_t kickUsecs(size_t i) const { return kickUsecs_[i]; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<Player*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(me->port_, frames));
        if (!me->playing_) {
            std::fill(out, out + frames, 0.0f);
            return 0;
        }
        const size_t at = me->position_;
        const jack_nframes_t first = jack_last_frame_time(me->client_);
        for (jack_nframes_t i = 0; i < frames; ++i)
            out[i] = at + i < me->track_.size() ? me->track_[at + i] : 0.0f;
        for (size_t k = 0; k < me->kicks_.size(); ++k)
            if (me->kicks_[k] >= at && me->kicks_[k] < at + frames)
                me->kickUsecs_[k] = jack_frames_to_time(me->client_, first + jack_nframes_t(me->kicks_[k] - at));
        me->position_ = at + frames;
        return 0;
    }

    const std::vector<float>& track_;
    const std::vector<size_t>& kicks_;
    std::atomic<size_t> position_;
    std::vector<std::atomic<uint64_t>> kickUsecs_;
    std::atomic<bool> playing_{false};
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool ok_ = false;
};

}  // namespace kick_player
