/*
 * Turns the arguments of the render command into a RenderOptions. A table pairs the text that
 * describes each option with a small function that stores its value, so parsing and help work from
 * the same rows. parseRenderOptions starts from the struct's defaults, runs the table over the
 * arguments and then checks options against each other. Those checks wait until parsing is done
 * because the options may come in any order.
 */
#include "host/render/RenderOptions.h"

#include "host/core/Error.h"
#include "host/media/VideoCodec.h"

namespace host {

namespace {

using Row = OptionRow<RenderOptions>;
using Value = const std::string&;

// The raw string keeps its line breaks, so its layout here is the layout of the text. By the rule
// it states, frame 45 at 30 fps is at 1.5 s, and 150 frames make an MP4 of 5 s.
const CommandText kCommand = {
    "veilrun-host render [options]",
    "Renders frames through the plug-in offline, frame-exact, into a directory: PNG frames, their times, a "
    "contact sheet and animations, and a video when asked.",
    R"(The render is offline: frame i is at exactly i / fps, and the host hands that time to the plug-in
before drawing it, so frames follow as fast as the GL goes and the same command gives the same
frames. Presses and timed values land on the first frame at or after their time. The MP4 has a
constant rate: its length is frames / fps.
)"};

// An empty second field marks a switch, whose function ignores the value. --set and --press
// append, so repeats keep their command-line order. Numbers are range-checked as they are stored,
// while presses, mix keys and the codec are kept as typed.
const std::vector<Row> kRows = {
    {"--plugin", "LIBRARY", "the plug-in library (default: the built effect; with two --input, the built mixer)",
     [](RenderOptions& o, Value v) { o.setup.plugin = v; }},
    {"--size", "WxH", "output size in pixels (default: the input's size, else 640x360)",
     [](RenderOptions& o, Value v) { parseSize(v, &o.setup.width, &o.setup.height); }},
    {"--input", "IMAGE|CLIP",
     "PNG or JPEG input picture, or a video clip (any file ffprobe reads as one), frame i of the render showing "
     "the clip at i / fps (the clip starts again after its end); default: a built-in test card; effects and "
     "mixers only. A mixer takes two: --input BELOW --input LAYER (input 0 shows at Mix 0, input 1 at Mix 1)",
     [](RenderOptions& o, Value v) { addInput(&o.setup, v); }},
    {"--set", "NAME=VALUE",
     "a parameter by its name: a number, an option element by name or index, on/off for a toggle, #rrggbb[aa] "
     "for a colour; NAME=VALUE@SECONDS sets it at that time instead of at the start",
     [](RenderOptions& o, Value v) { o.setup.sets.push_back(v); }},
    {"--press", "NAME@SECONDS",
     "presses a button at that time, releasing it on the next frame; NAME@bar:N and NAME@beat:N press it on bar "
     "or beat N (from 1 at the downbeat), NAME@every:N every N beats (N from 1/4) from the downbeat to the end, "
     "on the tempo of --bpm or --beats",
     [](RenderOptions& o, Value v) { o.presses.push_back(v); }},
    {"--bpm", "BPM",
     "hands the plug-in this tempo (20 to 999) before every frame (beat info, its bar phase at the frame's time)",
     [](RenderOptions& o, Value v) { o.bpm = numberIn("--bpm", v, 20, 999, "beats per minute from 20 to 999"); }},
    {"--beats", "",
     "the tempo of the clip's sound (--input CLIP): its beats found before the first frame, handed over as --bpm "
     "is and counted by bar:N, beat:N and every:N, run after run of the clip",
     [](RenderOptions& o, Value) { o.beats = true; }},
    {"--downbeat", "SECONDS", "where the first bar starts (default 0 with --bpm, the first beat with --beats)",
     [](RenderOptions& o, Value v) {
         // The lower bound of 0 keeps negative values out, so the default of -1 can only mean that
         // the option was not given.
         o.downbeat = numberIn("--downbeat", v, 0, 36000, "the seconds of the first bar, from 0");
     }},
    {"--fps", "N", "frames per second (default: the clip's rate, else 30)",
     [](RenderOptions& o, Value v) { o.fps = positiveNumber("--fps", v, 240); }},
    {"--duration", "SECONDS", "length of the render (default: the clip's length, else 5)",
     [](RenderOptions& o, Value v) { o.duration = positiveNumber("--duration", v, 36000); }},
    {"--out", "DIR",
     "where the frames, frames.csv, contact-sheet.png, animation.mp4 and a smaller animation.gif go (default "
     "out/render); an earlier render there is replaced",
     [](RenderOptions& o, Value v) { o.out = v; }},
    {"--no-frames", "", "leaves the PNG frames out (a long render); the rest is still written",
     [](RenderOptions& o, Value) { o.pngFrames = false; }},
    {"--no-animation", "", "leaves animation.mp4 and animation.gif out",
     [](RenderOptions& o, Value) { o.animation = false; }},
    {"--video", "FILE", "the video as well (.mp4 or .mov), with a clip's sound (cut or padded with silence)",
     [](RenderOptions& o, Value v) { o.video = v; }},
    {"--codec", "CODEC",
     "the video's codec: h264, hap, hap-alpha, hap-q or prores-4444 (default: H.264 in .mp4; in .mov HAP Alpha "
     "for a source, HAP for an effect); HAP wants sizes in multiples of 4, and alpha is kept straight",
     [](RenderOptions& o, Value v) { o.codec = v; }},
    {"--mix", "VALUE@TIME,...",
     "a mixer's Mix over time: keys of a value from 0 to 1 at a time (seconds, beat:N or bar:N), linear between "
     "keys, held outside them",
     [](RenderOptions& o, Value v) { o.mix = v; }},
    {"--preset", "FILE", "NAME=VALUE lines (as play saves them) set at the start, before --set",
     [](RenderOptions& o, Value v) { o.preset = v; }},
};

}  // namespace

// Built on the first call and kept until the process ends, so the reference stays valid. kRows is
// itself filled during static initialisation, so a static initialiser in another file must not
// call this.
const OptionTable<RenderOptions>& renderOptions()
{
    static const OptionTable<RenderOptions> table{kCommand, kRows};
    return table;
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    // Every field starts at its default, and the checks below read those defaults as "not given".
    RenderOptions o;
    renderOptions().parse(args, o);
    // Comparing bpm with 0 exactly is sound: it is either the untouched default or a number from
    // 20 to 999. With --downbeat 1.5 alone, downbeat is 1.5, bpm is 0 and beats is false, so this
    // throws.
    if (o.downbeat >= 0 && o.bpm == 0 && !o.beats)
        throw Error("--downbeat needs --bpm or --beats");
    if (o.beats && o.bpm > 0)
        throw Error("--bpm and --beats are two tempos: give one");
    // The default is a real directory, so an empty value here was typed as one.
    if (o.out.empty())
        throw Error("--out needs a directory");
    // Stands before the name lookup, so a codec without a video gets this message even when its
    // name is unknown too.
    if (!o.codec.empty() && o.video.empty())
        throw Error("--codec " + quote(o.codec) + " goes with --video FILE, the video it writes");
    // The result is dropped because only the check of the name matters here. An empty codec skips
    // it, since that asks for the default.
    if (!o.codec.empty())
        findVideoCodec(o.codec);  // a name it does not know is told before anything else
    return o;
}

}  // namespace host
