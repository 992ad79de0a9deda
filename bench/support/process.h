// Programs run as whole processes by the benchmarks: the lister, the limit readers,
// the tools that pack a set.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace zider::bench {

struct Finished {
    double seconds = 0;
    int status = 0;    // the exit status; 128 + the signal that ended it
    std::string text;  // its standard output, when taken
};

// Starts program with these arguments, its standard output on out, or on /dev/null
// when out is negative; exits the benchmark when it cannot be started.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
                   int out = -1) {
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out < 0) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        std::exit(1);
    }
    return pid;
}

inline int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs program to its end, its output thrown away unless keepOutput, and tells how
// long it took from its start to its end.
inline Finished RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                           bool keepOutput = false) {
    int pipeFds[2] = {-1, -1};
    if (keepOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    Finished done;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(program, arguments, pipeFds[1]);
    if (keepOutput) {
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            done.text.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeFds[0]);
    }
    done.status = WaitFor(pid);
    done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return done;
}

}  // namespace zider::bench
