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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;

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

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        std::string env = "";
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
        {"video not mp4", {"--input", clip.string(), "--video", "wipes.avi"},
         "--video \"wipes.avi\": give a file name ending in .mp4"},
        {"video in a missing folder", {"--input", clip.string(), "--video", "no/such/wipes.mp4"},
         "--video \"no/such/wipes.mp4\": no folder"},
        {"video not encodable", {"--plugin", kFake, "--size", "8x8", "--duration", "0.2", "--video", "wipes.mp4"},
         "cannot write the video \"wipes.mp4\": ", "VEILRUN_FFMPEG=/bin/false"},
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
        EXPECT_EQ(listing(work), std::vector<std::string>{}) << "left behind";
    }
}

}  // namespace
