#pragma once
// The text encodings the preview's settings offer: the main list, and the further ones of the
// "Other" submenu, each by the encoding's number and its title. Only encodings this system can
// decode are offered.

#include "QOStringEncoding.h"

#include <QList>
#include <QString>

struct QOPreviewEncoding {
    QOStringEncoding encoding;
    QString title;
};

namespace QOPreviewEncodings {
// The main list after "Detected Encoding"; an entry of encoding 0xFFFFFFFF stands for a separator.
QList<QOPreviewEncoding> mainEncodings();
// The "Other" submenu, in its fixed order, each encoding once under each of its names.
QList<QOPreviewEncoding> otherEncodings();
} // namespace QOPreviewEncodings
