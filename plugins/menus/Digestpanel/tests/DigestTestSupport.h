#pragma once
// What the checksum tests share: a model run to its delivery, and the digests the standard tools
// give for a file.

#include "ZKChecksumModel.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Readable failures: a QString as its text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Waits until the model has delivered its rows (processing ends and the rows arrive).
inline void waitForRows(ZKChecksumModel *model, int timeoutMs = 100000)
{
    QSignalSpy rows(model, &ZKChecksumModel::checksumDictionariesChanged);
    if (!model->checksumDictionaries().isEmpty() || rows.wait(timeoutMs))
        return;
    ADD_FAILURE() << "no rows delivered";
}

inline QVariantList digestRows(ZKDigester::Type type, int length, const ZKFileDescList &descs)
{
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(type, length, descs));
    QSignalSpy processing(model.get(), &ZKChecksumModel::processingChanged);
    if (model->processing())
        EXPECT_TRUE(processing.wait(100000));
    return model->checksumDictionaries();
}

// What `tool` prints for the file's contents (read on its standard input): the digest alone.
inline QString toolDigest(const QString &tool, const QString &path, const QStringList &arguments = {})
{
    QProcess p;
    p.setStandardInputFile(path);
    p.start(tool, arguments);
    if (!p.waitForFinished(100000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed";
        return {};
    }
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

inline QStringList column(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}
