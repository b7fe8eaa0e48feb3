/*
 * Holds the table of video codecs and settles which one a render uses. chooseVideoCodec() takes
 * the named codec or a default, then checks it against the container, the picture's transparency
 * and the frame size, so that a bad combination ends in a message saying what to give instead.
 * encoderArguments() turns the chosen entry into ffmpeg options. The table is built once and never
 * changes, so the references handed out stay valid for the rest of the program.
 */
#include "host/media/VideoCodec.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <algorithm>

namespace host {

// An entry's block is the number both frame sides must be a multiple of, and 1 lets any size
// through. The names are matched against a lowercased --codec, so a new entry needs a lowercase
// name; it then shows up in the error message by itself.
const std::vector<VideoCodec>& videoCodecs()
{
    // HAP is DXT-compressed textures a GPU decodes as they are (4x4 blocks; QuickTime only): HAP in
    // DXT1 with no alpha, HAP Alpha in DXT5, HAP Q in YCoCg DXT5 (finer colour, no alpha). ProRes
    // 4444 holds 10-bit 4:4:4 with a 16-bit alpha, for editors. H.264 plays everywhere, without
    // alpha.
    static const std::vector<VideoCodec> codecs = {
        // name        title          encoder arguments                                      stored        alpha  mp4    mov   block padEven
        {"h264", "H.264", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, "yuv420p", false, true, true, 1, true},
        {"hap", "HAP", {"-c:v", "hap", "-format", "hap", "-pix_fmt", "rgba"}, "rgba", false, false, true, 4, false},
        {"hap-alpha", "HAP Alpha", {"-c:v", "hap", "-format", "hap_alpha", "-pix_fmt", "rgba"}, "rgba", true, false, true, 4, false},
        {"hap-q", "HAP Q", {"-c:v", "hap", "-format", "hap_q", "-pix_fmt", "rgba"}, "rgba", false, false, true, 4, false},
        {"prores-4444", "ProRes 4444",
         {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-vendor", "apl0"}, "yuva444p10le", true,
         false, true, 1, false},
    };
    return codecs;
}

namespace {

std::string codecNames()
{
    const std::vector<VideoCodec>& codecs = videoCodecs();
    std::string names;
    // Joins with commas and puts "or" before the last: "h264, hap, hap-alpha, hap-q or
    // prores-4444".
    for (size_t i = 0; i < codecs.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == codecs.size() ? " or " : ", ") + codecs[i].name;
    return names;
}

// The multiples of block on either side of n (the same when n is one).
std::string nearMultiples(int width, int height, int block)
{
    // Integer division drops the remainder, so 1918 with blocks of 4 goes down to 1916 and up to
    // 1920. A side smaller than a block would go down to 0, which is no size to suggest, so it is
    // held at one block. For 1918x1080 the message offers 1916x1080 or 1920x1080; for 2x1080 both
    // ways give 4x1080, which is named once.
    auto down = [block](int n) { return std::max(block, n / block * block); };
    auto up = [block](int n) { return (n + block - 1) / block * block; };
    const std::string below = std::to_string(down(width)) + "x" + std::to_string(down(height));
    const std::string above = std::to_string(up(width)) + "x" + std::to_string(up(height));
    return below == above ? below : below + " or " + above;
}

}  // namespace

const VideoCodec& findVideoCodec(const std::string& name)
{
    for (const VideoCodec& codec : videoCodecs())
        if (lower(name) == codec.name)
            return codec;
    throw Error("--codec " + quote(name) + ": give " + codecNames());
}

Container containerOf(const std::filesystem::path& path, const std::string& option)
{
    // Lowercased, so "CLIP.MOV" is taken as well. The option's name is passed in for the message,
    // as the path may come from more than one option.
    const std::string extension = lower(path.extension().string());
    if (extension == ".mp4")
        return Container::Mp4;
    if (extension == ".mov")
        return Container::Mov;
    throw Error(option + " " + quote(path.string()) + ": give a file name ending in .mp4 or .mov");
}

const char* extensionOf(Container container) { return container == Container::Mp4 ? ".mp4" : ".mov"; }

const VideoCodec& chooseVideoCodec(const std::string& name, Container container, bool transparent, int width,
                                   int height, const std::string& option)
{
    // A name always wins. Without one, .mp4 gets H.264 whether or not the picture is transparent,
    // and .mov gets HAP Alpha for a transparent picture and plain HAP for an opaque one. The
    // default therefore never trips the alpha check below, but it can still fail on the frame
    // size.
    const VideoCodec& codec = !name.empty()                 ? findVideoCodec(name)
                              : container == Container::Mp4 ? findVideoCodec("h264")
                              : transparent                 ? findVideoCodec("hap-alpha")
                                                            : findVideoCodec("hap");
    // Says where the codec came from, so that someone who gave no --codec can see why one is being
    // named in the error.
    const std::string what = name.empty() ? std::string(codec.title) + " (the default for " +
                                                extensionOf(container) + " over " +
                                                (transparent ? "a source" : "an effect") + ")"
                                          : std::string("--codec ") + codec.name;
    if (container == Container::Mp4 && !codec.mp4)
        throw Error(option + ": " + codec.title + " goes in .mov files, not .mp4: name the file .mov");
    if (container == Container::Mov && !codec.mov)
        throw Error(option + ": " + codec.title + " goes in .mp4 files, not .mov: name the file .mp4");
    // Only this direction is refused: a codec without alpha is accepted for a transparent picture,
    // and its transparency is then not stored.
    if (codec.alpha && !transparent)
        throw Error(what + " keeps transparency, and an effect's picture is opaque (drawn over its input): "
                    "give --codec hap, hap-q or h264");
    // Each side is tested on its own, so 1920x1080 passes with blocks of 4 while 1920x1082 does
    // not.
    if (width % codec.blockSize != 0 || height % codec.blockSize != 0)
        throw Error(what + ": " + codec.title + " stores " + std::to_string(codec.blockSize) + "x" +
                    std::to_string(codec.blockSize) + " blocks and " + std::to_string(width) + "x" +
                    std::to_string(height) + " is not a multiple of " + std::to_string(codec.blockSize) +
                    " each way: give --size " + nearMultiples(width, height, codec.blockSize));
    return codec;
}

std::vector<std::string> encoderArguments(const VideoCodec& codec, Container container)
{
    std::vector<std::string> args = codec.encoder;
    // faststart has ffmpeg move the index to the front of the finished file, so playback can begin
    // before the whole file has been read. The format is named outright, so it does not hang on
    // the output file's extension.
    args.insert(args.end(), {"-movflags", "+faststart", "-f", container == Container::Mp4 ? "mp4" : "mov"});
    return args;
}

}  // namespace host
