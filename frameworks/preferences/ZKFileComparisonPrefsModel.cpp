/*
 * Lists the comparison tools and picks the one to use, working from the stored path and a PATH
 * search. Nothing is cached: each call of tools() reads the default and the disk again.
 */
#include "ZKFileComparisonPrefsModel.h"

#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString ZKFileComparisonPrefsModel::storedTool()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kZKPrefsDiffToolPath);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

bool ZKFileComparisonPrefsModel::isTool(const QString &path)
{
    const QFileInfo info(path);
    // isFile() keeps out folders, which usually carry the execute permission too.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

QList<ZKFileComparisonPrefsModel::Tool> ZKFileComparisonPrefsModel::tools()
{
    QList<Tool> out;
    const QString stored = storedTool();
    if (!stored.isEmpty())
        out << Tool{stored, isTool(stored)};
    for (const char *name : {"meld", "kompare", "kdiff3", "diffuse"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // The stored tool is already first in the list; with "/usr/bin/meld" stored, finding meld
        // at that path adds no second row.
        if (!found.isEmpty() && found != stored)
            out << Tool{found, true};
    }
    return out;
}

QString ZKFileComparisonPrefsModel::toolInUse()
{
    return toolInUse(tools());
}

// Takes a ready list so that a caller that has one saves a second PATH search.
QString ZKFileComparisonPrefsModel::toolInUse(const QList<Tool> &tools)
{
    // The stored tool comes first in the list; it is used while it is there.
    for (const Tool &tool : tools)
        if (tool.available)
            return tool.path;
    return {};
}

QString ZKFileComparisonPrefsModel::transformedValue(const QString &path)
{
    return path.isEmpty() ? QCoreApplication::translate("preferencesUI", "No tool selected") : path;
}
