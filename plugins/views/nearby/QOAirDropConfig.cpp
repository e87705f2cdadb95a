/*
 * Provides this computer's key and certificate for nearby sharing, the pin of a certificate's
 * public key, and type names for files to be sent. ensureIdentity() creates the key pair and a
 * self-signed certificate on disk unless both files are there; publicKeyPin() then reads the
 * certificate back from that place, so it yields nothing before an identity exists. The OpenSSL
 * objects are held by unique pointers with their own free functions, which covers the early
 * returns. The type lookup is independent of all this.
 */
#include "QOAirDropConfig.h"

#include "ZKDefaultDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <sys/stat.h>

namespace {

QOError identityError(const QString &what)
{
    QOError e;
    e.domain = QStringLiteral("ADErrorDomain");
    e.code = -1;
    e.localizedDescription = QObject::tr("Nearby Sharing could not make this computer's key: %1").arg(what);
    return e;
}

// PEM text of a key or certificate, through an OpenSSL memory BIO.
template <typename Write>
QByteArray pem(Write write)
{
    // The writer fills the memory BIO, and an empty result stands for any failure. The data
    // pointer belongs to the BIO, so the bytes are copied before it is freed on return.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || !write(bio.get()))
        return {};
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write leaves
// an existing file as it was.
bool writeAtomically(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so that the private key is not readable by others even
    // for a moment.
    f.setPermissions(permissions);
    return f.write(data) == data.size() && f.commit();
}

} // namespace

QOAirDropConfig &QOAirDropConfig::sharedConfig()
{
    static QOAirDropConfig config;
    return config;
}

QString QOAirDropConfig::identityFolder()
{
    return ZKDefaultDirectory::userLibrary()->path() + QStringLiteral("/Ombrix/Nearby");
}

QString QOAirDropConfig::certFile() const
{
    return identityFolder() + QStringLiteral("/certificate.pem");
}

QString QOAirDropConfig::keyFile() const
{
    return identityFolder() + QStringLiteral("/key.pem");
}

bool QOAirDropConfig::ensureIdentity(QOError *error)
{
    // Held over both the check and the creation; otherwise two threads could each make a pair and
    // mix one's key with the other's certificate.
    std::lock_guard lock(m_mutex);
    // Presence is all that is checked here; the contents are not read. If one of the two is
    // missing, both are made anew, since a new key does not fit an old certificate.
    if (QFileInfo(keyFile()).isFile() && QFileInfo(certFile()).isFile())
        return true;
    const QString folder = identityFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = identityError(folder);
        return false;
    }
    // Owner only, as the folder holds the private key.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return makeIdentity(keyFile(), certFile(), QStringLiteral("Ombrix ") + senderIdentifier(), error);
}

bool QOAirDropConfig::makeIdentity(const QString &keyPath, const QString &certPath, const QString &commonName, QOError *error)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    bool ok = key && cert;
    if (ok) {
        // The field counts from zero, so 2 means X.509 version 3.
        X509_set_version(cert.get(), 2);
        BIGNUM *serial = BN_new();
        // A random 64-bit serial tells certificates apart without a counter kept on disk. It is
        // written straight into the certificate's own serial field, so the temporary number can be
        // freed either way.
        ok = serial && BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
        BN_free(serial);
    }
    if (ok) {
        // The start lies 24 hours back, so a peer whose clock runs up to a day behind does not
        // find the certificate not yet valid. The end is 20 × 365 days ahead, 630,720,000 seconds,
        // which fits a 32-bit long as well.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
        X509_NAME *name = X509_get_subject_name(cert.get());
        const QByteArray cn = commonName.toUtf8();
        // Issuer and subject are the same name, and the certificate is signed with its own key.
        // Signing comes last because the signature covers the fields set before it. X509_sign()
        // returns the signature's length, hence the test for more than 0.
        ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0)
             && X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key.get())
             && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    }
    // The key is written without a passphrase, so the file permissions are what protects it. After
    // an earlier failure both texts stay empty and the check below reports it.
    const QByteArray keyPem = ok ? pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1; })
                                 : QByteArray();
    const QByteArray certPem = ok ? pem([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()) == 1; }) : QByteArray();
    if (keyPem.isEmpty() || certPem.isEmpty()) {
        if (error)
            *error = identityError(QStringLiteral("OpenSSL"));
        return false;
    }
    // The key first: a certificate without its key is no identity.
    if (!writeAtomically(keyPath, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !writeAtomically(certPath, certPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        // If the key was written and no certificate file exists, the next ensureIdentity() finds
        // the pair incomplete and starts over.
        if (error)
            *error = identityError(keyPath);
        return false;
    }
    return true;
}

// The pin is the base64 of the SHA-256 over the public key part alone, so a renewed certificate
// with the same key keeps its pin. Its 44 characters are the form that
// QOAirDropBrowser::pinFromTxt() accepts. An unreadable file or one without a certificate gives an
// empty result.
QByteArray QOAirDropConfig::publicKeyPinOfCertificate(const QString &pemPath)
{
    QFile f(pemPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    // The BIO reads from `text` without copying it, so `text` has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.constData(), int(text.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert)
        return {};
    // A null pointer makes OpenSSL allocate the buffer, which is then ours to release with
    // OPENSSL_free().
    unsigned char *der = nullptr;
    // Encodes the algorithm identifier together with the key, not the bare key bits; a pin
    // computed over anything else would not match.
    const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (n <= 0)
        return {};
    const QByteArray pin = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(der), n), QCryptographicHash::Sha256).toBase64();
    OPENSSL_free(der);
    return pin;
}

QByteArray QOAirDropConfig::publicKeyPin()
{
    return publicKeyPinOfCertificate(certFile());
}

// Goes by the file name alone, so the file need not exist or be readable. Without a dot in the
// name, or without a match in the table, the result is the general "public.content".
QString QOAirDropConfig::UTITypeForFile(const QString &path)
{
    // The types receivers know, by MIME type.
    static const QHash<QString, QString> table{
        {QStringLiteral("text/plain"), QStringLiteral("public.plain-text")},
        {QStringLiteral("text/html"), QStringLiteral("public.html")},
        {QStringLiteral("text/csv"), QStringLiteral("public.comma-separated-values-text")},
        {QStringLiteral("text/rtf"), QStringLiteral("public.rtf")},
        {QStringLiteral("application/rtf"), QStringLiteral("public.rtf")},
        {QStringLiteral("application/json"), QStringLiteral("public.json")},
        {QStringLiteral("application/xml"), QStringLiteral("public.xml")},
        {QStringLiteral("application/pdf"), QStringLiteral("com.adobe.pdf")},
        {QStringLiteral("application/zip"), QStringLiteral("public.zip-archive")},
        {QStringLiteral("application/gzip"), QStringLiteral("org.gnu.gnu-zip-archive")},
        {QStringLiteral("application/x-tar"), QStringLiteral("public.tar-archive")},
        {QStringLiteral("image/jpeg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("image/png"), QStringLiteral("public.png")},
        {QStringLiteral("image/gif"), QStringLiteral("com.compuserve.gif")},
        {QStringLiteral("image/tiff"), QStringLiteral("public.tiff")},
        {QStringLiteral("image/heif"), QStringLiteral("public.heif")},
        {QStringLiteral("image/heic"), QStringLiteral("public.heic")},
        {QStringLiteral("image/bmp"), QStringLiteral("com.microsoft.bmp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral("public.svg-image")},
        {QStringLiteral("audio/mpeg"), QStringLiteral("public.mp3")},
        {QStringLiteral("audio/x-wav"), QStringLiteral("com.microsoft.waveform-audio")},
        {QStringLiteral("audio/aac"), QStringLiteral("public.aac-audio")},
        {QStringLiteral("video/mp4"), QStringLiteral("public.mpeg-4")},
        {QStringLiteral("video/quicktime"), QStringLiteral("com.apple.quicktime-movie")},
        {QStringLiteral("video/mpeg"), QStringLiteral("public.mpeg")},
    };
    const QString name = QFileInfo(path).fileName();
    if (!name.contains(QLatin1Char('.')))
        return QStringLiteral("public.content");
    // Several types can claim the same name; they are tried in turn until one yields an entry.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
    for (const QMimeType &type : types) {
        // The type's own entry comes before those of its ancestors, so a plain text file still
        // gets "public.plain-text" although that type is skipped as a parent.
        if (const QString uti = table.value(type.name()); !uti.isEmpty())
            return uti;
        // Ancestors give a usable answer for types not in the table: a .tar.gz, known as a child
        // of application/gzip, becomes "org.gnu.gnu-zip-archive". text/plain is left out because
        // very many formats descend from it, and source code or markup would all be called plain
        // text.
        for (const QString &parent : type.allAncestors())
            if (parent != QLatin1String("text/plain") && parent != QLatin1String("application/octet-stream"))
                if (const QString uti = table.value(parent); !uti.isEmpty())
                    return uti;
    }
    return QStringLiteral("public.content");
}
