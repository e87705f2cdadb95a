#pragma once
// Points HOME and every XDG folder at folders under `root`, making them, so that a program run for
// tests or measurements never reads or writes the real user's files. The test main calls it, and
// so do the benchmarks, which have mains of their own.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdlib>
#include <sys/stat.h>

inline void pointHomeAndXdgFoldersAt(const QByteArray &root)
{
    struct Folder { const char *var; const char *sub; };
    for (const Folder &f : {Folder{"HOME", "home"}, Folder{"XDG_CONFIG_HOME", "home/.config"},
                            Folder{"XDG_DATA_HOME", "home/.local/share"}, Folder{"XDG_CACHE_HOME", "home/.cache"},
                            Folder{"XDG_STATE_HOME", "home/.local/state"}, Folder{"XDG_RUNTIME_DIR", "run"}}) {
        const QByteArray p = root + '/' + f.sub;
        QDir().mkpath(QString::fromLocal8Bit(p));
        ::setenv(f.var, p.constData(), 1);
    }
    ::chmod((root + "/run").constData(), 0700);
}
