/*
 * Turns the option tables into GLSL source: index constants first, then a box test built from the
 * shape rows' flags.
 */
#include "veilrun/OptionTable.h"

namespace veilrun {
namespace {

template <typename Row, size_t N>
void appendConstants(std::string& text, const Row (&rows)[N])
{
    // Reordering rows renumbers the constants; the third shape row gives "const int SHAPE_CIRCLE =
    // 2;".
    for (size_t i = 0; i < N; ++i)
        text += std::string("const int ") + rows[i].glsl + " = " + std::to_string(i) + ";\n";
}

std::string makeNames()
{
    std::string text = "\n// The option elements by name (veilrun/OptionTable.h).\n";
    appendConstants(text, kSpreadTypeRows);
    appendConstants(text, kShapeRows);
    appendConstants(text, kColorModeRows);
    appendConstants(text, kMirrorModeRows);
    // Must follow the constants, since GLSL needs the SHAPE_ names declared before use.
    text += "\n// Whether shape s is drawn into a box of the frame's aspect ratio whatever the fit.\n"
            "bool shapeFillsBox(int s)\n{\n    return ";
    bool first = true;
    for (const ShapeRow& row : kShapeRows) {
        if (!row.fillsBox)
            continue;
        text += first ? "" : " || ";
        text += std::string("s == ") + row.glsl;
        first = false;
    }
    // With no box-type row the return still needs an expression, hence false.
    text += first ? "false;\n}\n" : ";\n}\n";
    return text;
}

}  // namespace

const std::string& glslNames()
{
    // Built on the first call; the returned reference stays valid until program exit.
    static const std::string names = makeNames();
    return names;
}

}  // namespace veilrun
