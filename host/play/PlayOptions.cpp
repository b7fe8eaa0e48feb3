/*
 * Turns play's command line into a PlayOptions. One table holds every option's name, value label,
 * help text and the small function that stores its value, so parsing and the help that playHelp
 * prints come from the same rows. parsePlayOptions runs the table over the arguments first and
 * only then checks the options that depend on each other, because a row sees its own value and
 * cannot know what is still to come. Bad combinations are thrown as Error, which ends runPlay
 * before it makes the show.
 */
#include "host/play/PlayOptions.h"

#include "host/core/Error.h"
#include "host/media/VideoCodec.h"

namespace host {

namespace {

using Row = OptionRow<PlayOptions>;
using Value = const std::string&;

// The keys named here are handled in PlayScreen::takeKeys, and nothing ties the two together: a
// key added or moved there has to be changed here by hand. The last text is a raw string, so its
// line breaks are part of it.
const CommandText kCommand = {
    "veilrun-host play [options]",
    "Plays the plug-in live in a window with a control panel: every display frame the plug-in draws "
    "at the show's size, shown with its aspect kept beside the panel, and on the clean output when it is open.",
    R"(keys: 1-9 press the plug-in's buttons in host order, S saves the preset, F1 hides the panel,
F full screen, O opens or closes the output, T taps the tempo, R marks the downbeat now, Esc
cancels an edit in the panel, else quits (saving what changed since the last save); with a
mixer, G runs Mix to the other end (Go).
Right-click a control for MIDI learn: the next note, control change or unknown OSC address moves it.
The tempo followed is the last source that spoke: --bpm, T, OSC, a MIDI clock on the --midi
inputs, the Link session, the clip's beats or the room's (--listen). While the room's beats are
heard, T moves their grid's phase to the taps and R puts the bar's start on the beat nearest.
)"};

// The functions capture nothing and write only through o. Rows for --set and --midi append,
// keeping the order given, while a row that assigns keeps the last value it is handed. --output
// and --listen set a flag beside their text, so whether the option was asked for does not hang on
// the text being filled. Where a row uses numberIn, the limits stand both as numbers and in words,
// and often in the help too: raising --bpm's 999 means changing all of them.
const std::vector<Row> kRows = {
    {"--plugin", "LIBRARY", "the plug-in library (default: the built effect; with two --input, the built mixer)",
     [](PlayOptions& o, Value v) { o.setup.plugin = v; }},
    {"--size", "WxH",
     "the show's size: what the plug-in draws (default: the input's size, else 960x540); windows show it with "
     "its aspect kept",
     [](PlayOptions& o, Value v) { parseSize(v, &o.setup.width, &o.setup.height); }},
    {"--input", "IMAGE|CLIP",
     "a picture, or a video clip that loops at its own rate; effects and mixers only; a mixer takes two, "
     "--input BELOW --input LAYER",
     [](PlayOptions& o, Value v) { addInput(&o.setup, v); }},
    {"--set", "NAME=VALUE", "a parameter's value at the start, as for render",
     [](PlayOptions& o, Value v) { o.setup.sets.push_back(v); }},
    {"--fill", "", "fill the show and the windows, cutting what overhangs (default: bars)",
     [](PlayOptions& o, Value) { o.fill = true; }},
    {"--output", "[MONITOR]",
     "the picture alone, full screen on MONITOR (a number from 1 or a name; default: the first the control "
     "window is not on); with one monitor, a second window",
     [](PlayOptions& o, Value v) { o.output = true, o.outputMonitor = v; }},
    {"--record", "FILE", "records what the output shows (.mp4 or .mov), with the clip's sound",
     [](PlayOptions& o, Value v) { o.record = v; }},
    {"--codec", "CODEC", "the recording's codec, as for render --video",
     [](PlayOptions& o, Value v) { o.codec = v; }},
    {"--print-panel", "", "prints the control panel's rows as its first frame draws them",
     [](PlayOptions& o, Value) { o.printPanel = true; }},
    {"--osc", "PORT",
     "takes OSC on this UDP port: /veilrun/<parameter, spaces as _> with a value as --set takes it (a float, "
     "an element's name, on/off); 1 presses a button",
     [](PlayOptions& o, Value v) { o.live.oscPort = parseOscPort(v); }},
    {"--osc-address", "ADDRESS",
     "where --osc listens: localhost (the default: this machine alone), an address of one of its interfaces, "
     "or all (every interface: a surface on the network reaches it, and so does anyone else there)",
     [](PlayOptions& o, Value v) { o.live.oscAddress = v; }},
    {"--midi", "PORT",
     "takes MIDI (notes, control changes and its clock) from the first input port whose name holds PORT (or "
     "port number PORT), over JACK when a JACK server runs, else ALSA; may be given again for more ports",
     [](PlayOptions& o, Value v) { o.live.midiPorts.push_back(v); }},
    {"--preset", "FILE",
     "starts from this preset when it exists (values, MIDI and OSC bindings); S or the panel's Save writes it "
     "(default ./veilrun.preset)",
     [](PlayOptions& o, Value v) { o.live.preset = v; }},
    {"--print-fps", "", "prints the show's average frame rate at the end",
     [](PlayOptions& o, Value) { o.printFps = true; }},
    {"--bpm", "BPM",
     "hands the plug-in this tempo (20 to 999) before every frame, the bar starting as the show starts (T taps "
     "another, R moves the downbeat)",
     [](PlayOptions& o, Value v) { o.bpm = numberIn("--bpm", v, 20, 999, "beats per minute from 20 to 999"); }},
    {"--link", "", "joins an Ableton Link session on the local network: the session's tempo while peers are there",
     [](PlayOptions& o, Value) { o.link = true; }},
    {"--beats", "", "follows the beats of the clip's sound (--input CLIP), found while the show runs",
     [](PlayOptions& o, Value) { o.beats = true; }},
    {"--listen", "[NAME]",
     "follows the tempo of the sound at its own JACK input \"veilrun-host:listen\", connected to the first capture "
     "port, or to the first audio output port whose name holds NAME (or port number NAME) whenever one appears",
     [](PlayOptions& o, Value v) { o.listen = true, o.listenPort = v; }},
    {"--downbeat", "SECONDS", "with --beats: the clip's time of a first beat (default: the first beat found)",
     [](PlayOptions& o, Value v) {
         // The lower limit matters beyond the message: parsePlayOptions takes any downbeat of 0 or
         // more as given, so a negative time let through here would pass for the option being
         // absent. Zero itself is a real value, a first beat at the clip's very start.
         o.downbeat = numberIn("--downbeat", v, 0, 36000, "the clip's seconds of a first beat, from 0");
     }},
    {"--go-beats", "N",
     "a mixer's Go (G, or its pad) runs Mix to the other end over N beats (default 4, a bar) from the next beat",
     [](PlayOptions& o, Value v) { o.goBeats = numberIn("--go-beats", v, 0.25, 64, "beats from 1/4 to 64"); }},
    {"--go-seconds", "SECONDS", "the same without a tempo, over this many seconds (default 2)",
     [](PlayOptions& o, Value v) { o.goSeconds = numberIn("--go-seconds", v, 0, 60, "seconds from 0 to 60"); }},
};

}  // namespace

const OptionTable<PlayOptions>& playOptions()
{
    // Built on the first call and shared by later ones, so parsing and help read the same table.
    // Call it only once static initialisation is over: kRows is a vector filled at start-up, and
    // an initialiser in another file may run before that.
    static const OptionTable<PlayOptions> table{kCommand, kRows};
    return table;
}

PlayOptions parsePlayOptions(const std::vector<std::string>& args)
{
    PlayOptions o;
    playOptions().parse(args, o);
    // Checked after the whole line is read, so the order of the two options does not matter: in
    // --codec X --record a.mov the record path is still empty when the codec's row runs, yet the
    // pair is accepted here.
    if (!o.codec.empty() && o.record.empty())
        throw Error("--codec " + quote(o.codec) + " goes with --record FILE, the recording it writes");
    // With --downbeat 0 alone, 0 >= 0 holds and beats is false, so it is refused; adding --beats
    // before or after it lets it through.
    if (o.downbeat >= 0 && !o.beats)
        throw Error("--downbeat goes with --beats (R marks the downbeat while playing)");
    // The result is dropped, as only the throw is wanted here; the codec travels on as text to the
    // recorder. An Error raised later, while startRecording makes the recorder, is caught there
    // and the show runs on unrecorded, so a mistyped name has to be found now to stop play. An
    // empty name skips the lookup and is passed on empty.
    if (!o.codec.empty())
        findVideoCodec(o.codec);  // a name it does not know ends play before the window opens
    return o;
}

}  // namespace host
