// The message box where no display can be opened: one line on standard
// error and an immediate return, checked in a child with DISPLAY unset.
#include "message_box.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ConsoleBox, WritesTitleAndTextToStandardErrorAndReturns) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("DISPLAY");
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        showMessageBox("Could not load bmp file.", "Error");
        _exit(0);
    }
    close(pipeEnds[1]);

    // Everything the child writes, until it closes its end or 10 s pass.
    std::string written;
    pollfd readable = {pipeEnds[0], POLLIN, 0};
    while (poll(&readable, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        written.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);

    // The pipe closes as the child exits; give it a moment to be reaped.
    int status = 0;
    pid_t reaped = 0;
    for (int tries = 0; tries < 1000 && reaped == 0; ++tries) {
        reaped = waitpid(child, &status, WNOHANG);
        if (reaped == 0) usleep(10000);
    }
    if (reaped == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "showMessageBox blocked without a display";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(written, "Error: Could not load bmp file.\n");
}

}  // namespace
