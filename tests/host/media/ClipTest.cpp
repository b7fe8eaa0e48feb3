// Video clips in and out of veilrun-host render: a clip made here with ffmpeg as --input, the
// render's frames against ffmpeg's own decode of the clip, and the MP4 of --video read back with
// ffprobe.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
const std::string kSource = VEILRUN_SOURCE_PATH;
const std::string kEffect = VEILRUN_EFFECT_PATH;

class Clip : public HostRunTest {
protected:
    Clip() : HostRunTest("veilrun-host-clip-tests") {}

    Result host(const std::vector<std::string>& args, const std::string& env = "")
    {
        return runHost(VEILRUN_HOST_PATH, args, env.empty() ? std::vector<std::string>{} : std::vector<std::string>{env});
    }

    // A shell command run in io; its standard output.
    std::string shell(const std::string& command)
    {
        const fs::path out = io / "shell.out";
        const std::string line = "cd " + shellQuoted(io.string()) + " && " + command + " >" + shellQuoted(out.string());
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
        return readText(out);
    }

    // A clip of 10 frames at 10 fps, 64x36, each frame different (ffmpeg's moving test pattern).
    fs::path makeClip()
    {
        shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x36:rate=10:duration=1 "
              "-c:v libx264 -pix_fmt yuv420p clip.mp4");
        return io / "clip.mp4";
    }
};

TEST_F(Clip, RenderTakesTheClipsFramesOneForOneAndWritesTheVideoAtTheirRate)
{
    const fs::path clip = makeClip();
    // ffmpeg's own decode of every frame, as RGBA.
    shell("ffmpeg -hide_banner -loglevel error -i clip.mp4 -pix_fmt rgba decoded_%02d.png");
    struct Case {
        std::vector<std::string> extra;
        size_t frames;  // one run of the clip by default; a longer render starts it again
    };
    const Case cases[] = {{{}, 10}, {{"--duration", "1.5"}, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<std::string> args = {"render", "--input", clip.string(), "--out", "out", "--video", "wipes.mp4"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<double> times = frameTimes(work / "out");
        ASSERT_EQ(times.size(), c.frames);
        for (size_t i = 0; i < c.frames; ++i) {
            char decoded[32];
            std::snprintf(decoded, sizeof decoded, "decoded_%02zu.png", i % 10 + 1);
            EXPECT_TRUE(readPicture(work / "out" / frameName(int(i))).pixels == readPicture(io / decoded).pixels)
                << "frame " << i << " is not the clip's frame " << i % 10;
        }

        // The MP4: H.264, every frame once, each at its time.
        const std::string stream = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=codec_name,width,height,nb_read_frames -of default=nw=1 " +
                                         shellQuoted((work / "wipes.mp4").string()));
        EXPECT_EQ(stream, "codec_name=h264\nwidth=64\nheight=36\nnb_read_frames=" + std::to_string(c.frames) + "\n");
        const std::vector<std::string> pts = lines(shell("ffprobe -v error -select_streams v:0 -show_entries "
                                                         "frame=pts_time -of default=nw=1:nk=1 " +
                                                         shellQuoted((work / "wipes.mp4").string())));
        ASSERT_EQ(pts.size(), c.frames);
        for (size_t i = 0; i < c.frames; ++i)
            EXPECT_NEAR(std::stod(pts[i]) - std::stod(pts[0]), times[i] - times[0], 0.002) << "frame " << i;
        fs::remove_all(work / "out");
        fs::remove(work / "wipes.mp4");
    }
}

// How far apart two pictures are, channel by channel: the largest difference and the mean one.
struct Difference {
    int most = 0;
    double mean = 0;
};
Difference difference(const Picture& a, const Picture& b)
{
    Difference d;
    long sum = 0, count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Rgba p = a.at(x, y), q = b.at(x, y);
            for (const int diff : {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}) {
                d.most = std::max(d.most, std::abs(diff));
                sum += std::abs(diff);
                ++count;
            }
        }
    d.mean = count ? double(sum) / count : 0;
    return d;
}

// A picture over black, from its straight PNG frame: the plug-in's premultiplied colours exactly
// (the host's rounding gives back the drawn bytes), opaque.
Picture overBlack(Picture p)
{
    for (size_t i = 0; i < p.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            p.pixels[i + c] = uint8_t(std::lround(p.pixels[i + c] * p.pixels[i + 3] / 255.0));
        p.pixels[i + 3] = 255;
    }
    return p;
}

TEST_F(Clip, SourcesPngFramesHoldStraightAlphaWithoutDarkFringes)
{
    // A soft UP band: every alpha from 0 to 255 along its edge.
    const Result r = host({"render", "--plugin", kSource, "--size", "64x36", "--fps", "10", "--duration", "1",
                           "--press", "UP@0", "--set", "Softness=0.5", "--set", "Spread Amount=0", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The brightest channel of pixels a third covered against that of pixels nearly covered: a
    // premultiplied picture stored as straight shows about 0.3, a straight one 1.
    double faint = 0, solid = 0;
    int faintCount = 0, solidCount = 0, clear = 0;
    for (int i = 0; i < 10; ++i) {
        const Picture frame = readPicture(work / "out" / frameName(i));
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const Rgba p = frame.at(x, y);
                const int bright = std::max({p.r, p.g, p.b});
                if (p.a >= 40 && p.a <= 110)
                    faint += bright, ++faintCount;
                else if (p.a >= 180)
                    solid += bright, ++solidCount;
                else if (p.a == 0) {
                    EXPECT_EQ(bright, 0) << "a transparent pixel keeps a colour";
                    ++clear;
                }
            }
    }
    ASSERT_GT(faintCount, 50);
    ASSERT_GT(solidCount, 50);
    ASSERT_GT(clear, 50);
    EXPECT_NEAR((faint / faintCount) / (solid / solidCount), 1.0, 0.03);
}

TEST_F(Clip, EveryCodecsVideoDecodesBackToTheRendersFrames)
{
    // The source's soft UP band half way up at frame 5, as PNG frames (straight alpha) and as the
    // video in each codec, its frame 5 decoded by ffmpeg and compared with the PNG frame: codecs
    // with alpha hold it straight; the others show the picture over black.
    struct Case {
        const char* codec;
        const char* file;
        const char* stream;  // what ffprobe reads: codec, pixel format as decoded
        bool alpha;
        int most;     // the largest difference in a channel, of 255
        double mean;  // the mean difference
    };
    const Case cases[] = {
        // Measured here: H.264 8 / 0.82 (4:2:0 colour at the band's edge), HAP 4 / 0.57, HAP Alpha
        // 11 / 0.34 (DXT5: 5-6-5 colour ends, alpha in 8 steps a block), HAP Q 5 / 0.62, ProRes
        // 4444 1 / 0.08. A premultiplied colour stored as straight is off by about 100 at half
        // alpha, a straight one shown over black as much.
        {"", "wipes.mp4", "h264,yuv420p", false, 24, 2},
        {"hap", "wipes.mov", "hap,rgb0", false, 12, 1.5},
        {"hap-alpha", "wipes.mov", "hap,rgba", true, 16, 1},
        {"", "wipes.mov", "hap,rgba", true, 16, 1},  // the default for a source in .mov
        {"hap-q", "wipes.mov", "hap,rgb0", false, 12, 1.5},
        {"prores-4444", "wipes.mov", "prores,yuva444p12le", true, 3, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.file);
        std::vector<std::string> args = {"render", "--plugin", kSource, "--size", "64x36", "--fps", "10",
                                         "--duration", "1", "--press", "UP@0", "--set", "Softness=0.5", "--set",
                                         "UP Speed=0.54", "--no-animation", "--out", "out", "--video", c.file};
        if (*c.codec)
            args.insert(args.end(), {"--codec", c.codec});
        const Result r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string video = shellQuoted((work / c.file).string());
        EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,pix_fmt,nb_read_frames,duration -of csv=p=0 " + video),
                  std::string(c.stream) + ",1.000000,10\n");
        shell("ffmpeg -hide_banner -loglevel error -y -i " + video +
              " -vf 'select=eq(n\\,5)' -frames:v 1 -pix_fmt rgba decoded.png");
        const Picture decoded = readPicture(io / "decoded.png"), frame = readPicture(work / "out" / frameName(5));
        ASSERT_EQ(decoded.width, 64);
        const Difference d = difference(c.alpha ? frame : overBlack(frame), decoded);
        EXPECT_LE(d.most, c.most);
        EXPECT_LE(d.mean, c.mean);
        fs::remove_all(work / "out");
        fs::remove(work / c.file);
    }
}

TEST_F(Clip, ReadsClipsByWhatTheyHoldUprightAndAtTheirOwnTimes)
{
    makeClip();
    const std::string ff = "ffmpeg -hide_banner -loglevel error -y ";
    struct Case {
        const char* what;
        std::string make;  // run in io; writes the clip named file
        const char* file;
        int width, height;
        size_t frames;
        std::string same;  // ffmpeg's decode of the clip's first frame, when compared
        int redUntil = 0;  // frames [0, redUntil) red, the rest blue; 0: not checked
    };
    const Case cases[] = {
        // Named by extensions no list holds.
        {"3GP", ff + "-i clip.mp4 -c copy -f 3gp clip.3gp", "clip.3gp", 64, 36, 10, ""},
        {"MPEG-TS as .m2ts", ff + "-i clip.mp4 -c copy -f mpegts clip.m2ts", "clip.m2ts", 64, 36, 10, ""},
        // Stored sideways with a quarter turn: the frames come upright, as ffmpeg shows them.
        {"rotated", ff + "-i clip.mp4 -c copy -metadata:s:v rotate=90 rotated.mp4 && " + ff +
                        "-i rotated.mp4 -frames:v 1 upright.png",
         "rotated.mp4", 36, 64, 10, "upright.png"},
        // One second of red at 10 fps, then one of blue at 60 fps: every frame at its time, at 60.
        {"variable rate", ff + "-f lavfi -i color=red:s=64x36:r=10:d=1 -f lavfi -i color=blue:s=64x36:r=60:d=1 "
                               "-filter_complex '[0][1]concat=n=2' -fps_mode vfr -c:v libx264 -pix_fmt yuv444p vfr.mp4",
         "vfr.mp4", 64, 36, 119, "", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell(c.make);
        const Result r = host({"render", "--input", (io / c.file).string(), "--out", "out"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(frameTimes(work / "out").size(), c.frames);
        const Picture first = readPicture(work / "out" / frameName(0));
        EXPECT_EQ(first.width, c.width);
        EXPECT_EQ(first.height, c.height);
        if (!c.same.empty()) {
            EXPECT_TRUE(first.pixels == readPicture(io / c.same).pixels);
        }
        for (size_t i = 0; c.redUntil && i < c.frames; i += 5) {
            const Rgba p = readPicture(work / "out" / frameName(int(i))).at(32, 18);
            EXPECT_EQ(p.r > 200 && p.b < 60, int(i) < c.redUntil) << "frame " << i;
        }
        fs::remove_all(work / "out");
    }
}

TEST_F(Clip, VideoOfAClipWithSoundKeepsItsLengthFramesAndSound)
{
    // Four seconds at 25 fps with a tone.
    shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x36:rate=25:duration=4 -f lavfi -i "
          "sine=frequency=440:duration=4 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest sound.mp4");
    const Result r = host({"render", "--plugin", kFake, "--input", (io / "sound.mp4").string(), "--no-frames",
                           "--out", "out", "--video", "wipes.mp4"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string video = shellQuoted((work / "wipes.mp4").string());
    EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=nb_read_frames,r_frame_rate,duration -of default=nw=1 " + video),
              "r_frame_rate=25/1\nduration=4.000000\nnb_read_frames=100\n");
    const std::vector<std::string> audio = lines(shell(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_type,duration -of default=nw=1:nk=1 " +
        video));
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0], "audio");
    EXPECT_NEAR(std::stod(audio[1]), 4.0, 0.03);
    EXPECT_NEAR(std::stod(shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + video)), 4.0,
                0.03);
}

TEST_F(Clip, ErrorsSayWhatIsWrongWithTheClipAndLeaveNothingBehind)
{
    const fs::path clip = makeClip();
    std::ofstream(io / "garbage.mp4") << "not a video";
    // A clip whose codec no one knows: the Matroska codec name changed after the fact.
    shell("ffmpeg -hide_banner -loglevel error -i clip.mp4 -c copy clip.mkv");
    std::string mkv = readText(io / "clip.mkv");
    const size_t codec = mkv.find("V_MPEG4/ISO/AVC");
    ASSERT_NE(codec, std::string::npos);
    mkv.replace(codec, 15, "V_VEILRUN/NONE/");
    std::ofstream(io / "odd.mkv", std::ios::binary) << mkv;

    // An ffmpeg that cannot run (its libraries missing), one that crashes and one that fails
    // without a word, each beside the real ffprobe: the clip is not to blame.
    const std::pair<const char*, const char*> badFfmpeg[] = {
        {"unloadable", "echo 'ffmpeg: error while loading shared libraries: libavdevice.so.60' >&2; exit 127"},
        {"crashing", "kill -SEGV $$"},
        {"silent", "exit 1"},
    };
    for (const auto& [name, body] : badFfmpeg) {
        fs::create_directories(io / name);
        std::ofstream(io / name / "ffmpeg") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(io / name / "ffmpeg", fs::perms::owner_all);
        fs::create_symlink(shell("command -v ffprobe | tr -d '\\n'"), io / name / "ffprobe");
    }
    auto ffmpegIn = [&](const char* name) { return "VEILRUN_FFMPEG=" + (io / name / "ffmpeg").string(); };

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        std::string env = "";
        bool keepsOut = false;  // the render itself is whole: only the video failed
    };
    const std::string missing = (io / "missing.mp4").string(), garbage = (io / "garbage.mp4").string(),
                      odd = (io / "odd.mkv").string();
    const Case cases[] = {
        {"missing clip", {"--input", missing}, "cannot read clip \"" + missing + "\": no such file"},
        {"unreadable clip", {"--input", garbage},
         "cannot read clip \"" + garbage + "\": Invalid data found when processing input"},
        {"unknown codec", {"--input", odd},
         "cannot read clip \"" + odd + "\": its video is in a codec ffmpeg does not know"},
        {"no ffmpeg", {"--input", clip.string()}, "/nonexistent/ffprobe not found",
         "VEILRUN_FFMPEG=/nonexistent/ffmpeg"},
        {"ffmpeg that cannot run", {"--input", clip.string()},
         "cannot decode clip \"" + clip.string() + "\": " + (io / "unloadable/ffmpeg").string() +
             " cannot run: ffmpeg: error while loading shared libraries: libavdevice.so.60",
         ffmpegIn("unloadable")},
        {"ffmpeg that crashes", {"--input", clip.string()}, (io / "crashing/ffmpeg").string() + " crashed while decoding it",
         ffmpegIn("crashing")},
        {"ffmpeg that fails silently", {"--input", clip.string()},
         (io / "silent/ffmpeg").string() + " failed (exit status 1) without saying why", ffmpegIn("silent")},
        {"video not mp4", {"--input", clip.string(), "--video", "wipes.avi"},
         "--video \"wipes.avi\": give a file name ending in .mp4"},
        {"video in a missing folder", {"--input", clip.string(), "--video", "no/such/wipes.mp4"},
         "--video \"no/such/wipes.mp4\": no folder"},
        {"codec not in the container", {"--video", "wipes.mp4", "--codec", "hap"},
         "--video \"wipes.mp4\": HAP goes in .mov files, not .mp4: name the file .mov"},
        {"alpha over the effect", {"--plugin", kEffect, "--video", "wipes.mov", "--codec", "prores-4444"},
         "--codec prores-4444 keeps transparency, and an effect's picture is opaque"},
        {"HAP of a size not in blocks", {"--plugin", kSource, "--size", "66x36", "--video", "wipes.mov"},
         "HAP Alpha stores 4x4 blocks and 66x36 is not a multiple of 4 each way: give --size 64x36 or 68x36"},
        {"codec without a video", {"--codec", "hap"}, "--codec \"hap\" goes with --video FILE"},
        {"video not encodable", {"--plugin", kFake, "--size", "8x8", "--duration", "0.2", "--video", "wipes.mp4"},
         "cannot write the video \"wipes.mp4\": ", "VEILRUN_FFMPEG=/bin/false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", "--out", "made/for/out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = host(args, c.env);
        EXPECT_EQ(r.code, 1);
        const std::vector<std::string> err = lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_EQ(err[0].rfind("veilrun-host: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
        if (c.keepsOut) {
            EXPECT_EQ(frameTimes(work / "made/for/out").size(), 6u) << "the render was thrown away with the video";
            fs::remove_all(work / "made");
        }
        EXPECT_EQ(listing(work), std::vector<std::string>{}) << "left behind";
    }
}

TEST_F(Clip, TheSoundLoopsWithThePictureRunAfterRunWithoutDrifting)
{
    // Four seconds at 25 fps: a white flash and a beep at the start of each second, at 44.1 kHz
    // (a length of sound no AAC frame divides).
    shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
          "\"color=black:s=64x36:r=25:d=4,drawbox=c=white:t=fill:enable='lt(mod(t,1),0.04)'\" -f lavfi -i "
          "\"aevalsrc='if(lt(mod(t,1),0.04),0.5*sin(2*PI*1000*t),0)':s=44100:d=4\" "
          "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest flash.mp4");
    // Sixteen runs of it, a minute and more, through the effect (which shows its input untouched).
    const Result r = host({"render", "--plugin", VEILRUN_EFFECT_PATH, "--input", (io / "flash.mp4").string(),
                           "--duration", "64", "--no-frames", "--no-animation", "--out", "out", "--video", "v.mp4"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string video = shellQuoted((work / "v.mp4").string());
    // The picture's flashes: the frames whose one-pixel average is bright.
    const std::string grey = shell("ffmpeg -hide_banner -loglevel error -i " + video +
                                   " -vf scale=1:1 -f rawvideo -pix_fmt gray - | od -An -v -tu1");
    std::vector<double> flashes;
    std::istringstream values(grey);
    bool lit = false;
    for (int frame = 0, v = 0; values >> v; ++frame) {
        if (v > 128 && !lit)
            flashes.push_back(frame / 25.0);
        lit = v > 128;
    }
    // The sound's beeps: where it rises from silence, to the sample.
    constexpr int kRate = 48000;
    shell("ffmpeg -hide_banner -loglevel error -i " + video + " -map 0:a -ac 1 -ar 48000 -f s16le -y sound.raw");
    const std::string raw = readText(io / "sound.raw");
    std::vector<double> beeps;
    long lastLoud = -kRate;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const long at = long(i / 2);
        const int16_t sample = int16_t(uint16_t(uint8_t(raw[i])) | uint16_t(uint8_t(raw[i + 1])) << 8);
        if (std::abs(sample) > 1500) {
            if (at - lastLoud > kRate / 2)
                beeps.push_back(double(at) / kRate);
            lastLoud = at;
        }
    }
    ASSERT_EQ(flashes.size(), 64u);
    ASSERT_EQ(beeps.size(), 64u) << "the sound stops before the picture";
    // Each beep as far from its flash as the first: a fit of the offsets over the runs.
    std::vector<double> offsets;
    for (size_t i = 0; i < 64; ++i)
        offsets.push_back(beeps[i] - flashes[i]);
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (size_t i = 0; i < 64; ++i) {
        const double x = double(i / 4);  // the run
        sumX += x, sumY += offsets[i], sumXY += x * offsets[i], sumXX += x * x;
    }
    const double perRun = (64 * sumXY - sumX * sumY) / (64 * sumXX - sumX * sumX);
    std::printf("sound against picture: %+.3f ms in the first run, %+.4f ms more each run\n", offsets[0] * 1000,
                perRun * 1000);
    EXPECT_LT(std::fabs(offsets[0]), 0.040) << "the sound starts a frame off its picture";
    // An hour is 900 runs of the clip: within a frame (40 ms) of the picture at its end.
    EXPECT_LT(std::fabs(perRun) * 900, 0.040) << "the sound drifts " << perRun * 1000 << " ms each run";
    for (size_t i = 4; i < 64; ++i)
        EXPECT_NEAR(offsets[i], offsets[i % 4], 0.001) << "beep " << i << " against the same beep in the first run";
}

}  // namespace
