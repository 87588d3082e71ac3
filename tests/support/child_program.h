#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harlix::test {

// One outside program run by a test: started without a shell, killed with the test if it dies
// (PR_SET_PDEATHSIG), and stopped by pid when the object goes (SIGTERM, then SIGKILL).
class ChildProgram {
public:
    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Starts args[0] looked up on PATH (and in /usr/sbin), its output to logFile; false when it
    // could not be forked.
    bool start(const std::vector<std::string>& args, const std::string& logFile);
    // True once the program has ended (it is reaped then).
    bool exited();
    void stop();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace harlix::test
