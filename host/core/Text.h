// Small text helpers of the host's commands and messages.
#pragma once

#include <string>

namespace host {

// The text in lower case (ASCII letters only).
std::string lower(std::string text);

// A number as a short decimal, as messages and tables show it: "0.5", "8", "1e+06".
std::string numberText(double value);

// A plain decimal number, the whole text; false when it does not parse or is not finite.
bool parseNumber(const std::string& text, double* value);

}  // namespace host
