// veilrun-host: a command-line FFGL 2.x host. It loads a plug-in library by path, exactly as a VJ
// host does, and shows what it declares (info), what it draws (render), or plays it live (play).
#include "host/bench/BenchCommand.h"
#include "host/core/Error.h"
#include "host/core/Text.h"
#include "host/play/PlayCommand.h"
#include "host/render/RenderCommands.h"
#include "platform/System.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char* const kUsage = R"(usage:
  veilrun-host info [LIBRARY]
      The plug-in record and the parameter table of an FFGL 2.x plug-in library.
  veilrun-host render [options]
      Renders frames through the plug-in offline, frame-exact, into a directory.
  veilrun-host play [options]
      Plays the plug-in live in a window with a control panel.
  veilrun-host pack --out DIR [options]
      A clip pack for VJ software: the source draws one clip per straight kind and spread type
      and one per shape, each one pass long, with a manifest and a contact sheet.
  veilrun-host bench [--plugin LIBRARY] [--size WxH]... [--rounds N] [--cpu-time]
      Frame times of the plug-in as ratios to a one-read pass-through (the floor), cases taking
      turns in N rounds (default 5) at each size (default 1920x1080 and 640x360); fails when a
      frame after the first allocates on the heap. --cpu-time times the frames by the CPU time
      of the whole process instead of the wall clock, llvmpipe drawing on one thread: steadier
      on a busy machine.

LIBRARY defaults to the built effect, "Zentaline Veilrun".

render options:
  --plugin LIBRARY        the plug-in library (default: the built effect)
  --size WxH              output size in pixels (default: the input's size, else 640x360)
  --input IMAGE|CLIP      PNG or JPEG input picture, or a video clip (any file ffprobe reads as one),
                          frame i of the render showing the clip at i / fps (the clip starts
                          again after its end); default: a built-in test card; effects only
  --set NAME=VALUE        a parameter by its name: a number, an option element by name or index,
                          on/off for a toggle, #rrggbb[aa] for a colour; NAME=VALUE@SECONDS sets
                          it at that time instead of at the start
  --press NAME@SECONDS    presses a button at that time, releasing it on the next frame;
                          NAME@bar:N and NAME@beat:N press it on bar or beat N (from 1 at the
                          downbeat) of --bpm
  --bpm BPM               hands the plug-in this tempo (20 to 999) before every frame (beat info,
                          its bar phase at the frame's time)
  --downbeat SECONDS      where the first bar starts (default 0)
  --fps N                 frames per second (default: the clip's rate, else 30)
  --duration SECONDS      length of the render (default: the clip's length, else 5)
  --out DIR               where the frames, frames.csv, contact-sheet.png, animation.mp4 and a
                          smaller animation.gif go (default out/render); an earlier render there
                          is replaced
  --no-frames             leaves the PNG frames out (a long render); the rest is still written
  --no-animation          leaves animation.mp4 and animation.gif out
  --video FILE            the video as well (.mp4 or .mov), with a clip's sound (cut or padded
                          with silence)
  --codec CODEC           the video's codec: h264, hap, hap-alpha, hap-q or prores-4444 (default:
                          H.264 in .mp4; in .mov HAP Alpha for a source, HAP for an effect); HAP
                          wants sizes in multiples of 4, and alpha is kept straight
  --preset FILE           NAME=VALUE lines (as play saves them) set at the start, before --set

The render is offline: frame i is at exactly i / fps, and the host hands that time to the plug-in
before drawing it, so frames follow as fast as the GL goes and the same command gives the same
frames. Presses and timed values land on the first frame at or after their time. The MP4 has a
constant rate: its length is frames / fps.

play options:
  --plugin LIBRARY        the plug-in library (default: the built effect)
  --size WxH              the show's size: what the plug-in draws (default: the input's size, else
                          960x540); windows show it with its aspect kept
  --input IMAGE|CLIP      a picture, or a video clip that loops at its own rate; effects only
  --set NAME=VALUE        a parameter's value at the start, as for render
  --fill                  fill the show and the windows, cutting what overhangs (default: bars)
  --output [MONITOR]      the picture alone, full screen on MONITOR (a number from 1 or a name;
                          default: the first the control window is not on); with one monitor, a
                          second window
  --record FILE           records what the output shows (.mp4 or .mov), with the clip's sound
  --codec CODEC           the recording's codec, as for render --video
  --print-panel           prints the control panel's rows as its first frame draws them
  --osc PORT              takes OSC on this UDP port: /veilrun/<parameter, spaces as _> with a
                          value as --set takes it (a float, an element's name, on/off); 1 presses
                          a button
  --midi PORT             takes MIDI from the first input port whose name holds PORT (or port
                          number PORT), over JACK when a JACK server runs, else ALSA
  --preset FILE           starts from this preset when it exists (values, MIDI and OSC
                          bindings); S or the panel's Save writes it (default ./veilrun.preset)
  --print-fps             prints the show's average frame rate at the end
  --bpm BPM               hands the plug-in this tempo (20 to 999) before every frame, the bar
                          starting as the show starts (T taps another, R moves the downbeat)
keys: 1-9 press the plug-in's buttons in host order, S saves the preset, F1 hides the panel,
F full screen, O opens or closes the output, T taps the tempo, R marks the downbeat now, Esc
cancels an edit in the panel, else quits.
Right-click a control for MIDI learn: the next note, control change
or unknown OSC address moves it.

pack options:
  --out DIR               the folder of clips (new, empty or an earlier pack's; clips already
                          there are replaced one by one, the others kept)
  --plugin LIBRARY        a source library (default: the built source, "Zentaline VeilrunSource")
  --size WxH              the clips' size (default 1920x1080)
  --fps N                 frames per second (default 30)
  --codec CODEC           as for render (default hap-alpha, in .mov; h264 goes in .mp4)
  --bpm B --beats N       each clip N beats long at B BPM (default 2 beats at 120 BPM)
  --seconds S             each clip S seconds long instead (0.36 to 4.12)
  --set NAME=VALUE        a value on top of every clip's own
  --only NAME[,NAME...]   only the clips whose names begin so (UP-Ripple, SHAPE-, DOWN)
Ctrl+C stops the pack: the clip being made is dropped, the clips finished stay, in the manifest.
)";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    platform::waitableChildren();  // ffmpeg's exit status, even under a parent that ignores it
    try {
        if (command == "info")
            return host::runInfo(args);
        if (command == "render")
            return host::runRender(args);
        if (command == "pack")
            return host::runPack(args);
        if (command == "play")
            return host::runPlay(args);
        if (command == "bench")
            return host::runBench(args);
        throw host::Error("unknown command " + host::quote(command) + " (veilrun-host --help)");
    } catch (const host::Error& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "veilrun-host: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "veilrun-host: unexpected failure: %s\n", e.what());
    }
    return 1;
}
