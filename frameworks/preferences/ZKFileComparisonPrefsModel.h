#pragma once
// The tools the File Comparison sub-pane offers for Compare: the stored "kZKDiffToolPath" first
// (also when it is not there now: a tool on a disk that is not mounted is kept), then meld,
// kompare, kdiff3 and diffuse as found on PATH, which Compare falls back to in that order. Reading
// the model writes nothing.

#include <QList>
#include <QString>

inline const QString kZKPrefsDiffToolPath = QStringLiteral("kZKDiffToolPath");

class ZKFileComparisonPrefsModel {
public:
    struct Tool {
        QString path;
        bool available = false;   // an executable file now
        bool operator==(const Tool &) const = default;
    };
    // The stored tool ("" when none or not text).
    static QString storedTool();
    // The stored tool, then the ones on PATH, each once.
    static QList<Tool> tools();
    // The tool Compare uses: the stored one while it is there, else the first found on PATH; ""
    // when there is none.
    static QString toolInUse();
    static QString toolInUse(const QList<Tool> &tools);
    static bool isTool(const QString &path);
    // The text shown for a tool path: the path, or "No tool selected".
    static QString transformedValue(const QString &path);
};
