// A JACK server with the dummy driver under a name of its own (this process's PID added), for this
// process and the programs it starts: JACK_DEFAULT_SERVER names it, and no other server is started
// for them. It ends with the test, by the PID kept here, even when the test process is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

class JackDummyServer {
public:
    // options: jackd's own, before the server's name; period: the dummy driver's frames a period
    // at 48 kHz.
    JackDummyServer(const std::string& name, const std::vector<std::string>& options, int period)
        : name_(name + "-" + std::to_string(getpid()))
    {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        std::vector<std::string> args = {"jackd"};
        args.insert(args.end(), options.begin(), options.end());
        const std::string frames = std::to_string(period);
        args.insert(args.end(), {"-n", name_, "-d", "dummy", "-r", "48000", "-p", frames});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with this process, even one killed
            if (getppid() != parent)
                _exit(1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execvp("jackd", argv.data());
            _exit(127);
        }
        if (pid_ < 0) {
            pid_ = 0;
            return;
        }
        // jack_wait returns once the server answers, or fails at its time-out.
        started_ = std::system(("jack_wait -s " + name_ + " -w -t 60 >/dev/null 2>&1").c_str()) == 0;
    }
    ~JackDummyServer()
    {
        stop();
        unsetenv("JACK_DEFAULT_SERVER");
    }
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;

    // Stops the server now, as a MIDI system that goes away mid-show.
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
    bool started() const { return started_; }

private:
    std::string name_;
    pid_t pid_ = 0;
    bool started_ = false;
};

}  // namespace testing_support
