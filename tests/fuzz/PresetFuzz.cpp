// A preset file of any content, read as play and render read one: every line that reads gives values
// its parameters can hold, every mapping line binds or is reported, and what the show then saves
// (values and mappings) reads back whole, to the same values and bindings.
#include "ControlFuzzing.h"

#include "host/control/Preset.h"
#include "host/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const PresetContents read = readPreset(table(), text, &problems);
    checkSets(read.sets);
    Show show;
    for (const Assignment& a : read.sets)
        if (!a.isText)
            show.values[a.index] = a.value;
    std::map<uint32_t, std::string> texts;
    for (const Assignment& a : read.sets)
        if (a.isText)
            texts[a.index] = a.text;
    for (const PresetLine& line : read.mappings) {
        try {
            show.map.addMapping(line.name, line.value);
        } catch (const Error&) {
            // reported as "line N: ..." by play
        }
    }
    show.checkMappingsReadBack();

    // Saved and read again: nothing reported, the same values to the bit and the same bindings.
    auto value = [&](uint32_t i) { return show.values.count(i) ? show.values[i] : table()[i].defaultValue; };
    auto textOf = [&](uint32_t i) { return texts.count(i) ? texts[i] : table()[i].defaultText; };
    std::vector<std::string> skipped;
    const std::string saved = writePreset(table(), "Fuzz", value, textOf, show.map.mappingLines(), &skipped);
    std::vector<std::string> again;
    const PresetContents reread = readPreset(table(), saved, &again);
    if (!again.empty())
        fail("a saved preset reads with problems: " + again[0] + "\n" + saved);
    for (const Assignment& a : reread.sets)
        if (a.isText ? a.text != textOf(a.index) : a.value != value(a.index))
            fail("a saved preset reads back another value for " + table()[a.index].name + "\n" + saved);
    Show back;
    for (const PresetLine& line : reread.mappings)
        back.map.addMapping(line.name, line.value);
    if (back.map.mappingLines() != show.map.mappingLines())
        fail("a saved preset reads back other bindings\n" + saved);
    return 0;
}
