// The plug-in base: per-instance host state and the virtual operations the entry point routes
// host calls to, in slot order. Subclasses override what they implement.
#pragma once

#include "ffgl/PluginManager.h"

#include <atomic>
#include <limits>
#include <string>

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override = default;

    // Slots 2 and 3.
    virtual FFResult initGL(const FFGLViewportStruct* viewport);
    virtual FFResult deInitGL();
    // Slot 4: the float value with six decimals, or the text of a text parameter; null when the
    // index is not declared. The text is the instance's own, valid until its next display query.
    virtual const char* getParameterDisplay(uint32_t index);
    // Slots 5 to 8.
    virtual FFResult setFloatParameter(uint32_t index, float value);
    virtual FFResult setTextParameter(uint32_t index, const char* text);
    virtual float getFloatParameter(uint32_t index);
    virtual const char* getTextParameter(uint32_t index);
    // Slot 9.
    virtual FFResult processOpenGL(const ProcessOpenGLStruct* process);
    // Slots 10 to 18. The time and the beat info may be set from another thread than the one that
    // processes. The base ignores beat info; an effect that follows the host's tempo keeps it.
    virtual FFResult setTime(double time);
    virtual void setBeatInfo(float bpm, float barPhase);
    virtual void setHostInfo(const char* name, const char* version);
    virtual void setSampleRate(uint32_t rate);
    virtual FFResult getInputStatus(uint32_t index);
    virtual const char* getShortName();
    virtual void connect();
    virtual void disconnect();
    virtual FFResult resize(const FFGLViewportStruct* viewport);

    bool isConnected() const { return connected_; }
    bool supportsTopLeftTextureOrientation() const { return topLeft_; }
    const FFGLViewportStruct& viewport() const { return viewport_; }
    // The time the host last set, as it gave it (NaN until it sets one).
    double hostTime() const { return hostTime_.load(std::memory_order_relaxed); }

protected:
    void setViewport(const FFGLViewportStruct& viewport) { viewport_ = viewport; }

private:
    FFGLViewportStruct viewport_{};
    std::atomic<double> hostTime_{std::numeric_limits<double>::quiet_NaN()};
    std::string hostName_, hostVersion_;
    uint32_t sampleRate_ = 0;
    bool connected_ = false;
    bool topLeft_;
    char displayText_[16] = {};
};
