#pragma once
// What every benchmark needs: the middle and the tail of a set of timings, and empty files to list.

#include <QByteArray>
#include <cstdio>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// The value below which a share `p` (0…1) of the times fall.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The middle value (the upper middle of an even count).
inline double median(const std::vector<double> &v) { return percentile(v, 0.5); }

// CPU time in ns: the whole process's, and the calling thread's.
inline qint64 processCpuNs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline qint64 threadCpuNs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long the calling thread has waited, runnable, for a CPU (ns, from the kernel's schedstat;
// 0 where the kernel keeps none). Beside the thread's CPU time it splits a long stretch into work,
// waiting for a CPU and the rest (asleep or blocked).
inline qint64 threadRunDelayNs()
{
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char buf[96];
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    char *end = nullptr;
    std::strtoll(buf, &end, 10);   // the CPU time, read above more exactly
    return std::strtoll(end, nullptr, 10);
}

// Makes an empty file at `path` (an existing one is left as it is).
inline void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Makes `count` empty files in `dir`, named by `name(i)`, once: a ".complete" marker tells a later
// run that the folder is ready.
template <typename Name>
void makeFilesOnce(const QByteArray &dir, int count, Name name)
{
    struct stat st;
    if (::stat((dir + "/.complete").constData(), &st) == 0)
        return;
    ::mkdir(dir.constData(), 0755);
    std::printf("making %d files in %s …\n", count, dir.constData());
    for (int i = 0; i < count; ++i)
        touch(dir + "/" + name(i));
    touch(dir + "/.complete");
}
