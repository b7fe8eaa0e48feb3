// veilrun-host pack: a folder of clips for VJ software that plays clips rather than plug-ins. The
// source draws one pass per clip, from its first frame to its last, for every straight kind with
// every spread type and for every shape, each clip as render would draw it (a fresh instance, the
// pass pressed on frame 0, frame i at i / fps). Clips are named for what they show
// (UP-Ripple.mov, SHAPE-Star5.mov); the manifest lists each one's settings and length in frames,
// seconds and beats at the pack's tempo, and the contact sheet shows every clip (a straight one
// half way, a shape at 0.3, where its outline shows whole).
//
// The pass lasts 4 x 0.06^speed + 0.12 s: the pack sets each kind's speed to give the length
// asked for, in beats at a tempo or in seconds. Each clip is written under a temporary name and
// put in place whole, and the manifest is rewritten after each, so an interrupted pack keeps
// every clip it finished, listed.
#include "host/core/Error.h"
#include "host/core/GlTarget.h"
#include "host/core/Options.h"
#include "host/core/Parameters.h"
#include "host/core/ProcessInputs.h"
#include "host/core/Session.h"
#include "host/core/Text.h"
#include "host/media/Animation.h"
#include "host/media/FrameQueue.h"
#include "host/media/Output.h"
#include "host/media/Setup.h"
#include "host/media/Sheet.h"
#include "host/media/VideoCodec.h"
#include "host/render/FrameLoop.h"
#include "host/render/RenderCommands.h"
#include "platform/GlContext.h"
#include "platform/StopSignals.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <cctype>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 1920, kDefaultHeight = 1080;
constexpr double kDefaultFps = 30, kDefaultBpm = 120, kDefaultBeats = 2;
// The pass length the speeds reach: 4 x 0.06^speed + 0.12 s for speed 1 down to 0.
constexpr double kShortestPass = 4 * 0.06 + 0.12, kLongestPass = 4 + 0.12;
constexpr const char* kManifest = "manifest.csv";
constexpr const char* kManifestHeader = "file,frames,seconds,beats,bpm,fps,size,codec,settings";
constexpr const char* kSheet = "contact-sheet.png";

struct PackOptions {
    SetupOptions setup;  // --plugin (default: the built source), --size, --set
    std::string out;
    double fps = kDefaultFps;
    std::string codec;   // empty: HAP Alpha
    double bpm = 0, beats = 0, seconds = 0;  // 0: not given
    std::vector<std::string> only;           // clip names or their beginnings
};

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

using PackRow = OptionRow<PackOptions>;
using Value = const std::string&;

const CommandText kPackCommand = {
    "veilrun-host pack --out DIR [options]",
    "A clip pack for VJ software: the source draws one clip per straight kind and spread type and one per "
    "shape, each one pass long, with a manifest and a contact sheet.",
    "Ctrl+C stops the pack: the clip being made is dropped, the clips finished stay, in the manifest.\n"};

const std::vector<PackRow> kPackRows = {
    {"--out", "DIR",
     "the folder of clips (new, empty or an earlier pack's; clips already there are replaced one by one, the "
     "others kept)",
     [](PackOptions& o, Value v) { o.out = v; }},
    {"--plugin", "LIBRARY", "a source library (default: the built source, \"Zentaline VeilrunSource\")",
     [](PackOptions& o, Value v) { o.setup.plugin = v; }},
    {"--size", "WxH", "the clips' size (default 1920x1080)",
     [](PackOptions& o, Value v) { parseSize(v, &o.setup.width, &o.setup.height); }},
    {"--fps", "N", "frames per second (default 30)",
     [](PackOptions& o, Value v) { o.fps = positiveNumber("--fps", v, 240); }},
    {"--codec", "CODEC", "as for render (default hap-alpha, in .mov; h264 goes in .mp4)",
     [](PackOptions& o, Value v) { o.codec = v; }},
    {"--bpm", "B", "the tempo the clips' length in beats is counted at (default 120)",
     [](PackOptions& o, Value v) { o.bpm = positiveNumber("--bpm", v, 999); }},
    {"--beats", "N", "each clip N beats long at --bpm (default 2)",
     [](PackOptions& o, Value v) { o.beats = positiveNumber("--beats", v, 64); }},
    {"--seconds", "S", "each clip S seconds long instead (0.36 to 4.12)",
     [](PackOptions& o, Value v) { o.seconds = positiveNumber("--seconds", v, 60); }},
    {"--set", "NAME=VALUE", "a value on top of every clip's own",
     [](PackOptions& o, Value v) { o.setup.sets.push_back(v); }},
    {"--only", "NAME[,NAME...]", "only the clips whose names begin so (UP-Ripple, SHAPE-, DOWN)",
     [](PackOptions& o, Value v) {
         for (const std::string& name : splitList(v))
             o.only.push_back(name);
     }},
};

const OptionTable<PackOptions>& packOptions()
{
    static const OptionTable<PackOptions> table{kPackCommand, kPackRows};
    return table;
}

PackOptions parsePackOptions(const std::vector<std::string>& args)
{
    PackOptions o;
    o.setup.plugin = defaultSource();
    packOptions().parse(args, o);
    if (o.out.empty())
        throw Error("pack needs --out DIR, the folder the clips go in");
    if (o.seconds > 0 && o.beats > 0)
        throw Error("give the clips' length as --beats N (at --bpm B) or as --seconds S, not both");
    if (!o.codec.empty())
        findVideoCodec(o.codec);
    if (!o.setup.width) {
        o.setup.width = kDefaultWidth;
        o.setup.height = kDefaultHeight;
    }
    return o;
}

// One clip of the pack: the button that starts its pass and the values that make it.
struct PackClip {
    std::string name;  // "UP-Ripple"
    std::string button;
    std::vector<std::pair<std::string, std::string>> sets;  // NAME, VALUE, as --set takes them
    double sheetAt;    // the part of the clip the contact sheet shows it at
};

// An option element as a file name shows it: "Pixel Dissolve" -> "PixelDissolve".
std::string compact(const std::string& element)
{
    std::string name;
    for (char c : element)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// The speed (0..1) whose pass lasts seconds.
double speedFor(double seconds) { return std::log((seconds - 0.12) / 4) / std::log(0.06); }

// Every clip, in the order of the plug-in's buttons and options: each straight kind with each
// spread type, then each shape.
std::vector<PackClip> packClips(const std::vector<ParameterInfo>& table, double speed)
{
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%.6f", speed);
    std::vector<PackClip> clips;
    const ParameterInfo& spreads = findParameter(table, "Spread Type");
    for (const char* kind : {"UP", "DOWN", "RIGHT", "LEFT"}) {
        findButton(table, kind);
        for (const std::string& spread : spreads.elements)
            clips.push_back({std::string(kind) + "-" + compact(spread), kind,
                             {{"Spread Type", spread}, {std::string(kind) + " Speed", speedText}}, 0.5});
    }
    findButton(table, "SHAPE WIPE");
    for (const std::string& shape : findParameter(table, "Shape Type").elements)
        clips.push_back(
            {"SHAPE-" + compact(shape), "SHAPE WIPE", {{"Shape Type", shape}, {"SHAPE Speed", speedText}}, 0.3});
    return clips;
}

// The clips --only names: each name a clip's or the beginning of some ("UP-", "SHAPE").
std::vector<PackClip> onlyThese(std::vector<PackClip> clips, const std::vector<std::string>& only)
{
    if (only.empty())
        return clips;
    for (const std::string& name : only) {
        const bool any = std::any_of(clips.begin(), clips.end(),
                                     [&](const PackClip& c) { return lower(c.name).rfind(lower(name), 0) == 0; });
        if (!any)
            throw Error("--only " + quote(name) + ": no clip's name begins so (they are KIND-SPREAD, as UP-Ripple, "
                        "and SHAPE-SHAPE, as SHAPE-Star5)");
    }
    clips.erase(std::remove_if(clips.begin(), clips.end(),
                               [&](const PackClip& c) {
                                   return std::none_of(only.begin(), only.end(), [&](const std::string& name) {
                                       return lower(c.name).rfind(lower(name), 0) == 0;
                                   });
                               }),
                clips.end());
    return clips;
}

// manifest.csv: one row per clip in the folder, by file name, in the order they were made.
class Manifest {
public:
    // Reads an earlier pack's manifest in dir, keeping the rows of clips still there. Throws
    // host::Error when dir holds files and is not a pack's folder.
    explicit Manifest(const fs::path& dir) : dir_(dir)
    {
        std::error_code ec;
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
            throw Error("--out " + quote(dir.string()) + " is not a folder");
        if (!fs::is_directory(dir, ec) || fs::is_empty(dir, ec))
            return;
        std::ifstream in(dir / kManifest);
        std::string line;
        if (!std::getline(in, line) || line != kManifestHeader)
            throw Error("--out " + quote(dir.string()) + " holds files and no pack's " + kManifest +
                        ": give a new or empty folder, or an earlier pack's");
        while (std::getline(in, line)) {
            const std::string file = line.substr(0, line.find(','));
            if (!file.empty() && fs::is_regular_file(dir / file, ec))
                rows_.emplace_back(file, line);
        }
    }

    void add(const std::string& file, const std::string& row)
    {
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.first == file; }),
                    rows_.end());
        rows_.emplace_back(file, row);
    }

    // Replaces the file whole.
    void write() const
    {
        const fs::path target = dir_ / kManifest, temporary = uniqueSibling(target, "writing");
        {
            std::ofstream out(temporary);
            out << kManifestHeader << "\n";
            for (const auto& row : rows_)
                out << row.second << "\n";
            if (!out)
                throw Error("cannot write " + quote(temporary.string()));
        }
        std::error_code ec;
        fs::rename(temporary, target, ec);
        if (ec) {
            fs::remove(temporary, ec);
            throw Error("cannot put " + quote(target.string()) + " in place");
        }
    }

private:
    fs::path dir_;
    std::vector<std::pair<std::string, std::string>> rows_;
};

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string minutesAndSeconds(double seconds)
{
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 60)
        std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld s", s);
    return text;
}

// "clip 12 of 73  UP-Ripple.mov  about 1 min 20 s left" on standard error, redrawn in place; only on a terminal.
class PackProgress {
public:
    PackProgress(int clips, int framesEach, bool enabled) : clips_(clips), framesEach_(framesEach), enabled_(enabled) {}
    ~PackProgress() { clear(); }

    void update(int clip, const std::string& file, int frame)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(200))
            return;
        lastDraw_ = now;
        const long done = long(clip) * framesEach_ + frame, all = long(clips_) * framesEach_;
        const double wall = std::chrono::duration<double>(now - start_).count();
        const std::string left = done > 0 ? "about " + minutesAndSeconds(wall / done * (all - done)) + " left" : "";
        std::fprintf(stderr, "\r\033[Kclip %d of %d  %s  %s", clip + 1, clips_, file.c_str(), left.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear()
    {
        if (drawn_)
            std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }

private:
    int clips_, framesEach_;
    bool enabled_, drawn_ = false;
    Clock::time_point start_ = Clock::now(), lastDraw_{};
};

// A file being written, removed again unless it was put in place.
struct Temporary {
    fs::path path;
    bool placed = false;
    ~Temporary()
    {
        std::error_code ec;
        if (!placed)
            fs::remove(path, ec);
    }
};

// The folders made for the pack, removed again when it fails before its first clip is in place.
class MadeFolders {
public:
    explicit MadeFolders(const fs::path& dir)
    {
        std::error_code ec;
        for (fs::path at = dir; !at.empty() && !fs::exists(at, ec); at = at.parent_path())
            made_.push_back(at);  // innermost first
    }
    ~MadeFolders()
    {
        std::error_code ec;
        for (const fs::path& folder : made_)
            if (!kept_ && fs::is_empty(folder, ec))
                fs::remove(folder, ec);
    }
    void keep() { kept_ = true; }

private:
    std::vector<fs::path> made_;
    bool kept_ = false;
};

uintmax_t fileSize(const fs::path& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The clips' length: beats at a tempo, or seconds; refused where no speed gives it.
struct PackLength {
    double bpm, seconds, beats;
};

PackLength packLength(const PackOptions& o)
{
    const double bpm = o.bpm > 0 ? o.bpm : kDefaultBpm;
    const double seconds = o.seconds > 0 ? o.seconds : (o.beats > 0 ? o.beats : kDefaultBeats) * 60 / bpm;
    const double beats = seconds * bpm / 60;
    if (seconds < kShortestPass - 1e-9 || seconds > kLongestPass + 1e-9) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "a pass of %s beats at %s BPM lasts %.3f s; passes last %.2f to %.2f s (speed 1 to 0): "
                      "give %s",
                      numberText(beats).c_str(), numberText(bpm).c_str(), seconds, kShortestPass, kLongestPass,
                      seconds < kShortestPass ? "more beats or a slower tempo" : "fewer beats or a faster tempo");
        throw Error(o.seconds > 0 ? "--seconds " + numberText(o.seconds) + ": passes last 0.36 to 4.12 s" : text);
    }
    return {bpm, seconds, beats};
}

// The user's --set on top of every clip, but not the values the pack sets itself (a SHAPE clip
// takes a Spread Type, a straight one a Shape Type): the values, and each as the manifest says it.
struct CommonSettings {
    std::vector<Assignment> values;
    std::vector<std::string> texts;
};

CommonSettings commonSettings(const PackOptions& o, const std::vector<ParameterInfo>& table,
                              const std::vector<PackClip>& clips)
{
    std::set<std::string> packSets;
    for (const PackClip& clip : clips)
        for (const auto& set : clip.sets)
            packSets.insert(set.first);
    CommonSettings common;
    for (const Setting& set : splitSettings(o.setup)) {
        const ParameterInfo& p = findParameter(table, set.name);
        if (packSets.count(p.name))
            throw Error("--set " + quote(set.name + "=" + set.value) + ": the pack sets " + p.name +
                        " for each clip (--only chooses the clips, --beats or --seconds their length)");
        const std::vector<Assignment> values = parseSetting(table, set.name, set.value);
        common.values.insert(common.values.end(), values.begin(), values.end());
        common.texts.push_back(p.name + "=" + set.value);
    }
    return common;
}

// What every clip of the pack is drawn with and written as.
struct PackRun {
    const Plugin& plugin;
    RenderTarget& target;
    ProcessInputs& inputs;
    const VideoCodec& codec;
    Container container;
    int width, height;
    double fps;
    PackProgress& progress;
};

// The clip's timeline: its values at frame 0 (the user's first), and its pass pressed there. The
// settings as the manifest lists them into *settings.
void clipTimeline(const PackClip& clip, const std::vector<ParameterInfo>& table, const CommonSettings& common,
                  Timeline* timeline, std::string* settings)
{
    timeline->events.clear();
    TimedEvent start;
    start.sets = common.values;
    *settings = "press " + clip.button;
    for (const auto& set : clip.sets) {
        const std::vector<Assignment> values = parseSetting(table, set.first, set.second);
        start.sets.insert(start.sets.end(), values.begin(), values.end());
        *settings += "; " + set.first + "=" + set.second;
    }
    for (const std::string& text : common.texts)
        *settings += "; " + text;
    timeline->events.push_back(start);
    TimedEvent press;
    press.button = int(findButton(table, clip.button).index);
    timeline->events.push_back(press);
}

// Draws clip number index into file (a temporary name), its frame for the sheet into sheet; false
// when interrupted.
bool drawClip(const PackRun& run, const Timeline& timeline, const PackClip& clip, size_t index,
              const fs::path& file, const std::string& shownName, std::vector<SheetFrame>* sheet)
{
    const double clipSeconds = timeline.frames / run.fps;
    const int sheetFrame = int(timeline.frames * clip.sheetAt);
    VideoEncoder encoder(file, run.width, run.height, run.fps, clipSeconds, "", run.codec, run.container);
    if (!encoder.started())
        throw Error("cannot write " + quote(shownName) + ": " + encoder.problem());
    std::string problem;
    FrameQueue encoding(
        [&](int, const Image& image) {
            if (problem.empty())
                problem = encoder.add(image);
            return problem.empty() ? std::string() : "cannot write " + quote(shownName) + ": " + problem;
        },
        4);
    Session session(run.plugin, run.target.framebuffer(), [&] { run.progress.clear(); });
    const Stage stage{session, run.target, run.inputs, nullptr};
    startInstance(timeline, stage, run.width, run.height);
    int frame = 0;
    const bool whole = renderFrames(timeline, stage, [&](double at, Image image) {
        if (frame == sheetFrame)
            sheet->push_back({int(index), at, sheetThumbnail(image, 160), clip.name});
        encoding.push(frame, std::make_shared<const Image>(std::move(image)));
        run.progress.update(int(index), shownName, ++frame);
    });
    session.deinstantiate();
    if (!whole)
        return false;
    encoding.finish();
    const AnimationResult written = encoder.finish();
    if (!written.written)
        throw Error("cannot write " + quote(shownName) + ": " + written.problem);
    return !platform::StopSignals::stopRequested();
}

// The contact sheet of the clips made: one row per kind, one column per spread type.
void writeSheet(const fs::path& dir, const std::vector<SheetFrame>& sheet, int columns, const std::string& title)
{
    if (sheet.empty())
        return;
    const fs::path sheetPath = dir / kSheet, sheetTemporary = uniqueSibling(sheetPath, "writing");
    if (!savePng(sheetTemporary.string(), contactSheet(sheet, title, {columns, 160, 1})))
        throw Error("cannot write " + quote(sheetTemporary.string()));
    std::error_code ec;
    fs::rename(sheetTemporary, sheetPath, ec);
    if (ec)
        throw Error("cannot put " + quote(sheetPath.string()) + " in place: " + ec.message());
}

}  // namespace

int runPack(const std::vector<std::string>& args)
{
    const Clock::time_point began = Clock::now();
    const PackOptions o = parsePackOptions(args);
    const fs::path dir = fs::absolute(o.out).lexically_normal();
    Manifest manifest(dir);  // refuses a folder that is not a pack's before anything else
    const std::unique_ptr<Plugin> plugin = loadPlugin(o.setup);
    const PluginRecord& record = plugin->record();
    const std::vector<ParameterInfo>& table = plugin->parameters();
    if (record.maxInputs > 0)
        throw Error("pack draws with a source (over transparency), and " + record.name +
                    " is an effect: give --plugin a source library");
    const int width = o.setup.width, height = o.setup.height;
    const PackLength length = packLength(o);
    const double speed = std::clamp(speedFor(length.seconds), 0.0, 1.0);
    const std::vector<PackClip> clips = onlyThese(packClips(table, speed), o.only);
    const CommonSettings common = commonSettings(o, table, clips);
    // H.264 in MP4, as every player takes it; the others in QuickTime, the only container they go in.
    const VideoCodec& named = findVideoCodec(o.codec.empty() ? "hap-alpha" : o.codec);
    const Container container = named.mp4 ? Container::Mp4 : Container::Mov;
    const VideoCodec& codec = chooseVideoCodec(named.name, container, true, width, height, "pack");
    const std::string extension = extensionOf(container);

    Timeline timeline;
    timeline.fps = o.fps;
    timeline.frames = std::max(1, int(std::lround(length.seconds * o.fps)));
    const double clipSeconds = timeline.frames / o.fps;

    std::error_code ec;
    MadeFolders folders(dir);
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        throw Error("cannot make the folder " + quote(dir.string()) + ": " + ec.message());

    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    if (!context)
        throw Error(reason);
    RenderTarget target(width, height);
    ProcessInputs inputs(record, Image());
    PackProgress progress(int(clips.size()), timeline.frames, platform::isTerminal(stderr));
    const PackRun run{*plugin, target, inputs, codec, container, width, height, o.fps, progress};

    std::vector<SheetFrame> sheet;
    uintmax_t bytes = 0;
    // Ctrl+C, SIGTERM or the terminal closed (SIGHUP) stops the pack after the clip being made.
    const platform::StopSignals stopSignals;
    for (size_t i = 0; i < clips.size() && !platform::StopSignals::stopRequested(); ++i) {
        const PackClip& clip = clips[i];
        const std::string file = clip.name + extension;
        const fs::path final = dir / file;
        Temporary temporary{uniqueSibling(final, "writing")};
        temporary.path += extension;
        std::string settings;
        clipTimeline(clip, table, common, &timeline, &settings);
        if (!drawClip(run, timeline, clip, i, temporary.path, file, &sheet)) {
            if (!sheet.empty() && sheet.back().index == int(i))
                sheet.pop_back();
            break;
        }
        fs::rename(temporary.path, final, ec);
        temporary.placed = !ec;
        if (ec)
            throw Error("cannot put " + quote(final.string()) + " in place: " + ec.message());
        folders.keep();
        bytes += fileSize(final);
        char row[160];
        std::snprintf(row, sizeof row, "%d,%.3f,%s,%s,%s,%dx%d,%s,", timeline.frames, clipSeconds,
                      numberText(clipSeconds * length.bpm / 60).c_str(), numberText(length.bpm).c_str(),
                      numberText(o.fps).c_str(), width, height, codec.name);
        manifest.add(file, csvField(file) + "," + row + csvField(settings));
        manifest.write();
    }
    progress.clear();

    char title[200];
    std::snprintf(title, sizeof title, "%s  %zu CLIPS  %dx%d  %s  %s BEATS AT %s BPM  %d FRAMES AT %s FPS",
                  record.name.c_str(), sheet.size(), width, height, codec.title, numberText(length.beats).c_str(),
                  numberText(length.bpm).c_str(), timeline.frames, numberText(o.fps).c_str());
    writeSheet(dir, sheet, int(findParameter(table, "Spread Type").elements.size()), title);
    if (platform::StopSignals::stopRequested())
        throw Error("interrupted: the " + std::to_string(sheet.size()) + " of " + std::to_string(clips.size()) +
                    " clips made are in " + quote(o.out) + ", listed in " + kManifest);

    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("%s: %zu clips in %s, %s %dx%d, %d frames at %s fps each (%.3f s: %s beats at %s BPM), %.1f MB, "
                "made in %s\n",
                record.name.c_str(), clips.size(), o.out.c_str(), codec.title, width, height, timeline.frames,
                numberText(o.fps).c_str(), clipSeconds, numberText(clipSeconds * length.bpm / 60).c_str(),
                numberText(length.bpm).c_str(), bytes / 1e6, minutesAndSeconds(wall).c_str());
    std::printf("  contact sheet  %s\n", (fs::path(o.out) / kSheet).string().c_str());
    std::printf("  manifest       %s\n", (fs::path(o.out) / kManifest).string().c_str());
    return 0;
}

std::string packHelp() { return packOptions().help(); }

}  // namespace host
