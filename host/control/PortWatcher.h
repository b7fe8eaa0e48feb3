// What play's inputs from outside (MIDI, the listen port) share: a thread that looks for their
// system and source every few seconds until stopped, a queue of what they have to say, and how a
// source is chosen among those there are.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

// Calls `look` once before the constructor returns, then every checkSeconds on a thread of its
// own until destroyed. An owner keeps it as its last member, so that the thread stops before the
// state `look` uses goes.
class PortWatcher {
public:
    PortWatcher(std::function<void()> look, double checkSeconds);
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

private:
    void watch();

    const std::function<void()> look_;
    const std::chrono::duration<double> every_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
};

// Lines told on one thread and taken on another; Line has `warning` and `text`.
template <class Line>
class News {
public:
    void tell(bool warning, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({warning, text});
    }
    // What was told since the last call, oldest first.
    std::vector<Line> take()
    {
        std::vector<Line> taken;
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(lines_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// Takes `backend` away under `mutex` (readers hold it while they use it) and ends it outside.
template <class Backend>
void dropUnder(std::mutex& mutex, std::unique_ptr<Backend>& backend)
{
    std::unique_ptr<Backend> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        gone = std::move(backend);
    }
}

// The source asked for: the first whose name contains `wanted` (any case), or the one numbered
// so; with nothing asked, the first. Empty when none fits.
std::string matchSource(const std::vector<std::string>& sources, const std::string& wanted);

// "there are 0 'a', 1 'b'", or "there are none": the sources to choose from, numbered.
std::string sourceList(const std::vector<std::string>& sources);

}  // namespace host
