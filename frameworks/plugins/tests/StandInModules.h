#pragma once
// Puts a stand-in module bundle (see modules/StandInModule.cpp) into a plug-in folder:
// <folder>/<name>.plugin with its Info.plist and its library under Contents/Linux. And a settings
// store for the modules' records.

#include "QOCoreDataManager.h"
#include "QOModulePlugin.h"
#include "QOPluginLoader.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

// A settings store of the test's own in `folder`, the shared one while this lives; alerts dropped.
struct TemporarySettingsStore {
    explicit TemporarySettingsStore(const QString &folder)
    {
        QOCoreDataManager::setAlertPresenter([](const QOError &) {});
        QOCoreDataManager::Configuration c;
        c.folderPath = folder;
        QOCoreDataManager::setSharedManager(QOCoreDataManager::create(c));
    }
    ~TemporarySettingsStore()
    {
        QOCoreDataManager::setSharedManager(nullptr);
        QOCoreDataManager::setAlertPresenter({});
    }
    bool started() const { return QOCoreDataManager::sharedManager() != nullptr; }
};

struct StandInBundle {
    QString name;                     // folder name without ".plugin"
    QString bundleIdentifier;
    QString principalClass;
    QString library = QStringLiteral("StandIn_PEEKPANE");   // or StandIn_FACTSHEET, StandIn_LABELPANE; empty: none copied
    QString type = QStringLiteral("QOPluginTypeModule");
    QString executable;               // default: the name
};

inline QString xmlEscaped(const QString &s)
{
    return s.toHtmlEscaped();
}

inline bool installStandInModule(const QString &folder, const StandInBundle &b)
{
    const QString bundle = folder + QLatin1Char('/') + b.name + QStringLiteral(".plugin");
    const QString executable = b.executable.isEmpty() ? b.name : b.executable;
    if (!QDir().mkpath(bundle + QStringLiteral("/Contents/Linux")))
        return false;
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::WriteOnly))
        return false;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");
    const QList<std::pair<QString, QString>> keys = {{QStringLiteral("CFBundleExecutable"), executable},
                                                     {QStringLiteral("CFBundleIdentifier"), b.bundleIdentifier},
                                                     {QStringLiteral("CFBundleName"), b.name},
                                                     {QStringLiteral("NSPrincipalClass"), b.principalClass},
                                                     {QOPluginTypeKey, b.type}};
    for (const auto &[key, value] : keys)
        xml += QStringLiteral("<key>%1</key><string>%2</string>\n").arg(xmlEscaped(key), xmlEscaped(value));
    xml += QStringLiteral("</dict>\n</plist>\n");
    plist.write(xml.toUtf8());
    plist.close();
    if (b.library.isEmpty())
        return true;
    return QFile::copy(QStringLiteral(STANDIN_MODULES_DIR "/") + b.library + QStringLiteral(".so"),
                       bundle + QStringLiteral("/Contents/Linux/") + executable);
}

inline StandInBundle standInPeekpane()
{
    return {QStringLiteral("Peekpane"), QStringLiteral("com.velnor.Ombrix.Peekpane"), QStringLiteral("QOPeekpane"),
            QStringLiteral("StandIn_PEEKPANE")};
}

inline StandInBundle standInFactsheet()
{
    return {QStringLiteral("Factsheet"), QStringLiteral("com.velnor.Ombrix.Factsheet"), QStringLiteral("QOFactsheet"),
            QStringLiteral("StandIn_FACTSHEET")};
}

inline StandInBundle standInLabelpane()
{
    return {QStringLiteral("Labelpane"), QStringLiteral("com.velnor.Ombrix.Labelpane"), QStringLiteral("QOLabelpane"),
            QStringLiteral("StandIn_LABELPANE")};
}

// A bundle <folder>/<name> with the information dictionary `info` (written as it is), and under
// Contents/Linux/<executable> a copy of the test library `library` (a file of test-modules), or a
// file that is no library when `library` is "garbage", or nothing when it is empty.
inline bool installBundle(const QString &folder, const QString &name, const QVariantMap &info, const QString &library = {})
{
    const QString bundle = folder + QLatin1Char('/') + name;
    if (!QDir().mkpath(bundle + QStringLiteral("/Contents/Linux")))
        return false;
    if (!ZKPropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info, ZKPropertyList::Format::Xml))
        return false;
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (library.isEmpty() || executable.isEmpty() || executable.contains(QLatin1Char('/')))
        return true;
    const QString target = bundle + QStringLiteral("/Contents/Linux/") + executable;
    if (library == QLatin1String("garbage")) {
        QFile f(target);
        return f.open(QIODevice::WriteOnly) && f.write("not a library") > 0;
    }
    return QFile::copy(QStringLiteral(STANDIN_MODULES_DIR "/") + library + QStringLiteral(".so"), target);
}

// The information dictionary of a module framework bundle.
inline QVariantMap pluginInfo(const QString &identifier, const QString &principalClass, const QString &type = QOPluginTypeModule,
                              const QString &displayName = {})
{
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), identifier},
                     {QStringLiteral("CFBundleName"), displayName.isEmpty() ? identifier.section(QLatin1Char('.'), -1) : displayName},
                     {QStringLiteral("CFBundleExecutable"), QStringLiteral("Fixture")},
                     {QStringLiteral("NSPrincipalClass"), principalClass}};
    if (!type.isEmpty())
        info.insert(QOPluginTypeKey, type);
    return info;
}

// Whether the file is mapped into this process (a library that was loaded).
inline bool isMapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(path);
}
