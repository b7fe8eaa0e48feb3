// What goes wrong for the user: one line of text, printed on standard error by main.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(oneLine(what)) {}

private:
    static std::string oneLine(std::string text)
    {
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        return text;
    }
};

// Quoted for messages: "name".
inline std::string quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace host
