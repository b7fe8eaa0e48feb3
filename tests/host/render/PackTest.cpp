// veilrun-host pack end to end: the built host and source make a small pack, its clips read back
// with ffprobe and ffmpeg against what render draws for the same settings; its errors; and an
// interrupted pack keeping the clips it finished.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Runs the built host's pack command as a separate process and judges it from outside, by its exit
// code, its messages, the files it leaves and what ffprobe and ffmpeg read from the clips. The
// helpers keep their own output in io, because the tests compare the full listing of work and a
// stray file there would fail them. Three tests go through host or runHost, which return once the
// command has ended. The interruption test needs a process id to signal while the pack runs, so it
// spawns the host itself and hands it this process's environ.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kSource = VEILRUN_SOURCE_PATH;
const std::string kEffect = VEILRUN_EFFECT_PATH;

class Pack : public HostRunTest {
protected:
    Pack() : HostRunTest("veilrun-host-pack-tests") {}

    Result host(const std::vector<std::string>& args) { return runHost(VEILRUN_HOST_PATH, args); }

    // A shell command run in work; its standard output.
    std::string shell(const std::string& command)
    {
        // The command is pasted in as it is, so callers quote their own paths. The redirection
        // binds to the last command of the line, and standard error is not captured. A failure is
        // recorded with EXPECT because gtest's ASSERT macros cannot return from a function that
        // yields a value.
        const fs::path out = io / "shell.out";
        const std::string line = "cd " + shellQuoted(work.string()) + " && " + command + " >" + shellQuoted(out.string());
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
        return readText(out);
    }

    // ffprobe's view of a clip's video: codec, pixel format, length, frames.
    std::string probe(const fs::path& clip)
    {
        // -count_frames makes ffprobe decode the stream to fill nb_read_frames, so the count is of
        // frames that really read back, not what the header claims. The answer is one line with
        // its newline, such as "hap,rgba,1.000000,10\n".
        return shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=codec_name,pix_fmt,duration,nb_read_frames -of csv=p=0 " + shellQuoted(clip.string()));
    }

    // Frame n of a clip, decoded by ffmpeg as RGBA.
    Picture decodedFrame(const fs::path& clip, int n)
    {
        // Each call reuses this one PNG, hence -y to overwrite it; the picture is read before the
        // next call replaces it.
        const fs::path png = io / "decoded.png";
        // n counts from 0. A bare comma would end the filter in ffmpeg's filter syntax, so it
        // carries a backslash, and the single quotes keep the shell from taking that backslash
        // away.
        shell("ffmpeg -hide_banner -loglevel error -y -i " + shellQuoted(clip.string()) + " -vf 'select=eq(n\\," +
              std::to_string(n) + ")' -frames:v 1 -pix_fmt rgba " + shellQuoted(png.string()));
        return readPicture(png);
    }
};

// True when the alpha bytes, at offsets 3, 7, 11 and so on, are all 0, whatever the colours hold.
// A picture with no pixels at all is not empty, so a check for an empty frame cannot pass on one.
bool empty(const Picture& p)
{
    for (size_t i = 3; i < p.pixels.size(); i += 4)
        if (p.pixels[i] != 0)
            return false;
    return !p.pixels.empty();
}

TEST_F(Pack, EachClipIsOnePassAsRenderDrawsItListedInTheManifest)
{
    struct Case {
        std::vector<std::string> length;  // how the clips' length is given
        int frames;
        std::string row;  // the manifest's row of UP-Ripple, after its file name
    };
    // Length, beats and tempo must agree in each row: 3 beats at 90 BPM are 3 * 60 / 90 = 2 s, or
    // 20 frames at 10 fps, and 1.5 s at the default 120 BPM are 3 beats. A longer pass needs a
    // lower UP Speed.
    const Case cases[] = {
        // The defaults: 2 beats at 120 BPM, one second.
        {{}, 10, "10,1.000,2,120,10,64x36,hap-alpha,press UP; Spread Type=Ripple; UP Speed=0.538182"},
        {{"--bpm", "90", "--beats", "3"}, 20, "20,2.000,3,90,10,64x36,hap-alpha,press UP; Spread Type=Ripple; UP Speed=0.268366"},
        {{"--seconds", "1.5"}, 15, "15,1.500,3,120,10,64x36,hap-alpha,press UP; Spread Type=Ripple; UP Speed=0.378264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Each case packs into the same folder as the one before, which is accepted because that
        // folder holds a pack's manifest.csv.
        std::vector<std::string> args = {"pack", "--out", "pack", "--size", "64x36", "--fps", "10", "--only",
                                         "UP-Ripple,SHAPE-Star5", "--set", "Trail=0.3"};
        args.insert(args.end(), c.length.begin(), c.length.end());
        const Result r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The whole listing is compared, so a leftover temporary file fails here too. The listing
        // is in name order, while the manifest below has UP-Ripple first.
        EXPECT_EQ(listing(work), (std::vector<std::string>{"pack", "pack/SHAPE-Star5.mov", "pack/UP-Ripple.mov",
                                                           "pack/contact-sheet.png", "pack/manifest.csv"}));
        const std::vector<std::string> manifest = lines(readText(work / "pack/manifest.csv"));
        // The rows are indexed next, so a wrong count has to stop the test here.
        ASSERT_EQ(manifest.size(), 3u);
        EXPECT_EQ(manifest[0], "file,frames,seconds,beats,bpm,fps,size,codec,settings");
        EXPECT_EQ(manifest[1], "UP-Ripple.mov," + c.row + "; Trail=0.3");
        EXPECT_EQ(manifest[2].rfind("SHAPE-Star5.mov,", 0), 0u) << manifest[2];
        EXPECT_NE(manifest[2].find("press SHAPE WIPE; Shape Type=Star 5; SHAPE Speed="), std::string::npos);

        // Six decimals, as ffprobe prints a duration: 15 frames give "1.500000".
        char length[32];
        std::snprintf(length, sizeof length, "%.6f", c.frames / 10.0);
        for (const char* clip : {"pack/UP-Ripple.mov", "pack/SHAPE-Star5.mov"})
            EXPECT_EQ(probe(work / clip), "hap,rgba," + std::string(length) + "," + std::to_string(c.frames) + "\n")
                << clip;

        // The same pass through render, a frame longer: the clip's frames are its frames, and the
        // pass ends with the clip (its last frame still shows it, the one after is empty).
        const std::string speed = c.row.substr(c.row.rfind('=') + 1);
        // The speed is what follows the last '=' of the expected row, which works because Trail is
        // not part of c.row. For 10 frames the duration is 1.1 s, so render draws frames 0 to 10.
        const Result rendered = host({"render", "--plugin", kSource, "--size", "64x36", "--fps", "10", "--duration",
                                      std::to_string((c.frames + 1) / 10.0), "--set", "Spread Type=Ripple", "--set",
                                      "UP Speed=" + speed, "--set", "Trail=0.3", "--press", "UP@0", "--no-animation",
                                      "--out", "out", "--video", "up.mov"});
        ASSERT_EQ(rendered.code, 0) << rendered.err;
        // First, middle and last frame, for instance 0, 5 and 9. Video is compared with video, not
        // with the PNG frames, so that encoding loss falls on both sides.
        for (const int n : {0, c.frames / 2, c.frames - 1})
            EXPECT_TRUE(decodedFrame(work / "pack/UP-Ripple.mov", n).pixels == decodedFrame(work / "up.mov", n).pixels)
                << "frame " << n;
        EXPECT_FALSE(empty(readPicture(work / "out" / frameName(c.frames - 1))));
        EXPECT_TRUE(empty(readPicture(work / "out" / frameName(c.frames))));
        // Both must go before the next case, whose listing of work allows the pack alone.
        fs::remove_all(work / "out");
        fs::remove(work / "up.mov");
    }
}

TEST_F(Pack, EveryKindSpreadAndShapeMakesAClipNamedForIt)
{
    // The whole pack, as small as it goes: 52 straight clips and 21 shapes, in H.264.
    const Result r = host({"pack", "--out", "pack", "--size", "16x8", "--fps", "4", "--codec", "h264"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> files = listing(work / "pack");
    // 52 + 21 = 73 clips, plus the contact sheet and the manifest: 75 files. The manifest has 74
    // lines, one per clip and its header.
    EXPECT_EQ(files.size(), 4u * 13 + 21 + 2);
    for (const char* name : {"UP-Linear.mp4", "DOWN-PixelDissolve.mp4", "RIGHT-Wave.mp4", "LEFT-Clock.mp4",
                             "SHAPE-Rectangle.mp4", "SHAPE-Star5.mp4", "SHAPE-RoundedRect.mp4", "SHAPE-Astroid.mp4"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    EXPECT_EQ(lines(readText(work / "pack/manifest.csv")).size(), 4u * 13 + 21 + 1);
    // The default pass of 1 s at 4 fps is 4 frames.
    EXPECT_EQ(probe(work / "pack/LEFT-Clock.mp4"), "h264,yuv420p,1.000000,4\n");
    EXPECT_NE(r.out.find("73 clips in pack, H.264 16x8"), std::string::npos) << r.out;
}

TEST_F(Pack, ErrorsSayWhatIsWrongAndWriteNothing)
{
    // Serves the last case, a folder that pack must not take over, and is the only thing that may
    // be in work after every case.
    fs::create_directories(work / "mine");
    std::ofstream(work / "mine" / "notes.txt") << "my own";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        std::string env = "";
    };
    const Case cases[] = {
        {"no encoder", {}, "cannot write \"UP-Linear.mov\": ", "VEILRUN_FFMPEG=/bin/false"},
        {"too long a pass", {"--bpm", "60", "--beats", "8"}, "a pass of 8 beats at 60 BPM lasts 8.000 s; passes last 0.36 to 4.12 s (speed 1 to 0): give fewer beats or a faster tempo"},
        {"too short a pass", {"--seconds", "0.2"}, "--seconds 0.2: passes last 0.36 to 4.12 s"},
        {"beats and seconds", {"--beats", "2", "--seconds", "1"}, "give the clips' length as --beats N (at --bpm B) or as --seconds S, not both"},
        {"a value the pack sets", {"--set", "Spread Type=Noise"}, "the pack sets Spread Type for each clip"},
        {"an effect", {"--plugin", kEffect}, "pack draws with a source (over transparency), and ZENTA Veilrun is an effect"},
        {"no such clip", {"--only", "UP-Nothing"}, "--only \"UP-Nothing\": no clip's name begins so"},
        {"HAP off its blocks", {"--size", "66x36"}, "HAP Alpha stores 4x4 blocks and 66x36 is not a multiple of 4 each way"},
        {"a codec it does not know", {"--codec", "gif"}, "--codec \"gif\": give h264, hap, hap-alpha, hap-q or prores-4444"},
        {"a folder of the user's", {"--out", "mine"}, "--out \"" + (work / "mine").string() + "\" holds files and no pack's manifest.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case's arguments come after these, and a repeated --out or --size takes the later
        // value. made/for/pack does not exist beforehand, so the listing below also shows that no
        // parent folder stays behind.
        std::vector<std::string> args = {"pack", "--out", "made/for/pack", "--size", "64x36"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runHost(VEILRUN_HOST_PATH, args, c.env.empty() ? std::vector<std::string>{}
                                                                         : std::vector<std::string>{c.env});
        EXPECT_EQ(r.code, 1);
        const std::vector<std::string> err = lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_EQ(err[0].rfind("veilrun-host: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
        EXPECT_EQ(listing(work), (std::vector<std::string>{"mine", "mine/notes.txt"})) << "left behind";
    }
}

TEST_F(Pack, InterruptedPackKeepsTheClipsItFinishedWholeAndListed)
{
    // Thirteen clips of 60 frames; SIGINT as soon as the first is in place.
    const fs::path dir = work / "pack";
    std::vector<std::string> args = {VEILRUN_HOST_PATH, "pack", "--out", dir.string(), "--size", "64x36",
                                     "--seconds", "2", "--only", "UP"};
    // argv points into the strings of args, so args must not change from here until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = (io / "pack.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The error_code overload does not throw: while the folder is not there yet, the answer is
    // simply no.
    auto firstClipIn = [&] {
        std::error_code ec;
        return fs::exists(dir / "UP-Linear.mov", ec);
    };
    // Waits for the pack's first clip however long the machine takes; nothing is judged by time.
    int status = 0;
    bool ended = false;
    // The clip is looked for first, and waitpid runs only while it is absent. Once the clip is
    // seen the child has not been reaped, so pid still belongs to it when the signal is sent. If
    // the child ends before any clip, the loop stops and its error text is shown.
    while (!firstClipIn() && !(ended = waitpid(pid, &status, WNOHANG) == pid))
        std::this_thread::yield();
    ASSERT_FALSE(ended) << readText(err);
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The host must catch SIGINT and exit by itself; a process killed by the signal would fail
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<std::string> said = lines(readText(err));
    ASSERT_EQ(said.size(), 1u) << readText(err);
    EXPECT_NE(said[0].find("interrupted: the "), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(" of 13 clips made are in "), std::string::npos) << said[0];

    // Every clip in the folder is whole and in the manifest; nothing half-written is left.
    const std::vector<std::string> manifest = lines(readText(dir / "manifest.csv"));
    std::vector<std::string> clips;
    for (const std::string& file : listing(dir)) {
        EXPECT_NE(file[0], '.') << "left behind: " << file;
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".mov") == 0)
            clips.push_back(file);
    }
    // One clip was in place before the signal, and all 13 would mean that the interruption came
    // too late to test anything.
    ASSERT_GE(clips.size(), 1u);
    EXPECT_LT(clips.size(), 13u);
    // The header and one row per clip. With each clip found below, this leaves no room for a row
    // whose clip is missing.
    EXPECT_EQ(manifest.size(), clips.size() + 1);
    for (const std::string& clip : clips) {
        EXPECT_EQ(probe(dir / clip), "hap,rgba,2.000000,60\n") << clip;
        // The comma ends the file name, so a longer name with the same beginning does not match.
        EXPECT_NE(std::find_if(manifest.begin(), manifest.end(),
                               [&](const std::string& row) { return row.rfind(clip + ",", 0) == 0; }),
                  manifest.end())
            << clip;
    }
    EXPECT_TRUE(fs::exists(dir / "contact-sheet.png"));
}

}  // namespace
