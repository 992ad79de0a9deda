// Runs a program and tells its peak memory:
//   bench_peak_runner PROGRAM ARG...
// runs PROGRAM with its standard output thrown away, then prints the peak resident
// size it reached, in KiB, and exits as it did; nothing when it could not be run.
//
// A process keeps the peak of the memory it was forked from: the kernel carries it
// over when the process runs another program. Spawned straight from a benchmark, the
// lister would report the benchmark's own peak; forked from this small process
// instead, it reports its own and a few MiB at most.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_peak_runner PROGRAM ARG...\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_peak_runner: fork");
        return 1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        if (null != STDOUT_FILENO) {
            close(null);
        }
        execv(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_peak_runner: wait4");
            return 1;
        }
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    // 127: the program never ran, so its peak would be this process's own.
    if (code != 127) {
        std::printf("%ld\n", usage.ru_maxrss);
    }
    return code;
}
