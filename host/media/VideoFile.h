// The video file of render --video and play --record (.mp4 or .mov): checked before the render starts, written next to its name and
// put in place only once the whole render has succeeded; removed again on any failure.
#pragma once

#include "host/media/VideoCodec.h"

#include <filesystem>
#include <string>

namespace host {

class VideoFile {
public:
    // Throws host::Error when path cannot take the video (not .mp4 or .mov, a directory, no such folder);
    // the message names the option that gave the path.
    explicit VideoFile(const std::string& path, const std::string& option = "--video");
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Where the video is written first.
    const std::filesystem::path& temporary() const { return temporary_; }
    const std::filesystem::path& final() const { return final_; }
    // What its extension asks for.
    Container container() const { return container_; }
    // The name as the user gave it, for messages.
    const std::string& name() const { return name_; }
    // Puts the written video in place, replacing an earlier file of that name.
    void commit();

private:
    std::string name_;
    std::filesystem::path final_, temporary_;
    Container container_ = Container::Mp4;
    bool committed_ = false;
};

}  // namespace host
