// The hard exit in a child: code 0 at once, what was printed still out, no exit handler run.
#include "platform/process_exit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace harlix {
namespace {

TEST(ProcessExit, EndsWithCodeZeroKeepingPrintedTextAndSkippingExitHandlers) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        std::atexit([] { std::fputs("exit handler ran\n", stdout); });
        std::fputs("buffered line\n", stdout);  // a pipe: fully buffered, not yet written
        hardExit();
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "buffered line\n");
}

}  // namespace
}  // namespace harlix
