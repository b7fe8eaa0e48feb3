// The effects framework between the plug-in base and an effect: the parameter store with its
// declaration and value operations, the program builder and the full-screen quad. It knows
// nothing of any particular effect.
#pragma once

#include "ffgl/Plugin.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "fx/HostBeat.h"
#include "fx/PassClock.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fx {

// Hue, saturation and brightness (each 0..1) of a red, green, blue colour.
struct Hsv {
    float h, s, v;
};
Hsv rgbToHsv(float r, float g, float b);

class Base : public CFFGLPlugin {
public:
    // Longest text a text parameter keeps, in bytes.
    static constexpr size_t kMaxTextBytes = 256;

    // inputCount: the input textures the deliverable takes. shaderHeader: the text every fragment
    // stage the builder makes holds between the defines and the body (the effect's constants and
    // helpers; may be null). logName: the product's name that its lines in the host log begin with.
    Base(uint32_t inputCount, const char* shaderHeader, const char* logName);
    ~Base() override;

    FFResult setFloatParameter(uint32_t index, float value) override;
    FFResult setTextParameter(uint32_t index, const char* text) override;
    float getFloatParameter(uint32_t index) override;
    const char* getTextParameter(uint32_t index) override;
    // Keeps a valid beat info for the frames (HostBeat.h); an invalid one changes nothing. Any thread.
    void setBeatInfo(float bpm, float barPhase) override;

    uint32_t parameterCount() const { return uint32_t(values.size()); }
    // Presses of an event parameter not yet taken by the effect.
    int32_t pressCount(uint32_t index) const { return index < pressCounts.size() ? pressCounts[index] : 0; }

    // Compiles and links `program` from the version line, the defines (when given), the shader
    // header and fragmentBody, with vertexSource or, when null, the default vertex stage. On
    // failure the host log gets "<logName>: shader compile failed" once and the program is left
    // empty.
    bool buildProgram(ffglex::FFGLShader& program, const char* fragmentBody, const char* vertexSource = nullptr,
                      const char* defines = nullptr);

protected:
    // Declarations: each answers the host index of the (first) new parameter.
    int32_t addEvent(const char* name);
    int32_t addToggle(const char* name);
    int32_t addInteger(const char* name, float defaultValue, float minimum, float maximum);
    int32_t addFloat(const char* name, float defaultValue, float minimum, float maximum);
    int32_t addOption(const char* name, std::initializer_list<const char*> elements, int32_t defaultIndex);
    int32_t addOption(const char* name, const char* const* elements, size_t count, int32_t defaultIndex);
    // Four parameters: name (hue), name + " Sat", name + " Bri", name + " Alpha".
    int32_t addColor(const char* name, float red, float green, float blue, float alpha);
    void setGroup(const char* name);

    // Answers the presses counted for an event since the last call, and clears them.
    int32_t takePresses(uint32_t index);

    // The full-screen quad every frame is drawn with; the effect initialises and releases it.
    ffglex::FFGLScreenQuad quad;

    // The parameter store, one entry per host index.
    std::vector<float> values;
    std::vector<int32_t> types;
    std::vector<int32_t> pressCounts;
    std::vector<std::string> texts;

    // Advances the pass clock by one processed frame (PassClock.h), on the machine clock and the
    // time the host last set; answers its reading in seconds. Called once per processed frame:
    // everything timed in the effect reads this one clock.
    double advancePassClock();

    // The host's last valid beat info, with the count of such calls so far.
    BeatCall latestBeat() const { return hostBeat.latest(); }
    // One line in the host's log: "<logName>: text".
    void logLine(const char* text) const;

    // The time of the last processed frame on the pass clock, seconds (-1 before the first).
    double lastFrameTime = -1.0;

private:
    int32_t append(int32_t type, float value);
    void applyGroup(int32_t index);

    std::string currentGroup;
    const char* shaderHeader;
    std::string compileFailedLine;  // the host log's line when a program does not build
    std::string logPrefix;  // "<logName>: "
    PassClock passClock;
    HostBeat hostBeat;
};

}  // namespace fx
