// The codecs the host writes video in, in one table: what --codec calls each, the ffmpeg encoder
// and its arguments, the containers it goes in, the pixel format it stores and whether it keeps
// the picture's transparency. How a file's codec is chosen (the default follows the file's
// container and the plug-in) and what is refused before a frame is drawn live here too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

enum class Container { Mp4, Mov };

struct VideoCodec {
    const char* name;     // as --codec takes it: "hap-alpha"
    const char* title;    // as messages show it: "HAP Alpha"
    std::vector<std::string> encoder;  // ffmpeg's output arguments for the video stream
    const char* pixelFormat;           // what the file stores (ffmpeg's name)
    bool alpha;           // keeps transparency, straight (not premultiplied), as the format defines it
    bool mp4, mov;        // the containers it may go in
    int blockSize;        // width and height must be multiples of this (1: any size)
    bool padEven;         // 4:2:0 chroma: odd sides are padded to even ones
};

// Every codec, H.264 first.
const std::vector<VideoCodec>& videoCodecs();

// The codec --codec names; throws host::Error listing the names there are.
const VideoCodec& findVideoCodec(const std::string& name);

// The container a file name asks for (by its extension, .mp4 or .mov); throws host::Error naming
// option and path for any other.
Container containerOf(const std::filesystem::path& path, const std::string& option);
const char* extensionOf(Container container);

// The codec for a video file: the one named (empty: the default, H.264 in .mp4, in .mov HAP Alpha
// over a source's transparency and HAP over an effect's opaque picture), checked against the
// container, the picture and its size. Throws host::Error in one line, naming option, when the
// codec cannot go in the container, when it keeps an alpha channel the plug-in's picture does not
// have, or when the size does not fit its blocks.
const VideoCodec& chooseVideoCodec(const std::string& name, Container container, bool transparent, int width,
                                   int height, const std::string& option);

// ffmpeg's arguments that write codec into a file of container: the video stream's encoder and
// the muxer, after the inputs and any filter.
std::vector<std::string> encoderArguments(const VideoCodec& codec, Container container);

}  // namespace host
