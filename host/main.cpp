// veilrun-host: a command-line FFGL 2.x host. It loads a plug-in library by path, exactly as a VJ
// host does, and shows what it declares (info), what it draws (render), or plays it live (play).
// Each command declares its options in one table, from which its parser and its --help are made.
#include "host/bench/BenchCommand.h"
#include "host/core/Error.h"
#include "host/core/Options.h"
#include "host/core/Text.h"
#include "host/play/PlayCommand.h"
#include "host/render/RenderCommands.h"
#include "platform/System.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

std::string infoHelp()
{
    return "usage: veilrun-host info [LIBRARY]\n"
           "  The plug-in record and the parameter table of an FFGL 2.x plug-in library; LIBRARY defaults to the\n"
           "  built effect, \"Zentaline Veilrun\".\n";
}

struct Command {
    const char* name;
    const char* summary;  // one line for the overview
    int (*run)(const std::vector<std::string>& args);
    std::string (*help)();
};

const Command kCommands[] = {
    {"info", "the plug-in record and parameter table of a library", host::runInfo, infoHelp},
    {"render", "frames through the plug-in offline, frame-exact, into a directory (and a video)", host::runRender,
     host::renderHelp},
    {"play", "the plug-in live in a window with a control panel", host::runPlay, host::playHelp},
    {"pack", "a folder of clips for VJ software, one pass each, from the source", host::runPack, host::packHelp},
    {"bench", "frame times of the plug-in as ratios to a pass-through", host::runBench, host::benchHelp},
};

// The commands, one line each, then each command's usage and options.
std::string overview()
{
    std::string text = "usage: veilrun-host COMMAND [options]   (veilrun-host COMMAND --help: one command's options)\n\n";
    for (const Command& c : kCommands) {
        const std::string name = c.name;
        text += "  " + name + std::string(8 - name.size(), ' ') + c.summary + "\n";
    }
    for (const Command& c : kCommands)
        text += "\n" + c.help();
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(overview().c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    platform::waitableChildren();  // ffmpeg's exit status, even under a parent that ignores it
    try {
        for (const Command& c : kCommands) {
            if (command != c.name)
                continue;
            if (host::asksForHelp(args)) {
                std::fputs(c.help().c_str(), stdout);
                return 0;
            }
            return c.run(args);
        }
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
