#include "host/media/Setup.h"

#include "host/core/Error.h"
#include "platform/System.h"

#include <filesystem>

namespace host {

namespace {

// Next to the host in the build tree (host/../NAME/NAME.so), else where it was built.
std::string builtPlugin(const std::string& name, const std::string& builtAt)
{
    const std::filesystem::path self = platform::executablePath();
    if (!self.empty()) {
        const std::filesystem::path beside = self.parent_path().parent_path() / name / (name + VEILRUN_MODULE_SUFFIX);
        std::error_code ec;
        if (std::filesystem::is_regular_file(beside, ec))
            return beside.string();
    }
    return builtAt;
}

}  // namespace

std::string defaultPlugin() { return builtPlugin(VEILRUN_EFFECT_NAME, VEILRUN_EFFECT_PATH); }

std::string defaultSource() { return builtPlugin(VEILRUN_SOURCE_NAME, VEILRUN_SOURCE_PATH); }

const std::set<std::string> kSetupOptions = {"--plugin", "--size", "--input", "--set"};

bool takeSetupOption(const Option& option, SetupOptions* o)
{
    if (option.name == "--plugin")
        o->plugin = option.value;
    else if (option.name == "--size")
        parseSize(option.value, &o->width, &o->height);
    else if (option.name == "--input")
        o->input = option.value;
    else if (option.name == "--set")
        o->sets.push_back(option.value);
    else
        return false;
    return true;
}

std::unique_ptr<Plugin> loadPlugin(const SetupOptions& o)
{
    std::unique_ptr<Plugin> plugin = Plugin::load(o.plugin);
    if (plugin->record().maxInputs == 0 && !o.input.empty())
        throw Error("--input: " + plugin->record().name + " is a source and takes no input");
    return plugin;
}

std::vector<Setting> splitSettings(const SetupOptions& o)
{
    std::vector<Setting> settings;
    for (const std::string& set : o.sets)
        settings.push_back(splitSetting(set));
    return settings;
}

HostInput openInput(const PluginRecord& record, const SetupOptions& o, int defaultWidth, int defaultHeight,
                    bool loopingClip, double clipRate)
{
    HostInput in;
    const bool takesInput = record.maxInputs > 0;
    if (takesInput && isClipPath(o.input)) {
        in.clip = std::make_unique<Clip>(o.input, loopingClip, clipRate);
        in.picture = in.clip->next();
    } else if (takesInput && !o.input.empty()) {
        in.picture = loadImage(o.input);
        premultiply(in.picture.pixels.data(), in.picture.pixels.size() / 4);
    }
    in.width = o.width ? o.width : (in.picture.width ? in.picture.width : defaultWidth);
    in.height = o.height ? o.height : (in.picture.height ? in.picture.height : defaultHeight);
    if (takesInput && o.input.empty())
        in.picture = testCard(in.width, in.height);
    return in;
}

}  // namespace host
