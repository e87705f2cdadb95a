#pragma once
// The application delegate. So far: the table of factory defaults, registered once per launch
// before any default is read. The registration domain is never written to disk, so a changed
// factory value reaches every user who has not stored a value of their own, and removing a stored
// value makes the factory value read again at once.

#include <QVariantMap>

class ZKUserDefaults;

// The keys under which the software updater keeps its settings.
inline const QString kZKUpdateSendsSystemProfile = QStringLiteral("ZKUpdateSendsSystemProfile");
inline const QString kZKUpdateAutomaticallyChecks = QStringLiteral("ZKUpdateAutomaticallyChecks");
inline const QString kZKUpdateCheckInterval = QStringLiteral("ZKUpdateCheckInterval");

class OmbrixAppController {
public:
    // A new dictionary of the factory defaults on each call. Needs the GUI application (the
    // fixed-pitch font of the archives comes from the font system).
    static QVariantMap factoryDefaults();
    // Registers factoryDefaults() with the defaults (the standard ones when none are given).
    static void registerFactoryDefaults(ZKUserDefaults *defaults = nullptr);
};
