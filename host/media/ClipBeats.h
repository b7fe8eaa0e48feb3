// The beats of a clip's sound, and the tempo grid through them. ffmpeg decodes the sound to float
// samples through a pipe, aubio's tempo tracker finds the beats, and a least-squares line through
// each run of steady beats gives its tempo and where its beats fall: the tracker's own tempo
// figure reads about 1 % high, and a line through many beats averages each one's error away.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Where the beats of a clip fall: stretches of steady tempo, each a line through its beats.
struct BeatGrid {
    struct Stretch {
        double from = 0;      // clip seconds where it takes over from the stretch before
        double bpm = 0;       // beats per minute
        double downbeat = 0;  // clip seconds of a bar's first beat on its line (bars of four)
        double downbeatNumber = 0;  // that beat's number, counted from beat 0 (a multiple of 4)
    };
    std::vector<Stretch> stretches;  // in time order, the first from 0; empty: no beat found

    // The stretch in force at clip time t (the first before it starts); null when there is none.
    const Stretch* at(double t) const;
    // The beat count at clip time t, beat 0 the downbeat (negative before it).
    double beatAt(double t) const;
    // The clip time of a beat count.
    double timeOfBeat(double beat) const;
};

// How many samples a second the sound is analysed at.
constexpr int kBeatSampleRate = 44100;

// aubio's tempo tracker (hop 256) on mono samples fed as they come.
class BeatTracker {
public:
    // Throws host::Error when this build has no tracker or aubio cannot start one.
    explicit BeatTracker(int rate = kBeatSampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    void feed(const float* samples, size_t count);
    // The beats found so far, seconds from the first sample. A beat is kept only where there is
    // sound to hear: the tracker goes on beating through silence, and those beats are no one's.
    const std::vector<double>& beats() const { return beats_; }
    // Seconds of the first sample louder than kHeard; negative while all has been quieter.
    double soundStart() const { return soundStart_; }

    // The quietest level heard as sound: -50 dB of full scale (dither and hum are quieter).
    static constexpr float kHeard = 0.00316f;

private:
    struct Aubio;
    std::unique_ptr<Aubio> aubio_;
    std::vector<float> hop_;  // samples waiting for a whole hop
    std::vector<double> beats_;
    double soundStart_ = -1;
    double fed_ = 0;           // samples fed so far
    double lastHeard_ = -1;    // seconds of the last hop louder than kHeard
    int rate_ = 0;
};

// The beats heard in a clip's sound, and where its sound starts.
struct HeardBeats {
    std::vector<double> beats;
    double soundStart = 0;  // seconds of the first sound louder than BeatTracker::kHeard
    std::string clip;       // the clip's path, for what is said about it
};

// The grid through beat times: runs of beats a line predicts within a tenth of a beat make a
// stretch, beats between runs (a tracker finding its feet after a tempo change) are left out, and
// a stretch reaches back to half a beat after the last one's final beat. Beats are counted on from
// one stretch to the next; beat 0 is the beat nearest `downbeat` seconds, or the first beat found
// when it is negative.
BeatGrid fitBeatGrid(const std::vector<double>& beats, double downbeat = -1);
// The grid through a clip's beats: beat 0 is the beat nearest `downbeat` seconds or, when it is
// negative, the first beat of the music: the grid's first beat at or after where the sound starts
// (a tracker finds its feet some beats in). Throws host::Error when no steady beat was heard.
BeatGrid fitBeatGrid(const HeardBeats& heard, double downbeat = -1);
// "128.0 BPM, beat 1 at 0.700 s" (and how many tempo changes follow): what a show says it uses.
std::string describeBeatGrid(const BeatGrid& grid);

// Decodes the clip's first sound track with ffmpeg and answers its beat times. Throws host::Error
// when the clip has no sound, its sound is silent or has no beat to hear, or it cannot be decoded;
// stops early (answering what it found) once *cancel turns true.
HeardBeats clipBeats(const std::string& path, const std::atomic<bool>* cancel = nullptr);

}  // namespace host
