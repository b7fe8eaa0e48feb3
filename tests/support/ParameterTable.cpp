/*
 * Builds the parameter lists that tests hold a plug-in's answers against. The effect's list is
 * written out by hand, except for the spread and shape names, which come from the option table and
 * so follow it. A row's place in the list is its index, so inserting one moves all later rows. The
 * mixer's list is filtered from the effect's, and a change to a shared group reaches both. Each
 * list is built on first use and kept until the program ends.
 */
#include "support/ParameterTable.h"

#include "veilrun/OptionTable.h"

#include <string>

namespace testing_support {
namespace {

std::vector<ExpectedParam> build()
{
    const auto spreadNames = veilrun::elementNames(veilrun::kSpreadTypeRows);
    const auto shapeNames = veilrun::elementNames(veilrun::kShapeRows);
    const std::vector<const char*> spread(spreadNames.begin(), spreadNames.end());
    const std::vector<const char*> shapes(shapeNames.begin(), shapeNames.end());
    // The rows of type 11 are the ones with elements. Their range stays 0 to 1 however many
    // elements they have, so it is no bound for the default.
    std::vector<ExpectedParam> t = {
        {"UP", 1, 0, 0, 1, "", {}},
        {"DOWN", 1, 0, 0, 1, "", {}},
        {"RIGHT", 1, 0, 0, 1, "", {}},
        {"LEFT", 1, 0, 0, 1, "", {}},
        {"SHAPE WIPE", 1, 0, 0, 1, "", {}},
        {"ALL", 1, 0, 0, 1, "", {}},
        {"RANDOM", 1, 0, 0, 1, "", {}},
        {"STOP", 1, 0, 0, 1, "", {}},
        {"Spread Type", 11, 0, 0, 1, "Spread", spread},
        {"Spread Amount", 10, 0.3f, 0, 1, "Spread", {}},
        {"Spread Scale", 10, 0.4f, 0, 1, "Spread", {}},
        {"Spread Motion", 10, 0.3f, 0, 1, "Spread", {}},
        {"Ripple Echoes", 13, 0, 0, 8, "Spread", {}},
        {"Echo Gap", 10, 0.1f, 0, 1, "Spread", {}},
        {"UP Speed", 10, 0.5f, 0, 1, "Speed", {}},
        {"DOWN Speed", 10, 0.5f, 0, 1, "Speed", {}},
        {"RIGHT Speed", 10, 0.5f, 0, 1, "Speed", {}},
        {"LEFT Speed", 10, 0.5f, 0, 1, "Speed", {}},
        {"SHAPE Speed", 10, 0.5f, 0, 1, "Speed", {}},
        {"Shape Type", 11, 2, 0, 1, "Shape Wipe", shapes},
        {"Shape Fit", 11, 0, 0, 1, "Shape Wipe", {"Keep Ratio", "Stretch"}},
        {"Shape Spin", 10, 0, -2, 2, "Shape Wipe", {}},
        {"Center X", 10, 0.5f, 0, 1, "Shape Wipe", {}},
        {"Center Y", 10, 0.5f, 0, 1, "Shape Wipe", {}},
        {"Color Mode", 11, 1, 0, 1, "Look", {"All", "Individual", "Mask", "Rainbow"}},
        {"Mirror Mode", 11, 0, 0, 1, "Look", {"OFF", "U/D", "L/R", "ALL"}},
        {"Trail", 10, 0.6f, 0, 1, "Look", {}},
        {"Softness", 10, 0.05f, 0, 0.5f, "Look", {}},
        {"Glow", 10, 0, 0, 1, "Look", {}},
        {"Dot Screen", 0, 0, 0, 1, "Look", {}},
        {"Dot Scale", 10, 0.5f, 0, 1, "Look", {}},
        {"Area", 11, 0, 0, 1, "Look", {"Full Frame", "Input Only"}},
        {"Wipe Opacity", 10, 1, 0, 1, "Look", {}},
    };
    // Colours: hue, saturation and brightness of the declared red, green, blue; alpha 1.
    const struct {
        // Hue is a fraction of the full circle. UP's 5.45 / 6 lies between magenta and red: red 1,
        // green 0, blue 6 - 5.45 = 0.55, which is 255, 0, 140 in bytes.
        const char* name;
        float h, s, v;
    } colors[] = {
        {"Main Color", 0.0f, 1.0f, 1.0f},        {"UP Color", 5.45f / 6.0f, 1.0f, 1.0f},
        {"DOWN Color", 0.5641026f, 0.65f, 1.0f}, {"RIGHT Color", 0.65f, 1.0f, 1.0f},
        {"LEFT Color", 1.0f / 3.0f, 0.9f, 1.0f}, {"SHAPE Color", 1.0f / 6.0f, 1.0f, 1.0f},
    };
    // The rows keep bare pointers into these strings, so they must outlive build() and never move.
    // The 24 reserved places are 6 colours times 4 rows; one more would reallocate and leave
    // earlier rows dangling. A further colour needs a larger reserve, and build() must run only
    // once.
    static std::vector<std::string> names;
    names.reserve(24);
    for (const auto& c : colors) {
        const char* suffixes[] = {"", " Sat", " Bri", " Alpha"};
        const float defaults[] = {c.h, c.s, c.v, 1.0f};
        for (int i = 0; i < 4; ++i) {
            names.push_back(std::string(c.name) + suffixes[i]);
            t.push_back({names.back().c_str(), uint32_t(200 + i), defaults[i], 0, 1, "Colors", {}});
        }
    }
    // Appended after the colours, so that every earlier index stays.
    const std::vector<const char*> beats = {"1/4", "1/2", "1", "2", "4", "8", "16"};
    // 33 rows and 24 colour rows come before this one, so its index is 57.
    t.push_back({"Tempo Sync", 0, 0, 0, 1, "Tempo", {}});
    t.push_back({"Start On", 11, 1, 0, 1, "Tempo", {"Now", "Beat", "Bar"}});
    for (const char* kind : {"UP Beats", "DOWN Beats", "RIGHT Beats", "LEFT Beats", "SHAPE Beats"})
        t.push_back({kind, 11, 3, 0, 1, "Tempo", beats});
    // Appended after the tempo's: Auto off, cycling through the kinds when on.
    t.push_back({"Auto Every", 11, 0, 0, 1, "Auto", {"Off", "1 Beat", "2 Beats", "1 Bar", "2 Bars", "4 Bars", "8 Bars"}});
    // Default 7 counts from 0 and picks the last element, "Cycle".
    t.push_back({"Auto Wipe", 11, 7, 0, 1, "Auto", {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE", "ALL", "RANDOM", "Cycle"}});
    return t;
}

}  // namespace

const std::vector<ExpectedParam>& expectedParameters()
{
    // The static makes sure that build() runs once, even with several threads asking.
    static const std::vector<ExpectedParam> table = build();
    return table;
}

const std::vector<ExpectedParam>& expectedMixerParameters()
{
    static const std::vector<ExpectedParam> table = [] {
        std::vector<ExpectedParam> t = {
            {"Mix", 10, 0, 0, 1, "", {}},
            {"Wipe", 11, 2, 0, 1, "", {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE"}},
        };
        // Going through the effect's rows on the outside keeps their order, and a row matches at
        // most one group. The ungrouped, Speed, Tempo and Auto rows (8 + 5 + 7 + 2) drop out, so
        // 44 join the two above.
        for (const ExpectedParam& p : expectedParameters())
            for (const char* group : {"Spread", "Shape Wipe", "Look", "Colors"})
                if (std::string(p.group) == group)
                    t.push_back(p);
        return t;
    }();
    return table;
}

}  // namespace testing_support
