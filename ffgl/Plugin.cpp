/*
 * Supplies the base behaviour behind the calls routed to an instance. Parameter setters and
 * drawing fail until a subclass overrides them, while GL set-up and teardown succeed without
 * touching GL. Viewport, time, host names and connection state are simply stored.
 */
#include "ffgl/Plugin.h"

#include <charconv>
#include <cstring>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation) : topLeft_(supportTopLeftTextureOrientation) {}

FFResult CFFGLPlugin::initGL(const FFGLViewportStruct* viewport)
{
    // A null viewport keeps the stored one and still succeeds, whereas resize refuses null.
    if (viewport)
        viewport_ = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::deInitGL() { return FF_SUCCESS; }

const char* CFFGLPlugin::getParameterDisplay(uint32_t index)
{
    const ParamRecord* record = findParamInfo(index);
    if (!record)
        return nullptr;
    if (record->type == ffparam::Text || record->type == ffparam::File)
        return getTextParameter(index);

    // "%f" of the value, but bounded and always with '.' whatever locale the host set.
    char text[64];
    // The longest finite float takes 47 characters (sign, 39 digits, point, six decimals), so 64
    // always suffice.
    const auto result = std::to_chars(text, text + sizeof text, double(getFloatParameter(index)),
                                      std::chars_format::fixed, 6);
    const size_t length = result.ec == std::errc() ? size_t(result.ptr - text) : 0;
    // Cut to 15 characters plus the terminator: 123456792 formats to 16 characters and is shown as
    // "123456792.00000".
    const size_t kept = length < sizeof displayText_ - 1 ? length : sizeof displayText_ - 1;
    std::memcpy(displayText_, text, kept);
    displayText_[kept] = '\0';
    return displayText_;
}

FFResult CFFGLPlugin::setFloatParameter(uint32_t, float) { return FF_FAIL; }
FFResult CFFGLPlugin::setTextParameter(uint32_t, const char*) { return FF_FAIL; }
float CFFGLPlugin::getFloatParameter(uint32_t) { return 0.0f; }
const char* CFFGLPlugin::getTextParameter(uint32_t) { return ""; }
FFResult CFFGLPlugin::processOpenGL(const ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::setTime(double time)
{
    // Relaxed order is enough because no other data is published along with the time.
    hostTime_.store(time, std::memory_order_relaxed);
    return FF_SUCCESS;
}

void CFFGLPlugin::setBeatInfo(float, float) {}

void CFFGLPlugin::setHostInfo(const char* name, const char* version)
{
    // Constructing or assigning a std::string from null is undefined, so null becomes empty text.
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
}

void CFFGLPlugin::setSampleRate(uint32_t rate) { sampleRate_ = rate; }

// Goes by the declared maximum, not by connected textures: with two inputs, 0 and 1 answer 1, and
// 2 fails.
FFResult CFFGLPlugin::getInputStatus(uint32_t index) { return index < maxInputs() ? 1u : FF_FAIL; }

const char* CFFGLPlugin::getShortName() { return nullptr; }

void CFFGLPlugin::connect() { connected_ = true; }
void CFFGLPlugin::disconnect() { connected_ = false; }

FFResult CFFGLPlugin::resize(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    viewport_ = *viewport;
    return FF_SUCCESS;
}
