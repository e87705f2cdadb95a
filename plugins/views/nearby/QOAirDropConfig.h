#pragma once
// What every request to a nearby receiver shares: this installation's key and certificate (the
// client certificate a receiver sees), the sender identifier and the type a file is described
// with.
//
// The key and its self-signed certificate are made on first use with OpenSSL, in
// $XDG_DATA_HOME/Ombrix/Nearby ("key.pem" readable by the user alone, "certificate.pem"), and
// kept: no two installations share a key. Thread-safe.

#include "QOError.h"

#include <QByteArray>
#include <QString>
#include <mutex>

class QOAirDropConfig {
public:
    static QOAirDropConfig &sharedConfig();

    // The folder of the key and certificate, their files; makes them when missing. False with the
    // error when they cannot be made.
    static QString identityFolder();
    bool ensureIdentity(QOError *error);
    QString certFile() const;
    QString keyFile() const;
    // The certificate's public key as receivers pin it: base64 of the SHA-256 of its DER form.
    // Empty when there is no identity yet.
    QByteArray publicKeyPin();

    QString senderIdentifier() const { return QStringLiteral("7f3e91b6c28d"); }

    // The uniform type of a file, from its name's extension; "public.content" when none fits.
    static QString UTITypeForFile(const QString &path);

    // The pin of a PEM certificate file (for receivers and tests); empty when unreadable.
    static QByteArray publicKeyPinOfCertificate(const QString &pemPath);
    // Makes a key and a self-signed certificate with that common name at the two paths (the key
    // written 0600, both through a temporary file beside them).
    static bool makeIdentity(const QString &keyPath, const QString &certPath, const QString &commonName, QOError *error);

private:
    QOAirDropConfig() = default;
    std::mutex m_mutex;
};
