#pragma once
// ZKDigester: one message digest, fed in pieces, and the digest of one item of the file system.
//
// MD5, SHA-1, SHA-2 and BLAKE2b-512 come from OpenSSL's EVP, MD2 and MD4 from Nettle (OpenSSL 3
// has no MD2 and keeps MD4 in its legacy provider), CRC32 from zlib (the CRC-32 that zip and gzip
// store, printed as eight hex digits, most significant first). Any thread; one object per thread.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class ZKDigester {
public:
    enum Type { MD2, MD4, MD5, SHA1, SHA2, BLAKE2b, CRC32 };

    // `length` is the digest length in bits: 224, 256, 384 or 512 for SHA2, 0 or 512 for BLAKE2b,
    // 0 for the others. An invalid pair throws std::invalid_argument.
    ZKDigester(Type type, int length);
    ~ZKDigester();
    ZKDigester(const ZKDigester &) = delete;
    ZKDigester &operator=(const ZKDigester &) = delete;

    void update(const void *data, size_t size);
    // The digest in lower-case hex, as coreutils prints it; the digester is spent afterwards.
    QByteArray hexDigest();

    // The digest's name as the sheet shows it: "MD5", "SHA2 (256)", "BLAKE2b (512)", "CRC32".
    static QString name(Type type, int length);
    // The number of hex digits of the digest.
    static int hexLength(Type type, int length);
    // Whether the pair names a digest.
    static bool isValid(Type type, int length);

    // The digest of one item, streamed in large reads, never held whole.
    struct Result {
        enum Kind {
            Digest,     // `hex` holds it
            Failed,     // `error` says why (errno)
            NoDigest,   // a folder, FIFO, socket or device, or a link that changed: no row
            Abandoned,  // `abandon` was set while it was read
        };
        Kind kind = NoDigest;
        QByteArray hex;
        int error = 0;
    };
    // A symbolic link digests the text it holds (readlink), a plain file its contents; nothing
    // else is opened. `abandon` is checked between reads. `buffer` of `bufferSize` bytes is the
    // caller's, reused from item to item.
    static Result digestPath(const QByteArray &nativePath, Type type, int length, const std::atomic<bool> *abandon,
                             char *buffer, size_t bufferSize);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
