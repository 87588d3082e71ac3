#pragma once

#include <functional>
#include <string>
#include <vector>

namespace harlix::test {

// The output and exit code of a program run to its end.
struct RunResult {
    int code = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program without a shell, with `input` on its standard input, and waits for it.
RunResult runProgram(const std::vector<std::string>& args, const std::string& input = {});

// A network namespace of its own ("ip netns add"), deleted with everything in it when the object
// goes. Its name carries the test's pid, so parallel tests never meet.
class NetNamespace {
public:
    explicit NetNamespace(const std::string& tag);
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

    // args with "ip netns exec <name>" in front, to run or start inside.
    std::vector<std::string> inside(std::vector<std::string> args) const;
    // Runs a program inside and waits for it.
    RunResult run(const std::vector<std::string>& args, const std::string& input = {}) const;
    // Runs "ip ARGS..." inside; false (and error() set) when it fails.
    bool ip(const std::vector<std::string>& args);
    // Runs the check in a child process that has entered the namespace; its answer.
    bool check(const std::function<bool()>& probe) const;
    // The hosts file "ip netns exec" shows inside (/etc/netns/<name>/hosts), removed at the end.
    void setHosts(const std::string& text);

private:
    std::string name_;
    std::string error_;
    bool hosts_ = false;
};

}  // namespace harlix::test
