/*
 * Lower-cases, formats and parses short texts through the C library.
 */
#include "host/core/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host {

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string numberText(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

bool parseNumber(const std::string& text, double* value)
{
    // strtod would skip leading white space, so it is refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    // Stopping early means trailing characters, as in "0.5x"; "1e999" overflows to infinity and is
    // refused too.
    if (end != text.c_str() + text.size() || !std::isfinite(x))
        return false;
    *value = x;
    return true;
}

}  // namespace host
