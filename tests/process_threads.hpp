// The threads of this process, counted in /proc/self/task; -1 where they
// cannot be counted (not Linux).
#pragma once

#if defined(__linux__)
#include <dirent.h>
#endif

inline int threadsOfThisProcess() {
#if defined(__linux__)
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int n = 0;
    while (const dirent* entry = readdir(tasks)) n += entry->d_name[0] != '.';
    closedir(tasks);
    return n;
#else
    return -1;
#endif
}
