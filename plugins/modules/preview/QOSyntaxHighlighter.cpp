#include "QOSyntaxHighlighter.h"

#include <QDir>

namespace {
const char *const kDataDirectory = "/usr/share/source-highlight";
}

QString QOSyntaxHighlighter::dataDirectory()
{
    return QString::fromLatin1(kDataDirectory);
}

QStringList QOSyntaxHighlighter::availableStyles()
{
    static const QStringList styles = [] {
        QStringList out{QString()};
        const QDir dir(dataDirectory());
        for (const QString &file : dir.entryList({QStringLiteral("*.style")}, QDir::Files, QDir::Name)) {
            out << file.chopped(6);
        }
        return out;
    }();
    return styles;
}
