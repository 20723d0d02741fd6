#include "bench/support/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Starts an Xvfb of the given size on display number `number`; returns its
// pid, or -1 when it did not come up (the number taken, among others).
pid_t startXvfbOn(int number, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        std::string name = ":" + std::to_string(number);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string fd = std::to_string(fds[1]);
        // No reset when a client leaves: each measured program starts on the
        // same fresh server.
        execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The number comes in more than one write; the server dies if the pipe
    // is closed before the last, so it is read to its newline and left open.
    std::string text;
    char c = 0;
    while (text.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') text += c;
    if (c != '\n' || std::atoi(text.c_str()) != number) {
        close(fds[0]);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

}  // namespace

// An Xvfb on a display number of its own: the low numbers, and those
// xvfb-run takes, are often in use by other programs on a shared machine.
pid_t startXvfb(int width, int height, std::string* display) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = 300 + (int(getpid()) + attempt * 7) % 600;
        const pid_t pid = startXvfbOn(number, width, height);
        if (pid > 0) {
            *display = ":" + std::to_string(number);
            return pid;
        }
    }
    return -1;
}

