#pragma once
// What every benchmark needs: the middle and the tail of a set of timings, and empty files to list.

#include <QByteArray>
#include <cstdio>
#include <sys/stat.h>
#include <algorithm>
#include <fcntl.h>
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
