/*
 * Computes message digests through OpenSSL, Nettle and zlib behind one interface, and applies it
 * to single items of the file system. The type given at construction selects the library, and
 * update and hexDigest switch on the stored type in the same way. A digester is constructed, fed
 * any number of times and finished once. digestPath goes through that whole sequence for one path
 * with a digester of its own, so calls share nothing but the buffer and the abandon flag the
 * caller passes in.
 */
#include "ZKDigester.h"

#include <nettle/md2.h>
#include <nettle/md4.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Only the state that belongs to `type` is in use; a new digest needs a matching case in the
// constructor, update and hexDigest.
struct ZKDigester::Private {
    Type type;
    // Stays null for MD2, MD4 and CRC32. The destructor frees it regardless, which OpenSSL allows
    // for null.
    EVP_MD_CTX *evp = nullptr;
    md2_ctx md2;
    md4_ctx md4;
    uLong crc = 0;
};

namespace {

// Looks at the length for SHA2 alone. Null means the pair has no EVP digest here. The returned
// objects belong to OpenSSL and are not freed.
const EVP_MD *evpDigest(ZKDigester::Type type, int length)
{
    switch (type) {
    case ZKDigester::MD5:
        return EVP_md5();
    case ZKDigester::SHA1:
        return EVP_sha1();
    case ZKDigester::SHA2:
        switch (length) {
        case 224: return EVP_sha224();
        case 256: return EVP_sha256();
        case 384: return EVP_sha384();
        case 512: return EVP_sha512();
        default: return nullptr;
        }
    case ZKDigester::BLAKE2b:
        return EVP_blake2b512();
    default:
        return nullptr;
    }
}

// Gives two lower-case digits for each byte, so leading zeros survive: bytes 12 and 193 become
// "0cc1".
QByteArray hex(const unsigned char *bytes, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)).toHex();
}

// Closes the descriptor on every way out of digestPath, including an exception from update. A
// negative value stands for a failed open and is left alone.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool ZKDigester::isValid(Type type, int length)
{
    switch (type) {
    case SHA2:
        return length == 224 || length == 256 || length == 384 || length == 512;
    case BLAKE2b:
        return length == 0 || length == 512;
    case MD2: case MD4: case MD5: case SHA1: case CRC32:
        return length == 0;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

QString ZKDigester::name(Type type, int length)
{
    QString n;
    switch (type) {
    case MD2: n = QStringLiteral("MD2"); break;
    case MD4: n = QStringLiteral("MD4"); break;
    case MD5: n = QStringLiteral("MD5"); break;
    case SHA1: n = QStringLiteral("SHA1"); break;
    case SHA2: n = QStringLiteral("SHA2"); break;
    // Both accepted lengths, 0 and 512, name the same digest, so the length is fixed here and both
    // give the same text.
    case BLAKE2b: n = QStringLiteral("BLAKE2b"); length = 512; break;
    case CRC32: n = QStringLiteral("CRC32"); break;
    }
    return length > 0 ? n + QStringLiteral(" (%1)").arg(length) : n;
}

// One hex digit covers four bits, so SHA2 with 256 gives 64. BLAKE2b uses a constant because its
// length may be passed as 0. The pair is not checked here.
int ZKDigester::hexLength(Type type, int length)
{
    switch (type) {
    case MD2: case MD4: case MD5: return 32;
    case SHA1: return 40;
    case SHA2: return length / 4;
    case BLAKE2b: return 128;
    case CRC32: return 8;
    }
    return 0;
}

ZKDigester::ZKDigester(Type type, int length) : d(std::make_unique<Private>())
{
    if (!isValid(type, length))
        throw std::invalid_argument("ZKDigester: no digest of this type and length");
    d->type = type;
    switch (type) {
    case MD2:
        md2_init(&d->md2);
        break;
    case MD4:
        md4_init(&d->md4);
        break;
    case CRC32:
        // With a null buffer zlib returns the start value of the checksum.
        d->crc = crc32_z(0, nullptr, 0);
        break;
    default:
        d->evp = EVP_MD_CTX_new();
        if (!d->evp || !EVP_DigestInit_ex(d->evp, evpDigest(type, length), nullptr)) {
            // A constructor that throws never gets its destructor run, so the context has to be
            // freed here.
            EVP_MD_CTX_free(d->evp);
            throw std::runtime_error("ZKDigester: OpenSSL refused the digest");
        }
    }
}

ZKDigester::~ZKDigester()
{
    EVP_MD_CTX_free(d->evp);
}

void ZKDigester::update(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    switch (d->type) {
    case MD2:
        md2_update(&d->md2, size, bytes);
        break;
    case MD4:
        md4_update(&d->md4, size, bytes);
        break;
    case CRC32:
        // The _z variant takes a size_t, so a large piece needs no splitting. `data` must not be
        // null, even with size 0: zlib would return the start value and lose the sum so far.
        d->crc = crc32_z(d->crc, bytes, size);
        break;
    default:
        if (!EVP_DigestUpdate(d->evp, bytes, size))
            throw std::runtime_error("ZKDigester: digest update failed");
    }
}

QByteArray ZKDigester::hexDigest()
{
    switch (d->type) {
    case MD2: {
        unsigned char out[MD2_DIGEST_SIZE];
        md2_digest(&d->md2, sizeof out, out);
        return hex(out, sizeof out);
    }
    case MD4: {
        unsigned char out[MD4_DIGEST_SIZE];
        md4_digest(&d->md4, sizeof out, out);
        return hex(out, sizeof out);
    }
    case CRC32: {
        // Takes the bytes from the top down, so the text reads like the number: 0x0A1B2C3D becomes
        // "0a1b2c3d".
        const unsigned char out[4] = {uchar(d->crc >> 24), uchar(d->crc >> 16), uchar(d->crc >> 8), uchar(d->crc)};
        return hex(out, sizeof out);
    }
    default: {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!EVP_DigestFinal_ex(d->evp, out, &size))
            throw std::runtime_error("ZKDigester: digest final failed");
        // `size` is what OpenSSL wrote, not the buffer's capacity: 16 bytes for MD5, hence 32
        // digits.
        return hex(out, size);
    }
    }
}

// The result starts as NoDigest, so each plain `return result` below means "no row". bufferSize
// must be above zero, because a read of no bytes returns 0 and would pass for the end of the file.
// An invalid type and length throw from the digester's constructor.
ZKDigester::Result ZKDigester::digestPath(const QByteArray &nativePath, Type type, int length,
                                          const std::atomic<bool> *abandon, char *buffer, size_t bufferSize)
{
    Result result;
    struct stat st {};
    // lstat describes a link itself, where stat would describe its target.
    if (::lstat(nativePath.constData(), &st) != 0) {
        result.kind = Result::Failed;
        result.error = errno;
        return result;
    }
    ZKDigester digester(type, length);
    if (S_ISLNK(st.st_mode)) {
        // The link's own text, of exactly the size lstat gave: a link changed in between has no row.
        QByteArray target(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        // The buffer is one byte longer than the expected text so that growth shows. If lstat said
        // 5 and the link now holds 8, readlink fills 6 bytes, and 6 differs from 5. readlink adds
        // no terminator, so `n` is the only length to go by.
        const ssize_t n = ::readlink(nativePath.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            result.kind = Result::Failed;
            result.error = errno;
            return result;
        }
        if (n != st.st_size)
            return result;
        digester.update(target.constData(), size_t(n));
    } else if (S_ISREG(st.st_mode)) {
        // O_NOFOLLOW and O_NONBLOCK: what took the name's place since lstat is never followed and
        // a FIFO put there never blocks; fstat makes sure it is still a plain file.
        Fd fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (fd.get() < 0) {
            result.kind = Result::Failed;
            // errno is copied before Fd's destructor can run and change it.
            result.error = errno;
            return result;
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return result;
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        for (;;) {
            // Relaxed order is enough because the flag guards no other data. A null `abandon`
            // means the read can't be stopped.
            if (abandon && abandon->load(std::memory_order_relaxed)) {
                result.kind = Result::Abandoned;
                return result;
            }
            const ssize_t n = ::read(fd.get(), buffer, bufferSize);
            if (n == 0)
                break;
            if (n < 0) {
                // A signal interrupted the read before any data came; the retry passes the abandon
                // check again.
                if (errno == EINTR)
                    continue;
                result.kind = Result::Failed;
                result.error = errno;
                return result;
            }
            // A read may return less than was asked for, so only the `n` bytes received are fed.
            digester.update(buffer, size_t(n));
        }
    } else {
        return result;
    }
    // An empty file arrives here without any update and gets the digest of empty input.
    result.kind = Result::Digest;
    result.hex = digester.hexDigest();
    return result;
}
