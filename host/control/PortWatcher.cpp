/*
 * Repeats a look on a timer that its destructor can cut short, and picks and lists sources
 * numbered from 0, so that a number shown by sourceList selects that same entry in matchSource.
 */
#include "host/control/PortWatcher.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

namespace host {

PortWatcher::PortWatcher(std::function<void()> look, double checkSeconds)
    : look_(std::move(look)), every_(checkSeconds)
{
    look_();
    thread_ = std::thread([this] { watch(); });
}

PortWatcher::~PortWatcher()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    thread_.join();
}

void PortWatcher::watch()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, every_, [this] { return stopping_; })) {
        // Looks run unlocked, so the destructor can raise stopping_ during a long one; its join
        // still waits for that look to finish.
        lock.unlock();
        look_();
        lock.lock();
    }
}

std::string matchSource(const std::vector<std::string>& sources, const std::string& wanted)
{
    if (wanted.empty())
        return sources.empty() ? "" : sources.front();
    // Digits alone count as an index, never as part of a name: "1" takes the second source, "01"
    // none.
    const bool number = wanted.find_first_not_of("0123456789") == std::string::npos;
    for (size_t i = 0; i < sources.size(); ++i)
        if (number ? std::to_string(i) == wanted : lower(sources[i]).find(lower(wanted)) != std::string::npos)
            return sources[i];
    return "";
}

std::string sourceList(const std::vector<std::string>& sources)
{
    if (sources.empty())
        return "there are none";
    std::string list;
    for (size_t i = 0; i < sources.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i) + " " + quote(sources[i]);
    return "there are " + list;
}

}  // namespace host
