// Frames handed to a thread of its own, which passes each to its sink in order: how the render's
// writers (PNG files, the encoder) work beside the GL. At most a set number of frames wait; push
// waits beyond that, so memory stays bounded however long the render.
#pragma once

#include "host/core/Image.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

// A frame shared by the queues that take it, freed when the last is done with it.
using SharedImage = std::shared_ptr<const Image>;

class FrameQueue {
public:
    // Does one frame; answers an empty string, or one line on why it failed. The first failure
    // stops the queue.
    using Sink = std::function<std::string(int index, const Image& image)>;

    FrameQueue(Sink sink, size_t maxQueued);
    ~FrameQueue();  // drops what still waits
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Queues a frame (waits while the queue is full); throws host::Error once a frame failed.
    void push(int index, SharedImage image);
    // Waits until every queued frame is done; throws host::Error when one failed.
    void finish();

private:
    void run();

    Sink sink_;
    size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int, SharedImage>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string failure_;
    std::thread thread_;
};

}  // namespace host
