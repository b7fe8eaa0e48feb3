/*
 * Runs a sink on a worker thread behind a bounded queue. push() and finish() sleep on the same
 * condition variable as run(), so every change of state under mutex_ wakes them all and each
 * rechecks its own condition. A sink's failure text stays in failure_ and is thrown in the
 * caller's thread by the next push() or finish(). Call finish() before destruction, since the
 * destructor drops waiting frames.
 */
#include "host/media/FrameQueue.h"

#include "host/core/Error.h"

namespace host {

// A limit of 0 becomes 1, as push() could otherwise never find room.
FrameQueue::FrameQueue(Sink sink, size_t maxQueued)
    : sink_(std::move(sink)), maxQueued_(maxQueued ? maxQueued : 1), thread_([this] { run(); })
{
}

FrameQueue::~FrameQueue()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();  // after finish() nothing is left; on a failure the frames are not wanted
    }
    changed_.notify_all();
    thread_.join();
}

void FrameQueue::push(int index, SharedImage image)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < maxQueued_ || !failure_.empty(); });
    if (!failure_.empty())
        throw Error(failure_);
    queue_.emplace_back(index, std::move(image));
    changed_.notify_all();
}

void FrameQueue::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && !busy_) || !failure_.empty(); });
    if (!failure_.empty())
        throw Error(failure_);
}

void FrameQueue::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        if (queue_.empty() || !failure_.empty())
            return;
        std::pair<int, SharedImage> frame = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The sink runs unlocked so that push() can go on queueing; busy_ tells finish() that a
        // frame taken off the queue is still being worked on.
        lock.unlock();
        std::string failure = sink_(frame.first, *frame.second);
        frame.second.reset();
        lock.lock();
        busy_ = false;
        failure_ = std::move(failure);
        changed_.notify_all();
    }
}

}  // namespace host
