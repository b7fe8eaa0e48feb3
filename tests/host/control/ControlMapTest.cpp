// What control messages and presets do to parameters, on a small table with one parameter of each
// kind: OSC addresses and their arguments, MIDI notes and control changes, MIDI learn, and presets
// written and read back.
#include <gtest/gtest.h>

#include "host/control/ControlMap.h"
#include "host/control/Preset.h"
#include "host/core/Error.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace host;

ParameterInfo param(uint32_t index, const char* name, uint32_t type, float def, float min = 0, float max = 1,
                    std::vector<std::string> elements = {})
{
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = type;
    p.defaultValue = def;
    p.min = min;
    p.max = max;
    p.elements = std::move(elements);
    return p;
}

std::vector<ParameterInfo> table()
{
    ParameterInfo text = param(10, "Caption", abi::Text, 0);
    text.defaultText = "hello";
    return {
        param(0, "UP", abi::Event, 0),
        param(1, "UP Speed", abi::Standard, 0.5f),
        param(2, "Shape Spin", abi::Standard, 0, -2, 2),
        param(3, "Ripple Echoes", abi::Integer, 0, 0, 8),
        param(4, "Spread Type", abi::Option, 0, 0, 2, {"Linear", "Noise", "Ripple", "Zigzag"}),
        param(5, "Dot Screen", abi::Boolean, 0),
        param(6, "Main Color", abi::Hue, 0),
        param(7, "Main Color Sat", abi::Saturation, 1),
        param(8, "Main Color Bri", abi::Brightness, 1),
        param(9, "Main Color Alpha", abi::Alpha, 1),
        text,
    };
}

class Controls : public ::testing::Test {
protected:
    Controls() : map(parameters, [this](uint32_t i) { return values.count(i) ? values[i] : 0.0f; }) {}

    // A MIDI message on channel 1 (status 0x80 note off, 0x90 note on, 0xB0 control change).
    ControlMap::Outcome midi(unsigned char status, int number, int value)
    {
        return map.midi({status, (unsigned char)number, (unsigned char)value});
    }
    static OscArgument f(double x) { return {false, x, {}}; }
    static OscArgument s(const std::string& text) { return {true, 0, text}; }

    std::vector<ParameterInfo> parameters = table();
    std::map<uint32_t, float> values;
    ControlMap map;
};

// The one value an action sets (index, value); {-1, 0} when it sets none.
std::pair<int, float> single(const ControlAction& a)
{
    if (a.sets.size() != 1)
        return {-1, 0};
    return {int(a.sets[0].index), a.sets[0].value};
}

TEST_F(Controls, OscAddressesTakeWhatSetTakes)
{
    EXPECT_EQ(oscAddress(parameters[1]), "/veilrun/UP_Speed");
    EXPECT_EQ(oscAddress(param(0, "A/B #1", abi::Standard, 0)), "/veilrun/A_B__1");

    struct Case {
        const char* address;
        std::vector<OscArgument> args;
        int index;
        float value;
    };
    const Case cases[] = {
        {"/veilrun/UP_Speed", {f(0.25)}, 1, 0.25f},
        {"/veilrun/up_speed", {f(0.75)}, 1, 0.75f},  // case as for --set
        {"/veilrun/Shape_Spin", {f(-1.5)}, 2, -1.5f},
        {"/veilrun/Ripple_Echoes", {f(3)}, 3, 3},
        {"/veilrun/Spread_Type", {s("Ripple")}, 4, 2},
        {"/veilrun/Spread_Type", {f(1)}, 4, 1},
        {"/veilrun/Dot_Screen", {s("on")}, 5, 1},
        {"/veilrun/Dot_Screen", {f(0)}, 5, 0},
        {"/veilrun/Main_Color_Sat", {f(0.5)}, 7, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const ControlAction a = map.osc(c.address, c.args).action;
        EXPECT_EQ(single(a), std::make_pair(c.index, c.value));
    }
    // A colour by its hex code sets its parts; a text parameter takes a string.
    EXPECT_EQ(map.osc("/veilrun/Main_Color", {s("#00ff00")}).action.sets.size(), 4u);
    const ControlAction caption = map.osc("/veilrun/Caption", {s("hi there")}).action;
    ASSERT_EQ(caption.sets.size(), 1u);
    EXPECT_TRUE(caption.sets[0].isText);
    EXPECT_EQ(caption.sets[0].text, "hi there");

    // A button is pressed by 1 (or by no argument), and a 0 (a surface letting go) does nothing.
    EXPECT_EQ(map.osc("/veilrun/UP", {f(1)}).action.press, 0);
    EXPECT_EQ(map.osc("/veilrun/UP", {}).action.press, 0);
    EXPECT_TRUE(map.osc("/veilrun/UP", {f(0)}).action.empty());
}

// The tempo's addresses: a tempo in beats a minute, and a tap and the downbeat pressed as a button is.
TEST_F(Controls, OscTempoAddressesSetTapAndMarkTheDownbeat)
{
    struct Case {
        const char* address;
        std::vector<OscArgument> args;
        TempoCommand::Kind kind;
        double bpm;
    };
    const Case cases[] = {
        {"/veilrun/tempo/bpm", {f(128)}, TempoCommand::Bpm, 128},
        {"/veilrun/tempo/bpm", {f(20)}, TempoCommand::Bpm, 20},
        {"/veilrun/tempo/tap", {}, TempoCommand::Tap, 0},
        {"/veilrun/tempo/tap", {f(1)}, TempoCommand::Tap, 0},
        {"/veilrun/tempo/tap", {f(0)}, TempoCommand::None, 0},
        {"/veilrun/tempo/downbeat", {}, TempoCommand::Downbeat, 0},
        {"/veilrun/tempo/downbeat", {f(0)}, TempoCommand::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const ControlAction a = map.osc(c.address, c.args).action;
        EXPECT_EQ(a.tempo.kind, c.kind);
        EXPECT_EQ(a.tempo.bpm, c.bpm);
        EXPECT_TRUE(a.sets.empty());
        EXPECT_EQ(a.press, -1);
    }
}

TEST_F(Controls, OscMistakesSayWhatIsWrong)
{
    struct Case {
        const char* address;
        std::vector<OscArgument> args;
        const char* message;
    };
    const Case cases[] = {
        {"/veilrun/Nope", {f(1)}, "OSC /veilrun/Nope: no such address (each parameter is at /veilrun/<its name"},
        {"/veilrun/UP_Sped", {f(1)}, "OSC /veilrun/UP_Sped: no such address; close: /veilrun/UP_Speed"},
        {"/other/UP_Speed", {f(1)}, "OSC /other/UP_Speed: no such address"},
        {"/veilrun/UP_Speed", {s("fast")}, "OSC /veilrun/UP_Speed: \"fast\" is not a number"},
        {"/veilrun/UP_Speed", {f(3)}, "OSC /veilrun/UP_Speed: 3 is outside the range of \"UP Speed\" (0 to 1)"},
        {"/veilrun/UP_Speed", {}, "OSC /veilrun/UP_Speed: needs a value"},
        {"/veilrun/UP_Speed", {f(1), f(2)}, "OSC /veilrun/UP_Speed: takes one value, not 2"},
        {"/veilrun/Spread_Type", {s("Wave")}, "OSC /veilrun/Spread_Type: \"Wave\" is not an element"},
        {"/veilrun/Ripple_Echoes", {f(2.5)}, "OSC /veilrun/Ripple_Echoes: \"Ripple Echoes\" takes a whole number"},
        {"/veilrun/UP", {s("go")}, "OSC /veilrun/UP: \"UP\" is a button: send 1 to press it"},
        {"/veilrun/Caption", {f(1)}, "OSC /veilrun/Caption: \"Caption\" takes a string"},
        {"/veilrun/tempo/bpm", {}, "OSC /veilrun/tempo/bpm: send a tempo from 20 to 999 beats a minute"},
        {"/veilrun/tempo/bpm", {f(0)}, "OSC /veilrun/tempo/bpm: send a tempo from 20 to 999 beats a minute"},
        {"/veilrun/tempo/bpm", {f(1e9)}, "OSC /veilrun/tempo/bpm: send a tempo from 20 to 999 beats a minute"},
        {"/veilrun/tempo/bpm", {s("fast")}, "OSC /veilrun/tempo/bpm: send a tempo from 20 to 999 beats a minute"},
        {"/veilrun/tempo/tap", {s("now")}, "OSC /veilrun/tempo/tap: send 1 (or nothing)"},
        {"/veilrun/tempo/tap", {f(1), f(1)}, "OSC /veilrun/tempo/tap: takes one value, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        try {
            map.osc(c.address, c.args);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST_F(Controls, FadersSpanTheRangeAndOptionsStepThroughTheirElements)
{
    map.bind({MidiControl::ControlChange, 1, 1}, 1);
    map.bind({MidiControl::ControlChange, 1, 2}, 2);
    map.bind({MidiControl::ControlChange, 1, 3}, 3);
    map.bind({MidiControl::ControlChange, 1, 4}, 4);
    map.bind({MidiControl::ControlChange, 1, 5}, 5);
    struct Case {
        int cc, value;
        float expected;
    };
    const Case cases[] = {
        {1, 0, 0},   {1, 127, 1},  {1, 64, 64 / 127.0f},  // UP Speed 0..1
        {2, 0, -2},  {2, 127, 2},                          // Shape Spin -2..2
        {3, 0, 0},   {3, 127, 8},  {3, 70, 4},             // Ripple Echoes: whole numbers
        {4, 0, 0},   {4, 31, 0},   {4, 32, 1}, {4, 95, 2}, {4, 96, 3}, {4, 127, 3},  // four equal steps
        {5, 63, 0},  {5, 64, 1},                           // a toggle on from the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "CC " << c.cc << " = " << c.value);
        const auto [index, value] = single(midi(0xB0, c.cc, c.value).action);
        EXPECT_EQ(index, c.cc);
        EXPECT_FLOAT_EQ(value, c.expected);
    }
    // Another channel, or a control bound to nothing, does nothing.
    EXPECT_TRUE(map.midi({0xB1, 1, 100}).action.empty());
    EXPECT_TRUE(midi(0xB0, 99, 100).action.empty());
    EXPECT_TRUE(map.midi({0xE0, 0, 64}).action.empty());  // pitch bend
}

TEST_F(Controls, AHeldPadPressesOnce)
{
    map.bind({MidiControl::Note, 1, 36}, 0);         // a pad on a button
    map.bind({MidiControl::ControlChange, 1, 20}, 0);  // a momentary CC on the same button
    map.bind({MidiControl::Note, 1, 37}, 5);         // a pad on a toggle
    map.bind({MidiControl::Note, 1, 38}, 4);         // a pad on an option
    EXPECT_EQ(midi(0x90, 36, 100).action.press, 0);
    EXPECT_TRUE(midi(0x90, 36, 90).action.empty()) << "a pad still down presses again";
    EXPECT_TRUE(midi(0x80, 36, 0).action.empty());
    EXPECT_EQ(midi(0x90, 36, 100).action.press, 0);
    EXPECT_TRUE(midi(0x90, 36, 0).action.empty());  // velocity 0 lets go
    EXPECT_EQ(midi(0x90, 36, 1).action.press, 0);

    EXPECT_EQ(midi(0xB0, 20, 127).action.press, 0);
    EXPECT_TRUE(midi(0xB0, 20, 120).action.empty());
    EXPECT_TRUE(midi(0xB0, 20, 0).action.empty());
    EXPECT_EQ(midi(0xB0, 20, 127).action.press, 0);

    // A toggle flips and an option steps on, from the value each has now.
    values[5] = 1;
    EXPECT_EQ(single(midi(0x90, 37, 100).action), std::make_pair(5, 0.0f));
    values[4] = 3;
    EXPECT_EQ(single(midi(0x90, 38, 100).action), std::make_pair(4, 0.0f)) << "the last element wraps";
    midi(0x80, 38, 0);
    values[4] = 1;
    EXPECT_EQ(single(midi(0x90, 38, 100).action), std::make_pair(4, 2.0f));
}

TEST_F(Controls, LearnBindsTheNextControlMoved)
{
    map.learn(1);
    EXPECT_EQ(map.learning(), 1);
    EXPECT_TRUE(midi(0x80, 40, 0).action.empty()) << "a note let go is not learned";
    ControlMap::Outcome learned = midi(0xB0, 7, 10);
    EXPECT_EQ(learned.learned, "CC 7 on channel 1 -> UP Speed");
    EXPECT_TRUE(learned.action.empty());
    EXPECT_EQ(map.learning(), -1);
    EXPECT_EQ(single(midi(0xB0, 7, 127).action), std::make_pair(1, 1.0f));

    // A pad learned on a button presses from its next hit, not from the one that taught it.
    map.learn(0);
    EXPECT_EQ(map.midi({0x99, 36, 100}).learned, "note 36 on channel 10 -> UP");
    EXPECT_TRUE(map.midi({0x99, 36, 100}).action.empty());
    map.midi({0x89, 36, 0});
    EXPECT_EQ(map.midi({0x99, 36, 100}).action.press, 0);

    // A surface's own OSC address, learned: its 0..1 spans the parameter.
    map.learn(2);
    EXPECT_EQ(map.osc("/1/fader1", {f(0.5)}).learned, "/1/fader1 -> Shape Spin");
    EXPECT_EQ(single(map.osc("/1/fader1", {f(1)}).action), std::make_pair(2, 2.0f));
    EXPECT_EQ(map.bindingsOf(2), "/1/fader1");
    // An address a preset could not keep as a line is no surface's: it is not learned, and the
    // learn waits on (a sender on the network may send anything).
    map.learn(2);
    for (const char* address : {"1/fader2", "/a b", "/a\nLevel", "/x=y", "/"}) {
        EXPECT_THROW(map.osc(address, {f(0.5)}), Error) << address;
        EXPECT_EQ(map.learning(), 2) << address;
    }
    map.cancelLearn();
    EXPECT_EQ(map.bindingsOf(2), "/1/fader1");

    // Relearning a control moves it; forgetting a parameter unbinds all its controls.
    map.learn(3);
    midi(0xB0, 7, 0);
    EXPECT_EQ(map.bindingsOf(1), "");
    EXPECT_EQ(map.bindingsOf(3), "CC 7 ch 1");
    map.forget(3);
    EXPECT_TRUE(midi(0xB0, 7, 100).action.empty());

    EXPECT_THROW(map.learn(10), Error) << "text moves with no control";
}

// A host action (a tempo tap) learns and runs as a button does: once as its pad, CC or OSC control
// goes down, never again while it is held; saved as "host NAME" and read back where the action is.
TEST_F(Controls, AHostActionLearnsAndRunsAsAButtonDoes)
{
    const uint32_t tap = map.addAction("Tap");
    EXPECT_EQ(map.nameOf(tap), "Tap");
    map.learn(tap);
    EXPECT_EQ(midi(0x90, 40, 100).learned, "note 40 on channel 1 -> Tap");
    EXPECT_TRUE(midi(0x90, 40, 100).action.empty()) << "the pad that taught it runs it";
    midi(0x80, 40, 0);
    map.bind({MidiControl::ControlChange, 1, 21}, tap);
    map.learn(tap);
    EXPECT_EQ(map.osc("/2/push", {f(1)}).learned, "/2/push -> Tap");
    EXPECT_EQ(map.bindingsOf(tap), "note 40 ch 1, CC 21 ch 1, /2/push");

    // Each control: down runs it once, held or repeated does nothing, up and down again runs it.
    const std::vector<std::function<ControlAction(bool)>> controls = {
        [&](bool down) { return midi(down ? 0x90 : 0x80, 40, down ? 100 : 0).action; },
        [&](bool down) { return midi(0xB0, 21, down ? 127 : 0).action; },
        [&](bool down) { return map.osc("/2/push", {f(down ? 1 : 0)}).action; },
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        controls[i](false);
        const ControlAction first = controls[i](true);
        EXPECT_EQ(first.run, 0);
        EXPECT_TRUE(first.sets.empty() && first.press < 0);
        EXPECT_TRUE(controls[i](true).empty()) << "held, it runs again";
        EXPECT_TRUE(controls[i](false).empty());
        EXPECT_EQ(controls[i](true).run, 0);
    }

    const auto lines = map.mappingLines();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"midi note 1 40", "host Tap"}, {"midi cc 1 21", "host Tap"}, {"osc /2/push", "host Tap"}};
    EXPECT_EQ(lines, expected);
    ControlMap copy(parameters, [](uint32_t) { return 0.0f; });
    EXPECT_THROW(copy.addMapping("midi note 1 40", "host Tap"), Error) << "no such action here";
    copy.addAction("Tap");
    for (const auto& [name, value] : lines)
        copy.addMapping(name, value);
    EXPECT_EQ(copy.mappingLines(), lines);
}

TEST_F(Controls, MappingLinesReadBackAsTheSameBindings)
{
    map.bind({MidiControl::ControlChange, 1, 7}, 1);
    map.bind({MidiControl::Note, 10, 36}, 0);
    map.bindOsc("/1/fader1", 2);
    const auto lines = map.mappingLines();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"midi note 10 36", "UP"}, {"midi cc 1 7", "UP Speed"}, {"osc /1/fader1", "Shape Spin"}};
    EXPECT_EQ(lines, expected);
    ControlMap copy(parameters, [](uint32_t) { return 0.0f; });
    for (const auto& [name, value] : lines) {
        EXPECT_TRUE(ControlMap::isMappingName(name));
        copy.addMapping(name, value);
    }
    EXPECT_EQ(copy.mappingLines(), lines);

    const std::pair<const char*, const char*> bad[] = {
        {"midi cc 17 7", "UP Speed"},  {"midi cc 1 128", "UP Speed"}, {"midi pad 1 7", "UP Speed"},
        {"midi cc 1", "UP Speed"},     {"osc fader", "UP Speed"},     {"osc /veilrun/UP", "UP Speed"},
        {"midi cc 1 7", "No Such"},    {"midi cc 1 7", "Caption"},
    };
    for (const auto& [name, value] : bad)
        EXPECT_THROW(copy.addMapping(name, value), Error) << name << "=" << value;
}

TEST(Presets, WrittenValuesReadBackExactly)
{
    const std::vector<ParameterInfo> parameters = table();
    const std::map<uint32_t, float> values = {{1, 0.1f}, {2, -1.2345678f}, {3, 7}, {4, 2}, {5, 1},
                                              {6, 0.3333333f}, {7, 0.5f}, {8, 1}, {9, 0.25f}};
    std::vector<std::string> skipped;
    const std::string text = writePreset(
        parameters, "Fake", [&](uint32_t i) { return values.at(i); }, [](uint32_t) { return std::string("a=b c"); },
        {{"midi cc 1 7", "UP Speed"}}, &skipped);
    EXPECT_TRUE(skipped.empty());
    EXPECT_NE(text.find("\nSpread Type=Ripple\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDot Screen=on\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("UP="), std::string::npos) << "a button has no value to keep";

    std::vector<std::string> problems;
    const PresetContents read = readPreset(parameters, text, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(read.sets.size(), values.size() + 1);
    for (const Assignment& a : read.sets) {
        if (a.isText)
            EXPECT_EQ(a.text, "a=b c");  // the first = splits, as for --set
        else
            EXPECT_EQ(a.value, values.at(a.index)) << parameters[a.index].name;  // to the bit
    }
    ASSERT_EQ(read.mappings.size(), 1u);
    EXPECT_EQ(read.mappings[0].name, "midi cc 1 7");

    // Text over two lines cannot be kept.
    writePreset(parameters, "Fake", [](uint32_t) { return 0.0f; }, [](uint32_t) { return std::string("a\nb"); }, {},
                &skipped);
    EXPECT_EQ(skipped, std::vector<std::string>{"Caption"});
}

TEST(Presets, EachBadLineIsReportedAndTheRestIsRead)
{
    const std::string text = "# a comment\n"
                             "\n"
                             "UP Speed=0.2\r\n"
                             "no equals sign\n"
                             "Nope=1\n"
                             "UP Speed=7\n"
                             "UP=1\n"
                             "=3\n"
                             "Dot Screen=on\n";
    std::vector<std::string> problems;
    const PresetContents read = readPreset(table(), text, &problems);
    ASSERT_EQ(read.sets.size(), 2u);
    EXPECT_FLOAT_EQ(read.sets[0].value, 0.2f);
    EXPECT_EQ(read.sets[1].index, 5u);
    const std::vector<std::string> expected = {
        "line 4 \"no equals sign\": give NAME=VALUE",
        "line 5: unknown parameter \"Nope\"",
        "line 6: 7 is outside the range of \"UP Speed\" (0 to 1)",
        "line 7: \"UP\" is a button: a preset holds values, not presses",
        "line 8 \"=3\": give NAME=VALUE",
    };
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(problems[i].rfind(expected[i], 0), 0u) << problems[i];
}

// A preset says what it is in its first line; a file without it is read when it is NAME=VALUE
// text (written by hand) and refused otherwise, in one line that prints none of its bytes.
TEST(Presets, AFileThatIsNotAPresetIsRefused)
{
    const struct {
        std::string text;
        const char* reason;  // "" for a preset
    } cases[] = {
        {"# veilrun-host preset for Fake\nno equals sign\n", ""},  // ours: its bad lines are warnings
        {"\xef\xbb\xbf# veilrun-host preset for Fake\n", ""},
        {"# by hand\n\nLevel=0.5\r\nCaption=caf\xc3\xa9\n", ""},
        {"", ""},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it is not text (byte 0)"},
        {std::string("Level=1\nName=a\0b\n", 17), "it is not text (byte 14)"},
        {"Level=1\n\x1b[2J\n", "it is not text (byte 8)"},
        {"Level=caf\xe9\n", "it is not text (byte 9)"},
        {"Level=0.5\nDear diary,\n", "line 2 is not NAME=VALUE"},
        {"=3\n", "line 1 is not NAME=VALUE"},
    };
    for (const auto& c : cases) {
        const std::string reason = notAPresetReason(c.text);
        if (*c.reason == 0) {
            EXPECT_EQ(reason, "") << c.text;
        } else {
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
            EXPECT_NE(reason.find("no \"# veilrun-host preset\" first line"), std::string::npos) << reason;
        }
    }
    // What this program writes is a preset by its first line.
    const std::string written = writePreset(
        table(), "Fake", [](uint32_t) { return 0.0f; }, [](uint32_t) { return std::string("x"); }, {}, nullptr);
    EXPECT_EQ(written.rfind("# veilrun-host preset for Fake\n", 0), 0u) << written;
}

// Saving puts the preset in place whole through a file of its own beside it: a file of the user's
// whose name a fixed temporary name would have taken ("look.preset.saving") is left as it was,
// and nothing else is left behind.
TEST(Presets, SavingTouchesNoFileButThePreset)
{
    namespace fs = std::filesystem;
    const fs::path work = testing_support::makeScratchFolder("veilrun-preset-save");
    ASSERT_FALSE(work.empty());
    const fs::path preset = work / "look.preset", mine = work / "look.preset.saving";
    std::ofstream(mine) << "the user's own notes\n";
    writePresetFile(preset.string(), "# veilrun-host preset for Fake\nLevel=0.5\n");
    std::ifstream saved(preset), kept(mine);
    std::string savedText((std::istreambuf_iterator<char>(saved)), {}), keptText((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(savedText, "# veilrun-host preset for Fake\nLevel=0.5\n");
    EXPECT_EQ(keptText, "the user's own notes\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2);
    fs::remove_all(work);
}

}  // namespace
