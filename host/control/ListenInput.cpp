#include "host/control/ListenInput.h"

#include "host/control/JackPorts.h"
#include "host/core/Error.h"

#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host {
namespace {

constexpr size_t kRingBytes = 1 << 21;  // about 10 s of sound at 48 kHz: far more than a frame

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Play's JACK client with its one audio input port. Only read() is called from outside the
// watcher, by the reader thread; JACK's process thread only writes the ring.
class ListenBackend {
public:
    // Null when no JACK server answers; no server is started.
    static std::unique_ptr<ListenBackend> open()
    {
        jack_client_t* client = openJackClient();
        if (!client)
            return nullptr;
        std::unique_ptr<ListenBackend> made(new ListenBackend(client));
        made->port_ = jack_port_register(client, "listen", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        made->ring_ = jack_ringbuffer_create(kRingBytes);
        if (!made->port_ || !made->ring_)
            return nullptr;
        jack_set_process_callback(client, &ListenBackend::process, made.get());
        jack_on_shutdown(client, &ListenBackend::shutdown, made.get());
        if (jack_activate(client) != 0)
            return nullptr;
        made->active_ = true;
        return made;
    }
    ~ListenBackend()
    {
        if (active_ && !dead_)
            jack_deactivate(client_);
        jack_client_close(client_);
        if (ring_)
            jack_ringbuffer_free(ring_);
    }

    bool alive() const { return !dead_; }
    std::string portName() const { return jack_port_name(port_); }

    // The audio output ports there are (only the physical capture ports when `capture`), play's own
    // left out.
    std::vector<std::string> sources(bool capture)
    {
        if (dead_)
            return {};
        return jackSources(client_, JACK_DEFAULT_AUDIO_TYPE, capture ? JackPortIsPhysical : 0);
    }

    // Answers why not, empty when connected.
    std::string connect(const std::string& source) { return jackConnect(client_, source, port_); }

    void read(const ListenInput::Take& take)
    {
        const int rate = int(jack_get_sample_rate(client_));
        // JACK's clock and the steady clock both run from the system's monotonic clock: a block's
        // age carries over.
        const double offset = steadySeconds() - double(jack_get_time()) * 1e-6;
        Header header{};
        while (jack_ringbuffer_read_space(ring_) >= sizeof header) {
            jack_ringbuffer_read(ring_, reinterpret_cast<char*>(&header), sizeof header);
            samples_.resize(header.count);
            jack_ringbuffer_read(ring_, reinterpret_cast<char*>(samples_.data()), header.count * sizeof(float));
            // The frame counter wraps after 2^32 samples (a day at 48 kHz): counted on here.
            if (!first_ && header.frame < lastFrame_)
                high_ += uint64_t(1) << 32;
            first_ = false;
            lastFrame_ = header.frame;
            take(samples_.data(), samples_.size(), high_ + header.frame, double(header.usecs) * 1e-6 + offset, rate);
        }
    }

private:
    struct Header {
        uint64_t usecs;  // the first sample's moment on JACK's clock
        uint32_t frame;  // and its frame
        uint32_t count;
    };

    explicit ListenBackend(jack_client_t* client) : client_(client) {}

    // Copies `size` bytes into the ring's free space from `offset` on, across its two parts.
    static void put(jack_ringbuffer_data_t* parts, size_t offset, const void* from, size_t size)
    {
        const char* bytes = static_cast<const char*>(from);
        for (int i = 0; i < 2 && size > 0; ++i) {
            if (offset >= parts[i].len) {
                offset -= parts[i].len;
                continue;
            }
            const size_t n = std::min(size, parts[i].len - offset);
            std::memcpy(parts[i].buf + offset, bytes, n);
            bytes += n;
            size -= n;
            offset = 0;
        }
    }

    // JACK's audio thread: the period's samples and their time into the ring, header and samples
    // made visible together, or nothing when the reader is far behind (it sees a gap).
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<ListenBackend*>(self);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(me->port_, frames));
        const jack_nframes_t first = jack_last_frame_time(me->client_);
        const Header header{jack_frames_to_time(me->client_, first), first, frames};
        const size_t bytes = frames * sizeof(float);
        if (jack_ringbuffer_write_space(me->ring_) < sizeof header + bytes)
            return 0;
        jack_ringbuffer_data_t parts[2];
        jack_ringbuffer_get_write_vector(me->ring_, parts);
        put(parts, 0, &header, sizeof header);
        put(parts, sizeof header, samples, bytes);
        jack_ringbuffer_write_advance(me->ring_, sizeof header + bytes);
        return 0;
    }
    static void shutdown(void* self) { static_cast<ListenBackend*>(self)->dead_ = true; }

    jack_client_t* client_;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    bool active_ = false;
    std::atomic<bool> dead_{false};
    // The reader's.
    std::vector<float> samples_;
    uint64_t high_ = 0;
    uint32_t lastFrame_ = 0;
    bool first_ = true;
};

ListenInput::ListenInput(const std::string& port, double checkSeconds)
    : wanted_(port), watcher_([this] { look(); }, checkSeconds)
{
}

ListenInput::~ListenInput() = default;

void ListenInput::tell(bool warning, const std::string& text) { news_.tell(warning, text); }

void ListenInput::look()
{
    ListenBackend* backend = backend_.get();
    if (backend && !backend->alive()) {
        tell(true, "listen: the JACK server went away; waiting for it to come back");
        dropUnder(backendMutex_, backend_);
        backend = nullptr;
        connected_.clear();
        toldNoServer_ = true;
        toldWaiting_ = false;
    }
    if (!backend) {
        std::unique_ptr<ListenBackend> made = ListenBackend::open();
        if (!made) {
            if (!toldNoServer_)
                tell(true, "listen: no JACK server is running; waiting for one");
            toldNoServer_ = true;
            return;
        }
        if (toldNoServer_)
            tell(false, "listen: JACK is here: listening at port " + quote(made->portName()));
        toldNoServer_ = false;
        std::lock_guard<std::mutex> lock(backendMutex_);
        backend_ = std::move(made);
        backend = backend_.get();
    }

    const std::vector<std::string> sources = backend->sources(wanted_.empty());
    if (!connected_.empty() && std::find(sources.begin(), sources.end(), connected_) == sources.end()) {
        tell(true, "listen: JACK port " + quote(connected_) + " went away; waiting for it to come back");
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
            tell(false, "listen: hearing JACK port " + quote(chosen) + " at " + quote(backend->portName()));
            toldWaiting_ = false;
            return;
        }
        if (!toldWaiting_)
            tell(true, "listen: cannot connect JACK port " + quote(chosen) + ": " + refused);
        toldWaiting_ = true;
        return;
    }
    if (toldWaiting_)
        return;
    const std::string what = wanted_.empty() ? "capture port"
                              : wanted_.find_first_not_of("0123456789") == std::string::npos
                                  ? "port number " + wanted_
                                  : "port named like " + quote(wanted_);
    tell(false, "listen: no JACK " + what + " yet (" + sourceList(sources) +
                    "); listening at " + quote(backend->portName()) + " and for one to appear");
    toldWaiting_ = true;
}

void ListenInput::read(const Take& take)
{
    std::lock_guard<std::mutex> lock(backendMutex_);
    if (backend_)
        backend_->read(take);
}

std::vector<ListenNews> ListenInput::news() { return news_.take(); }

std::string ListenInput::portName()
{
    std::lock_guard<std::mutex> lock(backendMutex_);
    return backend_ ? backend_->portName() : "";
}

}  // namespace host
