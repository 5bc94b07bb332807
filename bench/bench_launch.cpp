// SPDX-License-Identifier: GPL-3.0-or-later

// Starts one program and measures it from the outside, the same way for every
// program compared: the clock starts just before fork(), peak memory is the
// child's maximum resident set as the kernel reports it on wait4().
//
//   bench_launch <time limit s> <program> [arguments...]
//
// VIREO_BENCH_PRELOAD=<libraries> becomes the program's LD_PRELOAD (and only its own, not
// the launcher's), so that a probe can be preloaded without an extra exec in the timing.
//
// Prints one line: "<mark ms> <exit ms> <CPU ms> <max RSS KiB> <exit status>"
//   mark ms     from fork to the moment the program wrote to $VIREO_BENCH_MARK (-1: none)
//   exit ms     from fork to the program's end
//   CPU ms      user plus system time of the program, up to its end (less sensitive to load)
//   exit status its exit code, or 128 + signal; a program over the limit is killed (SIGKILL)
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t child = -1;

void onAlarm(int)
{
    if (child > 0)
        kill(child, SIGKILL);
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long readMark(const char *path)
{
    long long mark = -1;
    if (FILE *file = path && *path ? std::fopen(path, "r") : nullptr) {
        if (std::fscanf(file, "%lld", &mark) != 1)
            mark = -1;
        std::fclose(file);
    }
    return mark;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <time limit s> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const unsigned limit = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    const char *markPath = std::getenv("VIREO_BENCH_MARK");
    if (markPath && *markPath)
        unlink(markPath);

    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);

    const long long start = monotonicNs();
    child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        if (const char *preload = std::getenv("VIREO_BENCH_PRELOAD"))
            setenv("LD_PRELOAD", preload, 1);
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    alarm(limit);
    int status = 0;
    rusage usage{};
    pid_t reaped;
    do {
        reaped = wait4(child, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    const long long end = monotonicNs();
    alarm(0);
    if (reaped < 0) {
        std::perror("wait4");
        return 2;
    }

    const long long mark = readMark(markPath);
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.2f %.2f %.2f %ld %d\n", mark < 0 ? -1.0 : (mark - start) / 1e6, (end - start) / 1e6, cpuMs,
                usage.ru_maxrss, exitStatus);
    return 0;
}
