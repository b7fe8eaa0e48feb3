#include "host/control/MidiInput.h"

#include "host/control/JackPorts.h"
#include "host/control/MidiClock.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <RtMidi.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host {

using Clock = std::chrono::steady_clock;

// One MIDI system as the watcher uses it: an input port of play's own, the sources there are, and
// a connection from one of them. Only receive() is called from the display frame's thread.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual const char* system() const = 0;
    // False once the system went away under it (the JACK server stopped).
    virtual bool alive() const = 0;
    // The output ports there are, by name, play's own left out.
    virtual std::vector<std::string> sources() = 0;
    // Connects a source to play's port; answers why not, empty when it is connected.
    virtual std::string connect(const std::string& source) = 0;
    // Play's own port, for whoever connects to it by hand: "veilrun-host:in".
    virtual std::string portName() const = 0;
    // Appends what arrived since the last call.
    virtual void receive(std::vector<MidiMessage>* into) = 0;
};

namespace {

constexpr size_t kLongest = 256;         // longer messages (system exclusive) are left out
constexpr size_t kRingBytes = 1 << 16;   // what JACK keeps between two frames
constexpr unsigned kQueue = 4096;        // what RtMidi keeps between two frames (ALSA)
constexpr size_t kMostPerFrame = 4096;

// Play's JACK client with one MIDI input port, its messages copied on JACK's process thread into a
// lock-free ring with their time.
class JackBackend final : public MidiBackend {
public:
    // Null when no JACK server answers; no server is started.
    static std::unique_ptr<JackBackend> open(const MidiInput::ClockSink& clock)
    {
        jack_client_t* client = openJackClient();
        if (!client)
            return nullptr;
        std::unique_ptr<JackBackend> made(new JackBackend(client, clock));
        made->port_ = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        made->ring_ = jack_ringbuffer_create(kRingBytes);
        if (!made->port_ || !made->ring_)
            return nullptr;
        jack_set_process_callback(client, &JackBackend::process, made.get());
        jack_on_shutdown(client, &JackBackend::shutdown, made.get());
        if (jack_activate(client) != 0)
            return nullptr;
        made->active_ = true;
        return made;
    }
    ~JackBackend() override
    {
        if (active_ && !dead_)
            jack_deactivate(client_);
        jack_client_close(client_);
        if (ring_)
            jack_ringbuffer_free(ring_);
    }

    const char* system() const override { return "JACK"; }
    bool alive() const override { return !dead_; }

    std::vector<std::string> sources() override
    {
        return dead_ ? std::vector<std::string>() : jackSources(client_, JACK_DEFAULT_MIDI_TYPE);
    }

    std::string connect(const std::string& source) override { return jackConnect(client_, source, port_); }

    std::string portName() const override { return jack_port_name(port_); }

    void receive(std::vector<MidiMessage>* into) override
    {
        // JACK's clock and the steady clock are both monotonic: a message's age carries over.
        const jack_time_t jackNow = jack_get_time();
        const Clock::time_point now = Clock::now();
        Header header{};
        unsigned char bytes[kLongest];
        for (size_t n = 0; n < kMostPerFrame && jack_ringbuffer_read_space(ring_) >= sizeof header; ++n) {
            jack_ringbuffer_read(ring_, reinterpret_cast<char*>(&header), sizeof header);
            jack_ringbuffer_read(ring_, reinterpret_cast<char*>(bytes), header.size);
            const auto age = std::chrono::microseconds(jackNow > header.usecs ? jackNow - header.usecs : 0);
            into->push_back({now - std::chrono::duration_cast<Clock::duration>(age),
                             std::vector<unsigned char>(bytes, bytes + header.size)});
        }
    }

private:
    struct Header {
        jack_time_t usecs;
        uint32_t size;
    };

    JackBackend(jack_client_t* client, const MidiInput::ClockSink& clock) : client_(client), clock_(clock) {}

    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<JackBackend*>(self);
        void* buffer = jack_port_get_buffer(me->port_, frames);
        const jack_nframes_t start = jack_last_frame_time(me->client_);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > kLongest)
                continue;
            const Header header{jack_frames_to_time(me->client_, start + event.time), uint32_t(event.size)};
            if (MidiClock::takes(event.buffer[0])) {
                // The tick's own time: JACK's clock and the steady clock both run from the same
                // monotonic source, their offset taken now.
                if (me->clock_) {
                    const jack_time_t now = jack_get_time();
                    const double age = now > header.usecs ? double(now - header.usecs) * 1e-6 : 0.0;
                    me->clock_(event.buffer, event.size, MidiClockSource::steadySeconds() - age);
                }
                continue;
            }
            if (jack_ringbuffer_write_space(me->ring_) < sizeof header + event.size)
                break;  // the frame thread is far behind: the newest are dropped, never the oldest
            // Header and bytes in one write: the reader never sees a header without its bytes.
            char record[sizeof(Header) + kLongest];
            std::memcpy(record, &header, sizeof header);
            std::memcpy(record + sizeof header, event.buffer, event.size);
            jack_ringbuffer_write(me->ring_, record, sizeof header + event.size);
        }
        return 0;
    }
    static void shutdown(void* self) { static_cast<JackBackend*>(self)->dead_ = true; }

    jack_client_t* client_;
    const MidiInput::ClockSink& clock_;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    bool active_ = false;
    std::atomic<bool> dead_{false};
};

// The ALSA sequencer through RtMidi: a port of play's own, opened again towards a source when one
// is connected.
class AlsaBackend final : public MidiBackend {
public:
    static std::unique_ptr<AlsaBackend> open(const MidiInput::ClockSink& clock)
    {
        if (access("/dev/snd/seq", R_OK | W_OK) != 0)
            return nullptr;
        try {
            std::unique_ptr<AlsaBackend> made(new AlsaBackend(clock));
            made->in_.openVirtualPort("in");
            return made;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    const char* system() const override { return "ALSA"; }
    bool alive() const override { return true; }

    std::vector<std::string> sources() override
    {
        std::vector<std::string> names;
        try {
            for (unsigned i = 0, n = in_.getPortCount(); i < n; ++i)
                names.push_back(in_.getPortName(i));
        } catch (const RtMidiError&) {
        }
        return names;
    }

    std::string connect(const std::string& source) override
    {
        const std::vector<std::string> names = sources();
        const auto at = std::find(names.begin(), names.end(), source);
        if (at == names.end())
            return "it went away";
        warning_.clear();
        try {
            in_.closePort();
            in_.openPort(unsigned(at - names.begin()), "in");
        } catch (const RtMidiError& e) {
            return e.getMessage();
        }
        return in_.isPortOpen() ? "" : warning_.empty() ? "RtMidi cannot open it" : warning_;
    }

    std::string portName() const override { return "veilrun-host:in"; }

    void receive(std::vector<MidiMessage>* into) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (MidiMessage& m : arrived_)
            into->push_back(std::move(m));
        arrived_.clear();
    }

private:
    explicit AlsaBackend(const MidiInput::ClockSink& clock) : in_(RtMidi::LINUX_ALSA, "veilrun-host", kQueue), clock_(clock)
    {
        in_.setErrorCallback(&AlsaBackend::keepWarning, &warning_);
        in_.setCallback(&AlsaBackend::arrive, this);
        in_.ignoreTypes(true, false, true);  // timing (MIDI clock) comes through, as it does over JACK
    }
    // RtMidi's warnings would go to standard error as they come: the last one is kept instead.
    static void keepWarning(RtMidiError::Type, const std::string& text, void* kept)
    {
        *static_cast<std::string*>(kept) = text;
    }
    static void arrive(double, std::vector<unsigned char>* message, void* self)
    {
        auto* me = static_cast<AlsaBackend*>(self);
        if (!message || message->empty())
            return;
        if (MidiClock::takes((*message)[0])) {
            if (me->clock_)
                me->clock_(message->data(), message->size(), MidiClockSource::steadySeconds());
            return;
        }
        std::lock_guard<std::mutex> lock(me->mutex_);
        if (me->arrived_.size() < kQueue)
            me->arrived_.push_back({Clock::now(), *message});
    }

    RtMidiIn in_;
    const MidiInput::ClockSink& clock_;
    std::string warning_;
    std::mutex mutex_;
    std::vector<MidiMessage> arrived_;
};

std::unique_ptr<MidiBackend> openBackend(const MidiInput::ClockSink& clock)
{
    if (std::unique_ptr<MidiBackend> jack = JackBackend::open(clock))
        return jack;
    return AlsaBackend::open(clock);
}

}  // namespace

MidiInput::MidiInput(const std::string& port, ClockSink clock, double checkSeconds)
    : wanted_(port), clock_(std::move(clock)), watcher_([this] { look(); }, checkSeconds)
{
}

MidiInput::~MidiInput() = default;

void MidiInput::tell(bool warning, const std::string& text) { news_.tell(warning, text); }

void MidiInput::look()
{
    // The backend is only read here and swapped under the lock; receive() holds it while it reads.
    MidiBackend* backend = backend_.get();
    if (backend && !backend->alive()) {
        tell(true, "MIDI: the " + system_ + " server went away; waiting for it to come back");
        dropUnder(backendMutex_, backend_);
        backend = nullptr;
        connected_.clear();
        toldNoSystem_ = true;  // its going was said
        toldWaiting_ = false;
    }
    if (!backend) {
        std::unique_ptr<MidiBackend> made = openBackend(clock_);
        if (!made) {
            if (!toldNoSystem_)
                tell(true, "MIDI: no MIDI system: no JACK server is running and there is no ALSA sequencer "
                           "(/dev/snd/seq); waiting for one");
            toldNoSystem_ = true;
            return;
        }
        const bool back = toldNoSystem_;
        system_ = made->system();
        if (back)
            tell(false, "MIDI: " + system_ + " is here: listening at " + system_ + " port " +
                            quote(made->portName()));
        toldNoSystem_ = false;
        toldWaiting_ = back;  // where it listens is said
        std::lock_guard<std::mutex> lock(backendMutex_);
        backend_ = std::move(made);
        backend = backend_.get();
    }

    const std::vector<std::string> sources = backend->sources();
    if (!connected_.empty() && std::find(sources.begin(), sources.end(), connected_) == sources.end()) {
        tell(true, "MIDI: " + system_ + " port " + quote(connected_) + " went away; waiting for it to come back");
        connected_.clear();
        toldWaiting_ = true;
    }
    if (!connected_.empty())
        return;
    const std::string chosen = matchSource(sources, wanted_);
    if (!chosen.empty()) {
        const std::string refused = backend->connect(chosen);
        if (refused.empty()) {
            connected_ = chosen;
            tell(false, "MIDI from " + system_ + " port " + quote(chosen));
            toldWaiting_ = false;
            return;
        }
        if (!toldWaiting_)
            tell(true, "MIDI: cannot connect " + system_ + " port " + quote(chosen) + ": " + refused);
        toldWaiting_ = true;
        return;
    }
    if (toldWaiting_)
        return;
    const bool number = wanted_.find_first_not_of("0123456789") == std::string::npos;
    tell(false, "MIDI: no " + system_ + " source " + (number ? "number " + wanted_ : "named like " + quote(wanted_)) +
                    " yet (" + sourceList(sources) + "); listening at " +
                    system_ + " port " + quote(backend->portName()) + " and for one to appear");
    toldWaiting_ = true;
}

std::vector<MidiMessage> MidiInput::receive()
{
    std::vector<MidiMessage> messages;
    std::lock_guard<std::mutex> lock(backendMutex_);
    if (backend_)
        backend_->receive(&messages);
    return messages;
}

std::vector<MidiNews> MidiInput::news() { return news_.take(); }

}  // namespace host
