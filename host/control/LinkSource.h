// Ableton Link as a show's tempo source: play --link joins the session on the local network. While
// peers are there the source governs: the session's tempo and where its bar of four beats is
// (phaseAtTime(t, 4) / 4) are the show's, a tempo tapped or set in the show is proposed to the
// session (its phase stays the session's), and a downbeat marked in the show is refused: moving
// the bar lines of every peer is not one peer's to do. Alone, the show keeps its own beats and
// offers its tempo as the session's. Link's threads stay inside; the show polls it once a frame.
#pragma once

#include "host/control/TempoSource.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace ableton {
class Link;
}

namespace host {

class LinkSource : public TempoSource {
public:
    // Joins the session, offering `bpm` until a peer's tempo is the session's.
    explicit LinkSource(double bpm = 120);
    ~LinkSource() override;
    LinkSource(const LinkSource&) = delete;
    LinkSource& operator=(const LinkSource&) = delete;

    std::string name() const override { return "Link"; }
    // Speaks while peers are there, when the session's tempo or its bar lines moved (a peer or this
    // show changed them, or the session was joined).
    bool poll(double showSeconds, Tempo* tempo) override;
    bool present() const override { return peers() > 0; }
    bool governs() const override { return peers() > 0; }
    std::string downbeatRefusal() const override;

    size_t peers() const;
    // Proposes the show's tempo to the session (tapped, set with --bpm, or from another source).
    void propose(double bpm) override;
    // Tempo changes the session has made since joining, counted on Link's thread as they arrive.
    unsigned tempoChanges() const { return tempoChanges_.load(); }

private:
    std::unique_ptr<ableton::Link> link_;
    std::atomic<unsigned> tempoChanges_{0};
    Tempo told_;  // the line last spoken
    bool spoken_ = false;
    size_t peersAtLastPoll_ = 0;
};

}  // namespace host
