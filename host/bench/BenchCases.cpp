#include "host/bench/BenchCases.h"

#include "host/core/Parameters.h"

#include <algorithm>
#include <cstdio>

namespace host {

bool has(const Plugin& plugin, const std::string& name)
{
    for (const ParameterInfo& p : plugin.parameters())
        if (p.name == name)
            return true;
    return false;
}

namespace {

// The mixer's frames: at either end, where it should cost its floor, and at Mix 0.5 for each kind
// and each spread type, where a transition frame should cost over its floor no more than one pass
// of the effect over the effect's.
std::vector<CaseSetup> mixerCases(const Plugin& plugin)
{
    std::vector<CaseSetup> cases;
    cases.push_back({"Mix 0", {{"Mix", "0"}}, {}});
    cases.push_back({"Mix 1", {{"Mix", "1"}}, {}});
    for (const char* kind : {"UP", "DOWN", "RIGHT", "LEFT"})
        cases.push_back({std::string("Mix 0.5, ") + kind + ", Linear", {{"Mix", "0.5"}, {"Wipe", kind}}, {}});
    for (const char* shape : {"Circle", "Star 5"})
        cases.push_back({std::string("Mix 0.5, SHAPE WIPE, ") + shape,
                         {{"Mix", "0.5"}, {"Wipe", "SHAPE WIPE"}, {"Shape Type", shape}}, {}});
    for (const std::string& type : findParameter(plugin.parameters(), "Spread Type").elements)
        if (type != "Linear")
            cases.push_back({"Mix 0.5, RIGHT, " + type, {{"Mix", "0.5"}, {"Wipe", "RIGHT"}, {"Spread Type", type}}, {}});
    return cases;
}

}  // namespace

std::vector<CaseSetup> casesFor(const Plugin& plugin)
{
    if (plugin.record().isMixer() && has(plugin, "Mix") && has(plugin, "Wipe") && has(plugin, "Spread Type"))
        return mixerCases(plugin);
    const bool veilrun = has(plugin, "UP") && has(plugin, "ALL") && has(plugin, "STOP") &&
                         has(plugin, "Spread Type") && has(plugin, "Shape Type") && has(plugin, "Dot Screen");
    if (!veilrun)
        return {{"default frame", {}, {}}};
    // Slowest passes, so that they outlast a slow frame.
    const std::vector<std::pair<std::string, std::string>> slow = {
        {"UP Speed", "0"}, {"DOWN Speed", "0"}, {"RIGHT Speed", "0"}, {"LEFT Speed", "0"}, {"SHAPE Speed", "0"}};
    auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
        extra.insert(extra.begin(), slow.begin(), slow.end());
        return extra;
    };
    std::vector<CaseSetup> cases;
    cases.push_back({"idle (no pass)", slow, {}});
    for (const char* kind : {"UP", "DOWN", "RIGHT", "LEFT"})
        cases.push_back({std::string("one ") + kind + " pass, Linear", slow, {{kind}}});
    for (const char* shape : {"Circle", "Star 5"})
        cases.push_back({std::string("one SHAPE WIPE pass, ") + shape, with({{"Shape Type", shape}}), {{"SHAPE WIPE"}}});
    // One pass with the costliest spread type, which the mixer's transition frames are held to.
    cases.push_back({"one RIGHT pass, Noise", with({{"Spread Type", "Noise"}}), {{"RIGHT"}}});
    const ParameterInfo& spread = findParameter(plugin.parameters(), "Spread Type");
    for (const std::string& type : spread.elements)
        cases.push_back({"ALL (5 passes), " + type, with({{"Spread Type", type}}), {{"ALL"}}});
    for (const char* type : {"Linear", "Noise"})
        cases.push_back({std::string("20 passes, ") + type, with({{"Spread Type", type}}),
                         {{"ALL"}, {"ALL"}, {"ALL"}, {"ALL"}}});
    cases.push_back({"dot screen, ALL, Linear", with({{"Dot Screen", "on"}}), {{"ALL"}}});
    return cases;
}

namespace {

// Settings a performer may change while ALL runs, each changed and then put back.
const std::vector<std::pair<std::string, std::string>> kChanges = {
    {"Spread Type", "Noise"},   {"Spread Type", "Mosaic"},    {"Spread Type", "Clock"},
    {"Spread Type", "Wave"},    {"Spread Type", "Linear"},    {"Shape Type", "Star 5"},
    {"Shape Type", "Heart"},    {"Shape Type", "Circle"},     {"Ripple Echoes", "3"},
    {"Ripple Echoes", "0"},     {"Dot Screen", "on"},         {"Dot Screen", "off"},
    {"Color Mode", "Rainbow"},  {"Color Mode", "Individual"}, {"Mirror Mode", "ALL"},
    {"Mirror Mode", "OFF"},     {"Color Mode", "Mask"},       {"Color Mode", "Individual"},
    {"Shape Spin", "0.5"},      {"Shape Spin", "0"},
};

}  // namespace

std::vector<ChangeResult> measureChanges(Instance& instance)
{
    std::vector<ChangeResult> results;
    for (const auto& [name, value] : kChanges) {
        instance.keepRunning();
        std::vector<double> before, around, after;
        for (int i = 0; i < 3; ++i)
            before.push_back(instance.frame());
        instance.set(name, value);
        for (int i = 0; i < 3; ++i)
            around.push_back(instance.frame());
        for (int i = 0; i < 3; ++i)
            after.push_back(instance.frame());
        const double neighbours = std::max(median(before), median(after));
        results.push_back({name + "=" + value, *std::max_element(around.begin(), around.end()) / neighbours});
    }
    return results;
}

// --- first presses: the frames of the first press of each kind on a fresh instance, right after
// --- instantiation and after a setting change, against the frames of the same pass after them ----

namespace {

struct FirstPress {
    double instantiateAndFirstMs = 0;  // instantiation plus the first frame
    double afterInstantiation = 0;     // worst of the press frame and the next, x the pass's later frames
    double changeFrameMs = 0;          // the frame of the setting change
    double afterChange = 0;            // the same after the change
    double later = 0;                  // the same for a press that is not the first: the noise
};

// The press frame and the one after it against the median of the five frames that follow them.
double pressRatio(Instance& instance, const std::string& button)
{
    const uint32_t index = findButton(instance.plugin().parameters(), button).index;
    instance.set(index, 1.0f);
    std::vector<double> pressed = {instance.frame()};
    instance.set(index, 0.0f);
    pressed.push_back(instance.frame());
    std::vector<double> later;
    for (int i = 0; i < 5; ++i)
        later.push_back(instance.frame());
    return *std::max_element(pressed.begin(), pressed.end()) / median(later);
}

FirstPress measureFirstPress(const Plugin& plugin, const RenderTarget& target, abi::Process* process,
                             const std::string& button, const std::pair<std::string, std::string>& change)
{
    const std::vector<std::pair<std::string, std::string>> slow = {
        {"UP Speed", "0"}, {"DOWN Speed", "0"}, {"RIGHT Speed", "0"}, {"LEFT Speed", "0"}, {"SHAPE Speed", "0"}};
    FirstPress result;
    Instance instance(plugin, {"first " + button, slow, {}}, target, process);
    result.instantiateAndFirstMs = instance.instantiateMs + instance.firstFrameMs;
    for (int i = 0; i < 3; ++i)
        instance.frame();
    result.afterInstantiation = pressRatio(instance, button);
    const uint32_t stopButton = findButton(plugin.parameters(), "STOP").index;
    auto stop = [&] {
        instance.set(stopButton, 1.0f);
        instance.frame();
        instance.set(stopButton, 0.0f);
    };
    stop();
    instance.set(change.first, change.second);
    result.changeFrameMs = instance.frame();
    for (int i = 0; i < 3; ++i)
        instance.frame();
    result.afterChange = pressRatio(instance, button);
    stop();
    result.later = pressRatio(instance, button);
    return result;
}

constexpr int kFirstPressRuns = 3;

}  // namespace

void printFirstPresses(const Plugin& plugin, const RenderTarget& target, abi::Process* process)
{
    if (!has(plugin, "UP") || !has(plugin, "SHAPE WIPE") || !has(plugin, "Spread Type"))
        return;
    std::printf("  first press of each kind on a fresh instance (worst of its frame and the next, x the pass's "
                "later frames; median of %d instances):\n", kFirstPressRuns);
    std::printf("  %-12s %22s %12s %22s %16s %15s\n", "kind", "instantiation + first", "after it", "setting changed",
                "after it", "a later press");
    const std::pair<std::string, std::string> change = {"Spread Type", "Ripple"};
    const std::pair<std::string, std::string> shapeChange = {"Shape Type", "Astroid"};
    for (const char* button : {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE"}) {
        const bool shape = std::string(button) == "SHAPE WIPE";
        // Each figure the median of a few fresh instances: a pass's frame at a small size is a few
        // milliseconds, and one late wake-up of the process doubles it.
        std::vector<FirstPress> runs;
        for (int i = 0; i < kFirstPressRuns; ++i)
            runs.push_back(measureFirstPress(plugin, target, process, button, shape ? shapeChange : change));
        auto medianOf = [&](double FirstPress::*field) {
            std::vector<double> values;
            for (const FirstPress& run : runs)
                values.push_back(run.*field);
            return median(values);
        };
        FirstPress r;
        r.instantiateAndFirstMs = medianOf(&FirstPress::instantiateAndFirstMs);
        r.afterInstantiation = medianOf(&FirstPress::afterInstantiation);
        r.changeFrameMs = medianOf(&FirstPress::changeFrameMs);
        r.afterChange = medianOf(&FirstPress::afterChange);
        r.later = medianOf(&FirstPress::later);
        const std::string what = (shape ? shapeChange : change).first + "=" + (shape ? shapeChange : change).second;
        std::printf("  %-12s %19.1f ms %11.2fx %13s %6.1f ms %8.2fx %14.2fx\n", button, r.instantiateAndFirstMs,
                    r.afterInstantiation, what.c_str(), r.changeFrameMs, r.afterChange, r.later);
    }
}
}  // namespace host
