// Play's ear: a JACK client of its own with one audio input port ("veilrun-host:listen"),
// registered as soon as a JACK server answers, whether or not there is anything to hear, so that
// any source can be connected to it by hand. A thread of its own looks about once a second for a
// capture or output port named as asked and connects it, and notices when that port or the server
// goes away and comes back, saying so once each time. JACK's audio thread only copies each period
// into a lock-free ring with the frame and the moment of its first sample: it never waits for
// anyone, and nobody waits for it.
#pragma once

#include "host/control/PortWatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// One line the input has to say: a connection made, or one lost (a warning).
struct ListenNews {
    bool warning = false;
    std::string text;
};

class ListenBackend;

class ListenInput {
public:
    // A block of samples at `rate` a second, the first heard at `frame` of the audio clock
    // (counted on, never going back while one server runs) and at `seconds` of the steady clock.
    using Take = std::function<void(const float* samples, size_t count, uint64_t frame, double seconds, int rate)>;

    // Listens to the first audio output port whose name contains `port` (any case), or the one
    // with that number; with `port` empty, to the first physical capture port. Looks again every
    // checkSeconds. The first look is made before the constructor returns. Never throws: no JACK
    // server is news.
    explicit ListenInput(const std::string& port, double checkSeconds = 1.0);
    ~ListenInput();
    ListenInput(const ListenInput&) = delete;
    ListenInput& operator=(const ListenInput&) = delete;

    // Hands every block that came since the last call to `take`, oldest first. One reader thread.
    void read(const Take& take);
    // What happened since the last call, oldest first.
    std::vector<ListenNews> news();
    // Play's port, "veilrun-host:listen" (empty without a server).
    std::string portName();

private:
    void look();
    void tell(bool warning, const std::string& text);

    const std::string wanted_;

    std::mutex backendMutex_;
    std::unique_ptr<ListenBackend> backend_;

    // The watcher's own state.
    std::string connected_;
    bool toldNoServer_ = false, toldWaiting_ = false;

    News<ListenNews> news_;
    PortWatcher watcher_;  // last: its thread stops before the rest goes
};

}  // namespace host
