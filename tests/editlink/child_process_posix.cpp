/*
 * Starts a program with fork and execv, its stderr redirected to a file, then polls or signals it
 * by pid. startChild returns without waiting for execv, so a program that cannot be executed shows
 * up later, as exit code 127 from waitForChild.
 */
#include "tests/editlink/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

ChildProcess startChild(const std::vector<std::string>& args, const std::string& errorFile) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(errorFile.c_str(), "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return {pid};
}

int waitForChild(ChildProcess& child, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. A match also reaps it, so the exit code can be
        // collected only once.
        if (waitpid(pid_t(child.id), &status, WNOHANG) == pid_t(child.id))
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void askChildToEnd(ChildProcess& child) { kill(pid_t(child.id), SIGTERM); }

void endChild(ChildProcess& child) { kill(pid_t(child.id), SIGKILL); }
