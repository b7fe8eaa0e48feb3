/*
 * Turns command-line options into a loaded plug-in and its opened inputs. addInput() fills the two
 * input slots in order, loadPlugin() picks the library and checks the number of inputs against its
 * record, and openInput() then reads the pictures and settles the frame size. openInput() relies
 * on that check: it does not itself complain about inputs a plug-in cannot take, it just leaves
 * them unopened.
 */
#include "host/media/Setup.h"

#include "host/core/Error.h"
#include "platform/System.h"

#include <filesystem>

namespace host {

namespace {

// Next to the host in the build tree (host/../NAME/NAME.so), else where it was built.
std::string builtPlugin(const std::string& name, const std::string& builtAt)
{
    // The copy beside the running host wins, so a build tree that was moved still finds its own
    // plug-ins. The compiled-in path serves when the executable's path is unknown or no such file
    // is there; it is returned without a check.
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

std::string defaultMixer() { return builtPlugin(VEILRUN_MIXER_NAME, VEILRUN_MIXER_PATH); }

void addInput(SetupOptions* o, const std::string& path)
{
    if (!o->secondInput.empty())
        throw Error("--input given three times: a mixer takes two (--input BELOW --input LAYER), an effect one");
    (o->input.empty() ? o->input : o->secondInput) = path;
}

// The library has to be loaded before the inputs can be judged, since only its record tells
// source, effect and mixer apart. A mixer passes with no input or with two; an effect with none or
// one; a source with none.
std::unique_ptr<Plugin> loadPlugin(const SetupOptions& o)
{
    // Two inputs and no library named: the built mixer.
    const bool mixer = o.plugin == defaultPlugin() && !o.secondInput.empty();
    std::unique_ptr<Plugin> plugin = Plugin::load(mixer ? defaultMixer() : o.plugin);
    const PluginRecord& r = plugin->record();
    if (r.maxInputs == 0 && !o.input.empty())
        throw Error("--input: " + r.name + " is a source and takes no input");
    if (r.isMixer() && !o.input.empty() && o.secondInput.empty())
        throw Error("--input: " + r.name + " is a mixer and takes two: --input BELOW --input LAYER (input 0 shows at "
                    "Mix 0, input 1 at Mix 1)");
    if (!r.isMixer() && !o.secondInput.empty())
        throw Error("--input given twice: " + r.name + " is " + (r.maxInputs == 0 ? "a source" : "an effect") +
                    " and takes one; two are for a mixer");
    return plugin;
}

std::vector<Setting> splitSettings(const SetupOptions& o)
{
    std::vector<Setting> settings;
    for (const std::string& set : o.sets)
        settings.push_back(splitSetting(set));
    return settings;
}

namespace {

// A clip (its first frame into *picture) or a still, premultiplied.
std::unique_ptr<Clip> openOne(const std::string& path, bool loopingClip, double clipRate, Image* picture)
{
    if (isClipPath(path)) {
        auto clip = std::make_unique<Clip>(path, loopingClip, clipRate);
        *picture = clip->next();
        return clip;
    }
    *picture = loadImage(path);
    // Four bytes make a pixel, so a quarter of the byte count is the number of pixels.
    premultiply(picture->pixels.data(), picture->pixels.size() / 4);
    return nullptr;
}

// The test card with its colours turned over: a layer that differs from the card everywhere.
Image negativeCard(int width, int height)
{
    Image card = testCard(width, height);
    // Steps pixel by pixel and turns over the three colour bytes (32 becomes 223); the fourth,
    // alpha, stays as it is.
    for (size_t i = 0; i < card.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            card.pixels[i + c] = uint8_t(255 - card.pixels[i + c]);
    return card;
}

}  // namespace

HostInput openInput(const PluginRecord& record, const SetupOptions& o, int defaultWidth, int defaultHeight,
                    bool loopingClip, double clipRate)
{
    HostInput in;
    const bool takesInput = record.maxInputs > 0;
    if (takesInput && !o.input.empty())
        in.clip = openOne(o.input, loopingClip, clipRate, &in.picture);
    // Input 1's clip at the rate input 0's comes at, so that both keep the render's time.
    if (record.isMixer() && !o.secondInput.empty())
        in.secondClip = openOne(o.secondInput, loopingClip, clipRate < 0 && in.clip ? in.clip->fps() : clipRate,
                                &in.secondPicture);
    // Width and height are settled separately: a given width of 640 with height 0 over a 1920x1080
    // input gives 640x1080. The picture itself is not resized here. Both must be known before the
    // test cards below, which are drawn at this size.
    in.width = o.width ? o.width : (in.picture.width ? in.picture.width : defaultWidth);
    in.height = o.height ? o.height : (in.picture.height ? in.picture.height : defaultHeight);
    if (takesInput && o.input.empty())
        in.picture = testCard(in.width, in.height);
    // Reached for a mixer with no inputs at all, as loadPlugin() refuses one with a single input.
    if (record.isMixer() && o.secondInput.empty())
        in.secondPicture = negativeCard(in.width, in.height);
    return in;
}

}  // namespace host
