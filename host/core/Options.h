// The command line of a host command, declared once: each command's options are rows of one table
// (the option, the value it takes, its help, what it sets), and both the parser and --help are made
// from that table. Options take their value as --name VALUE or --name=VALUE; a flag takes none. Also
// the values the commands share (a size, a NAME=VALUE setting).
#pragma once

#include <string>
#include <vector>

namespace host {

// One option of a command, for Options, the command's own settings.
template <class Options>
struct OptionRow {
    const char* name;   // "--size"
    const char* value;  // the value as --help names it ("WxH"); "" for a flag; in brackets
                        // ("[MONITOR]") when it may be left out: the next argument unless that is
                        // an option, or =VALUE
    const char* help;   // what it does, one paragraph, wrapped when printed
    void (*set)(Options& o, const std::string& value);  // takes the value (or "") into o; throws host::Error
};

// The text of an option row, without what it sets.
struct OptionText {
    const char* name;
    const char* value;
    const char* help;
};

// A command as --help shows it.
struct CommandText {
    const char* usage;  // "veilrun-host play [options]"
    const char* about;  // what the command does, one paragraph
    const char* notes;  // printed after the options as written (keys, how times land); may be ""
};

// Which row each argument names, in command-line order, with its value ("" for a flag). Throws
// host::Error for an option no row names and for a missing value.
std::vector<std::pair<size_t, std::string>> matchOptions(const std::vector<std::string>& args,
                                                         const std::vector<OptionText>& rows);

// The command's help: its usage and what it does, one line per option (its help wrapped beside
// it), then the notes.
std::string helpText(const CommandText& command, const std::vector<OptionText>& rows);

// A command's options: its table, parsed into Options or shown as help.
template <class Options>
struct OptionTable {
    CommandText command;
    std::vector<OptionRow<Options>> rows;

    std::vector<OptionText> texts() const
    {
        std::vector<OptionText> t;
        for (const OptionRow<Options>& row : rows)
            t.push_back({row.name, row.value, row.help});
        return t;
    }
    // Each option set into o in command-line order.
    void parse(const std::vector<std::string>& args, Options& o) const
    {
        for (const auto& [row, value] : matchOptions(args, texts()))
            rows[row].set(o, value);
    }
    std::string help() const { return helpText(command, texts()); }
};

// Whether the arguments ask for help (--help or -h).
bool asksForHelp(const std::vector<std::string>& args);

// WIDTHxHEIGHT in pixels, each 1 to kMaxSide, as --size takes it; throws host::Error otherwise.
constexpr int kMaxSide = 16384;
void parseSize(const std::string& value, int* width, int* height);

// A number above 0 and at most max; throws host::Error naming the option otherwise.
double positiveNumber(const std::string& option, const std::string& text, double max);

// A number from min to max; throws host::Error ("bad OPTION "TEXT": give WHAT") otherwise.
double numberIn(const std::string& option, const std::string& text, double min, double max, const std::string& what);

// A setting as typed, NAME=VALUE, split at its first "="; the value may be empty or hold more
// "=" signs. Throws host::Error ("WHERE "TEXT": give NAME=VALUE") when there is no name.
struct Setting {
    std::string name;
    std::string value;
};
Setting splitSetting(const std::string& text, const std::string& where = "--set");

}  // namespace host
