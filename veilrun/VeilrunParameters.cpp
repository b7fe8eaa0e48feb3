// The effect's construction: its shader header, its log name and the host parameter table, in
// host order. The order fixes every host index.
#include "veilrun/Veilrun.h"

#include "shaders/Shaders.h"
#include "veilrun/OptionTable.h"

#include <string>

namespace veilrun {
namespace {

// What every program's text holds before its body: the option elements' names, then the common
// header. Made once.
const char* programHeader()
{
    // The static keeps the string alive after the call, so the pointer handed to fx::Base stays
    // valid, and every instance shares it.
    static const std::string header = glslNames() + shaders::kCommon;
    return header.c_str();
}

// The option parameters' elements, from the option table.
constexpr auto kSpreadTypeNames = elementNames(kSpreadTypeRows);
constexpr auto kShapeNames = elementNames(kShapeRows);
constexpr auto kColorModeNames = elementNames(kColorModeRows);
constexpr auto kMirrorModeNames = elementNames(kMirrorModeRows);
// The defaults.
constexpr int kShapeCircle = table::indexOf(kShapeRows, "SHAPE_CIRCLE");
// Looked up by name at compile time, so the default follows its row when rows are added or moved.
constexpr int kColorIndividual = table::indexOf(kColorModeRows, "COLOR_INDIVIDUAL");
constexpr int kMirrorOff = table::indexOf(kMirrorModeRows, "MIRROR_OFF");

}  // namespace

// programHeader() runs before the base exists, which works because it is a free function touching
// no member. mixer is const and so set here, before the body branches on it. Input counts 0 and 1
// both get the effect's table; only kMixerInputs gives the mixer's.
Veilrun::Veilrun(uint32_t inputCount)
    : fx::Base(inputCount, programHeader(), "Zentaline"), mixer(inputCount == kMixerInputs)
{
    // Must come before any record(): the array starts as zeros, and 0 is a real host index.
    // declareMixParameters also looks for this mark to point undeclared parameters at its spare 0
    // value.
    paramIndex.fill(kNotDeclared);
    if (mixer)
        declareMixParameters();
    else
        declareParameters();
}

Veilrun::~Veilrun() = default;

// The groups the effect and the mixer share, in host order, each recording its host indices.
void Veilrun::declareSpread()
{
    // Both tables call this, but at different places: after eight buttons in the effect, after Mix
    // and Wipe in the mixer. The same Param therefore has a different host index in each, so go
    // through hostIndex().
    setGroup("Spread");
    record(Param::SpreadType, addOption("Spread Type", kSpreadTypeNames.data(), kSpreadTypeNames.size(), kSpreadLinear));
    record(Param::SpreadAmount, addFloat("Spread Amount", 0.3f, 0.0f, 1.0f));
    record(Param::SpreadScale, addFloat("Spread Scale", 0.4f, 0.0f, 1.0f));
    // Both prepareFrame and prepareMixFrame read this through value(), which does not check for
    // kNotDeclared, so it has to stay in a group both tables declare.
    record(Param::SpreadMotion, addFloat("Spread Motion", 0.3f, 0.0f, 1.0f));
    record(Param::RippleEchoes, addInteger("Ripple Echoes", 0.0f, 0.0f, 8.0f));
    record(Param::EchoGap, addFloat("Echo Gap", 0.1f, 0.0f, 1.0f));
}

void Veilrun::declareShapeLookAndColors()
{
    setGroup("Shape Wipe");
    record(Param::ShapeType, addOption("Shape Type", kShapeNames.data(), kShapeNames.size(), kShapeCircle));
    record(Param::ShapeFit, addOption("Shape Fit", {"Keep Ratio", "Stretch"}, 0));
    record(Param::ShapeSpin, addFloat("Shape Spin", 0.0f, -2.0f, 2.0f));
    record(Param::CenterX, addFloat("Center X", 0.5f, 0.0f, 1.0f));
    record(Param::CenterY, addFloat("Center Y", 0.5f, 0.0f, 1.0f));

    setGroup("Look");
    record(Param::ColorMode, addOption("Color Mode", kColorModeNames.data(), kColorModeNames.size(), kColorIndividual));
    record(Param::MirrorMode, addOption("Mirror Mode", kMirrorModeNames.data(), kMirrorModeNames.size(), kMirrorOff));
    record(Param::Trail, addFloat("Trail", 0.6f, 0.0f, 1.0f));
    record(Param::Softness, addFloat("Softness", 0.05f, 0.0f, 0.5f));
    record(Param::Glow, addFloat("Glow", 0.0f, 0.0f, 1.0f));
    record(Param::DotScreen, addToggle("Dot Screen"));
    record(Param::DotScale, addFloat("Dot Scale", 0.5f, 0.0f, 1.0f));
    record(Param::Area, addOption("Area", {"Full Frame", "Input Only"}, 0));
    record(Param::WipeOpacity, addFloat("Wipe Opacity", 1.0f, 0.0f, 1.0f));

    setGroup("Colors");
    // For a colour, the one index recorded is that of its hue.
    record(Param::MainColor, addColor("Main Color", 1.0f, 0.0f, 0.0f, 1.0f));
    record(Param::UpColor, addColor("UP Color", 1.0f, 0.0f, 0.55f, 1.0f));
    record(Param::DownColor, addColor("DOWN Color", 0.35f, 0.75f, 1.0f, 1.0f));
    record(Param::RightColor, addColor("RIGHT Color", 0.0f, 0.1f, 1.0f, 1.0f));
    record(Param::LeftColor, addColor("LEFT Color", 0.1f, 1.0f, 0.1f, 1.0f));
    record(Param::ShapeColor, addColor("SHAPE Color", 1.0f, 1.0f, 0.0f, 1.0f));
}

void Veilrun::declareParameters()
{
    setGroup("");
    // The kind number picks both the name and the Param, so kKindNames has to keep the order of
    // the kinds; prepareFrame reads the presses back through the same buttonOf(k).
    for (int k = 0; k < kKinds; ++k)
        record(buttonOf(k), addEvent(kKindNames[k]));
    record(Param::All, addEvent("ALL"));
    record(Param::Random, addEvent("RANDOM"));
    record(Param::Stop, addEvent("STOP"));

    declareSpread();

    setGroup("Speed");
    // prepareFrame finds each speed through speedOf(k), so the order of these lines sets only the
    // host's order, not which kind a speed drives.
    record(Param::UpSpeed, addFloat("UP Speed", 0.5f, 0.0f, 1.0f));
    record(Param::DownSpeed, addFloat("DOWN Speed", 0.5f, 0.0f, 1.0f));
    record(Param::RightSpeed, addFloat("RIGHT Speed", 0.5f, 0.0f, 1.0f));
    record(Param::LeftSpeed, addFloat("LEFT Speed", 0.5f, 0.0f, 1.0f));
    record(Param::ShapeSpeed, addFloat("SHAPE Speed", 0.5f, 0.0f, 1.0f));

    declareShapeLookAndColors();

    setGroup("Tempo");
    record(Param::TempoSync, addToggle("Tempo Sync"));
    // The elements must follow StartOn's values: prepareFrame rounds the stored value, holds it to
    // 0..2 and casts it, so a stored 2 means Bar.
    record(Param::StartOn, addOption("Start On", {"Now", "Beat", "Bar"}, int32_t(StartOn::Beat)));
    // The stored value is an element's position, which prepareFrame hands to beatLength() to get
    // the pass's length.
    record(Param::UpBeats, addOption("UP Beats", kBeatLengthNames, kBeatLengthCount, kDefaultBeatLength));
    record(Param::DownBeats, addOption("DOWN Beats", kBeatLengthNames, kBeatLengthCount, kDefaultBeatLength));
    record(Param::RightBeats, addOption("RIGHT Beats", kBeatLengthNames, kBeatLengthCount, kDefaultBeatLength));
    record(Param::LeftBeats, addOption("LEFT Beats", kBeatLengthNames, kBeatLengthCount, kDefaultBeatLength));
    record(Param::ShapeBeats, addOption("SHAPE Beats", kBeatLengthNames, kBeatLengthCount, kDefaultBeatLength));

    setGroup("Auto");
    record(Param::AutoEvery, addOption("Auto Every", kAutoEveryNames, kAutoEveryCount, kAutoOff));
    record(Param::AutoWipe, addOption("Auto Wipe", kAutoWipeNames, kAutoWipeCount, kAutoCycle));
    setGroup("");
}

}  // namespace veilrun
