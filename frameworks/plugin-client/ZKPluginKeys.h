#pragma once
// The keys of the dictionaries that pass between the application and a task plug-in.

#include <QString>
#include <QStringList>

inline const QString kZKPluginKey_bundleURL = QStringLiteral("key_bundleURL");
inline const QString kZKPluginKey_authorizationRight = QStringLiteral("key_authorizationRight");
inline const QString kZKPluginKey_toolPath = QStringLiteral("key_toolPath");
inline const QString kZKPluginKey_toolDirectory = QStringLiteral("key_toolDirectory");
inline const QString kZKPluginKey_toolArguments = QStringLiteral("key_toolArguments");
inline const QString kZKPluginKey_paramArray = QStringLiteral("key_paramArray");
inline const QString kZKPluginKey_fileURLs = QStringLiteral("key_fileURLs");
inline const QString kZKPluginKey_fileURL = QStringLiteral("key_fileURL");
inline const QString kZKPluginKey_commandID = QStringLiteral("key_commandID");
inline const QString kZKPluginKey_stop = QStringLiteral("key_stop");
inline const QString kZKPluginKey_disconnect = QStringLiteral("key_disconnect");
inline const QString kZKPluginKey_exception = QStringLiteral("key_exception");
inline const QString kZKPluginKey_pid = QStringLiteral("key_pid");
inline const QString kZKPluginKey_relaunchSUID = QStringLiteral("key_relaunchSUID");
inline const QString kZKPluginKey_done = QStringLiteral("key_done");
inline const QString kZKPluginKey_stoppedByUser = QStringLiteral("key_stoppedByUser");
inline const QString kZKPluginKey_performedWork = QStringLiteral("key_performedWork");
inline const QString kZKPluginKey_refreshURLs = QStringLiteral("key_refreshURLs");
inline const QString kZKPluginKey_error = QStringLiteral("key_error");
// A chunk of a tool's standard output (the key is spelled so).
inline const QString kZKPluginKey_textOuput = QStringLiteral("key_textOuput");
inline const QString kZKPluginKey_authorizationFailed = QStringLiteral("key_authorizationFailed");

// The task bundles that may run as root (by folder name without ".plugin"); no other bundle, the
// trash's and the user's own included, is ever loaded by the privileged helper.
inline const QStringList &ZKRootTaskPluginNames()
{
    static const QStringList names{QStringLiteral("VelnorTaskPlugin"), QStringLiteral("Flagsetter"), QStringLiteral("Oddjobs"),
                                   QStringLiteral("Clonepane"),        QStringLiteral("Matchpane"),  QStringLiteral("Packpane"),
                                   QStringLiteral("Erasepane")};
    return names;
}
