#pragma once
// The keys of the dictionaries the engines answer. The same dictionaries travel to the task
// plug-ins' starters and end in the action tokens, so the names are fixed.

#include <QString>

inline const QString kZKFOPluginMessage = QStringLiteral("ZKFOPluginMessage");          // 1: done
inline const QString kZKFOPluginCopy = QStringLiteral("ZKFOPluginCopy");                // bool: copy (not move)
inline const QString kZKFOPluginOriginalURLs = QStringLiteral("ZKFOPluginOriginalURLs");
inline const QString kZKFOPluginNewURLs = QStringLiteral("ZKFOPluginNewURLs");          // in step with the originals
inline const QString kZKFOPluginAssignUniqueNames = QStringLiteral("ZKFOPluginAssignUniqueNames");
inline const QString kZKFOPluginVerifyCopiedFiles = QStringLiteral("ZKFOPluginVerifyCopiedFiles");
inline const QString kZKFOPluginErrorsAutoResponse = QStringLiteral("ZKFOPluginErrorsAutoResponse");
constexpr int kZKFOPluginMessageDone = 1;

inline const QString kKeyCommandID = QStringLiteral("key_commandID");
inline const QString kKeyFileURL = QStringLiteral("key_fileURL");
inline const QString kKeyFileURLs = QStringLiteral("key_fileURLs");
inline const QString kKeyDestURL = QStringLiteral("key_destURL");
inline const QString kKeyDestURLs = QStringLiteral("key_destURLs");
inline const QString kKeyDestNames = QStringLiteral("key_destNames");
inline const QString kKeyResultURL = QStringLiteral("key_resultURL");
inline const QString kKeyResultURLs = QStringLiteral("key_resultURLs");
inline const QString kKeyAliasType = QStringLiteral("key_aliasType");
inline const QString kKeyError = QStringLiteral("key_error");
inline const QString kKeyErrorArray = QStringLiteral("key_errorArray");
inline const QString kKeyDone = QStringLiteral("key_done");
inline const QString kKeyPerformedWork = QStringLiteral("key_performedWork");
inline const QString kKeyStoppedByUser = QStringLiteral("key_stoppedByUser");
inline const QString kKeyAuthorizationFailed = QStringLiteral("key_authorizationFailed");
inline const QString kKeyFileAttributeID = QStringLiteral("key_fileAttributeID");
inline const QString kKeyFileAttributeValue = QStringLiteral("key_fileAttributeValue");
inline const QString kKeyRefreshURLs = QStringLiteral("key_refreshURLs");
inline const QString kKeyDataInput = QStringLiteral("key_dataInput");
// What could not be kept although the data was copied (extended attributes, ACLs, owner): one
// line per kind, so that nothing is dropped without the user hearing of it.
inline const QString kKeyWarnings = QStringLiteral("key_warnings");
