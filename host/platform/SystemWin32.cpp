/*
 * Answers questions about the process, its console and its environment through the Win32 API and
 * the C runtime, and runs a helper program to its end. runProgram joins the quoted arguments into
 * one command line, starts the process with the log and the NUL device as its standard handles,
 * waits, and reads the exit code. Both handles are closed whether or not the start succeeded.
 */
#include "platform/System.h"

#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <windows.h>

namespace platform {
namespace {

// One argument quoted the way the C runtime's command-line parser splits it back.
std::string quoted(const std::string& arg)
{
    // An empty argument still gets its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        // Backslashes are held back because their meaning depends on what follows. Before a quote
        // they are doubled and one more escapes the quote, so one backslash and a quote come out
        // as three backslashes and a quote; before another character they are written unchanged.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled, or the last would
    // escape it.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

}  // namespace

void waitableChildren() {}  // Windows reports every child's end to whoever waits for it

bool isTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

std::string executablePath()
{
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A path too long for the buffer is cut and the buffer's size returned, so that length counts
    // as a failure.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::string(buffer, length);
}

void setEnvironmentDefault(const char* name, const char* value)
{
    if (!std::getenv(name))
        _putenv_s(name, value);
}

double processCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    auto seconds = [](const FILETIME& t) {
        // The two halves form one 64-bit count: a high half of 1 alone is 2^32 units, about 429.5
        // seconds.
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
}

ProgramResult runProgram(const std::vector<std::string>& args, const std::string& logPath)
{
    ProgramResult result;
    if (args.empty())
        return result;
    std::string commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? "" : " ") + quoted(arg);

    // The TRUE makes the handles inheritable; the child gets them because CreateProcessA is also
    // told to pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE log = CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    if (created) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.started = true;
        result.exitCode = int(code);
    }
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return result;
}

}  // namespace platform
