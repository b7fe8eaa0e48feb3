#include "host/control/ListenInput.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr size_t kRingBytes = 1 << 21;  // about 10 s of sound at 48 kHz: far more than a frame

void quiet(const char*) {}

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The port asked for: the first whose name contains `wanted` (any case), or the one numbered so;
// with nothing asked, the first.
std::string match(const std::vector<std::string>& ports, const std::string& wanted)
{
    if (wanted.empty())
        return ports.empty() ? "" : ports.front();
    const bool number = wanted.find_first_not_of("0123456789") == std::string::npos;
    for (size_t i = 0; i < ports.size(); ++i)
        if (number ? std::to_string(i) == wanted : lower(ports[i]).find(lower(wanted)) != std::string::npos)
            return ports[i];
    return "";
}

}  // namespace

// Play's JACK client with its one audio input port. Only read() is called from outside the
// watcher, by the reader thread; JACK's process thread only writes the ring.
class ListenBackend {
public:
    // Null when no JACK server answers; no server is started.
    static std::unique_ptr<ListenBackend> open()
    {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        jack_status_t status{};
        jack_client_t* client = jack_client_open("veilrun-host", JackNoStartServer, &status);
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
        std::vector<std::string> names;
        if (dead_)
            return names;
        const std::string own = std::string(jack_get_client_name(client_)) + ":";
        const unsigned long flags = JackPortIsOutput | (capture ? JackPortIsPhysical : 0);
        if (const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
            for (const char** p = ports; *p; ++p)
                if (std::string(*p).rfind(own, 0) != 0)
                    names.push_back(*p);
            jack_free(ports);
        }
        return names;
    }

    // Answers why not, empty when connected.
    std::string connect(const std::string& source)
    {
        const int result = jack_connect(client_, source.c_str(), jack_port_name(port_));
        return result == 0 || result == EEXIST ? "" : "JACK refused the connection (" + std::to_string(result) + ")";
    }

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

ListenInput::ListenInput(const std::string& port, double checkSeconds) : wanted_(port), every_(checkSeconds)
{
    look();
    watcher_ = std::thread([this] { watch(); });
}

ListenInput::~ListenInput()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    watcher_.join();
}

void ListenInput::watch()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, every_, [this] { return stopping_; })) {
        lock.unlock();
        look();
        lock.lock();
    }
}

void ListenInput::tell(bool warning, const std::string& text)
{
    std::lock_guard<std::mutex> lock(newsMutex_);
    news_.push_back({warning, text});
}

void ListenInput::look()
{
    ListenBackend* backend = backend_.get();
    if (backend && !backend->alive()) {
        tell(true, "listen: the JACK server went away; waiting for it to come back");
        std::unique_ptr<ListenBackend> gone;
        {
            std::lock_guard<std::mutex> lock(backendMutex_);
            gone = std::move(backend_);
        }
        gone.reset();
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
    const std::string chosen = match(sources, wanted_);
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
    std::string list;
    for (size_t i = 0; i < sources.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i) + " " + quote(sources[i]);
    const std::string what = wanted_.empty() ? "capture port"
                              : wanted_.find_first_not_of("0123456789") == std::string::npos
                                  ? "port number " + wanted_
                                  : "port named like " + quote(wanted_);
    tell(false, "listen: no JACK " + what + " yet (" + (sources.empty() ? "there are none" : "there are " + list) +
                    "); listening at " + quote(backend->portName()) + " and for one to appear");
    toldWaiting_ = true;
}

void ListenInput::read(const Take& take)
{
    std::lock_guard<std::mutex> lock(backendMutex_);
    if (backend_)
        backend_->read(take);
}

std::vector<ListenNews> ListenInput::news()
{
    std::vector<ListenNews> taken;
    std::lock_guard<std::mutex> lock(newsMutex_);
    taken.swap(news_);
    return taken;
}

std::string ListenInput::portName()
{
    std::lock_guard<std::mutex> lock(backendMutex_);
    return backend_ ? backend_->portName() : "";
}

}  // namespace host
