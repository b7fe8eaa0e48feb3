// Parameter records as the host's information queries see them, and the input counts.
// Records are addressed by host index, dense from 0.
#pragma once

#include "ffgl/FFGL.h"

#include <string>
#include <vector>

// One choice of an option parameter: its label and the number that stands for it.
struct ParamElement {
    std::string name;
    float value = 0.0f;
};

// The defaults describe a visible standard parameter with the range 0..1. An index that was
// skipped during declaration reads the same way, with an empty name.
struct ParamRecord {
    std::string name;
    int32_t type = ffparam::Standard;
    float defaultValue = 0.0f;
    std::string defaultText;
    float min = 0.0f, max = 1.0f;
    std::vector<ParamElement> elements;
    std::string group;
    std::string displayName;
    uint32_t usage = 0;
    bool visible = true;
};

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    uint32_t paramCount() const { return static_cast<uint32_t>(params_.size()); }
    // The pointer holds only until a later declaration grows the table.
    const ParamRecord* findParamInfo(uint32_t index) const;
    ParamRecord* findParamInfo(uint32_t index);

    uint32_t minInputs() const { return minInputs_; }
    uint32_t maxInputs() const { return maxInputs_; }

protected:
    // Declaration, as the subclass's constructor makes it.
    void setParamInfo(uint32_t index, const char* name, int32_t type, float defaultValue);
    // Pass exactly a float or a bool: an int or double default converts equally well to both
    // overloads, so the call does not compile.
    void setParamInfo(uint32_t index, const char* name, int32_t type, bool defaultValue);
    void setOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount, float defaultValue);
    void setParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
    void setParamRange(uint32_t index, float min, float max);
    void setParamGroup(uint32_t index, const char* group);
    void setMinInputs(uint32_t count) { minInputs_ = count; }
    void setMaxInputs(uint32_t count) { maxInputs_ = count; }

private:
    // Creates what is missing up to index, so a mere lookup belongs in findParamInfo.
    ParamRecord& recordAt(uint32_t index);

    std::vector<ParamRecord> params_;
    uint32_t minInputs_ = 0, maxInputs_ = 0;
};
