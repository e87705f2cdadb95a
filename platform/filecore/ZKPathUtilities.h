#pragma once
// Path helpers on the raw bytes of paths (names may be invalid UTF-8; the bytes are the truth).

#include <QByteArray>
#include <QString>

class ZKPathUtilities {
public:
    // Whether something (even a dangling link) is at the path. Reads the disk.
    static bool pathOK(const QByteArray &nativePath);
    static bool pathOK(const QString &path);

    // Absolute, with "//", "/./", "/../" and a trailing "/" folded away by name; a relative path is
    // taken from the current folder. Returns the input itself (shared) when it is already normal.
    static QByteArray normalize(const QByteArray &nativePath);
    static bool isNormal(const QByteArray &nativePath);

    static QByteArray lastComponent(const QByteArray &nativePath);
    static QByteArray deletingLastComponent(const QByteArray &nativePath);  // "/" for "/a"
    static QByteArray appendingComponent(const QByteArray &dir, const QByteArray &name);

    static bool isUtf8(const QByteArray &bytes);
    // Bytes as a person can read them: UTF-8 decoded; each byte that is not valid UTF-8 as "\xNN";
    // control characters (newline, tab…) as their visible Unicode control pictures (U+2400…).
    // The path itself is never changed by this; it is for showing only.
    static QString displayString(const QByteArray &bytes);
    // Exact for UTF-8; invalid bytes become U+FFFD (for Qt interfaces that need a QString).
    static QString decode(const QByteArray &bytes);
    static QByteArray encode(const QString &path) { return path.toUtf8(); }
    // The "file://" URI of an absolute path, encoded byte for byte as GLib encodes it (unreserved
    // characters and "!$&'()*+,=:@/" kept, every other byte "%XX"), so that other programs and
    // caches keyed by URI agree with ours.
    static QByteArray fileURIForPath(const QByteArray &nativePath);

    // "a.b.txt" → "a.b"; ".profile" and "name." keep their whole text (a leading dot starts a name,
    // not an extension); only the last component is looked at.
    static QString strictStringByDeletingPathExtension(const QString &name);
    static QString pathExtension(const QString &name);

    // Whether a name typed by a user can be one path component: not empty, no "/" and no NUL, not
    // "." or "..", at most 255 bytes in UTF-8.
    static bool isValidFileName(const QString &name);
    static constexpr int kMaxNameBytes = 255;
};
