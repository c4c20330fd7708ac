#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

// A program run to its end in a process of its own, measured by wait4.
struct SpawnedRun
{
    double wallS = -1;
    double cpuS = -1;   // user + system time of the process
    double peakMb = -1; // its peak resident memory (at least this process's own at the start)
    int exitCode = -1;
};

// Runs program (found on PATH when it has no "/") with arguments in env;
// quiet throws its output away.
inline SpawnedRun RunSpawned(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                             bool quiet)
{
    std::vector<QByteArray> text{QFile::encodeName(program)};
    for (const QString &a : arguments)
        text.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envText;
    for (const QString &entry : env.toStringList())
        envText.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        std::fprintf(stderr, "%s: cannot start\n", argv.front());
        return {};
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    SpawnedRun run;
    run.wallS = double(timer.nsecsElapsed()) / 1e9;
    run.cpuS = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
