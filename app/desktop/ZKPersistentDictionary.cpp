/*
 * Keeps a map in memory and mirrors it to one file. The constructor loads the file, changes start
 * a single-shot timer, and the timer or flush() writes the whole map. The running timer is the
 * sole mark of unsaved changes, and an empty path turns off both loading and saving.
 */
#include "ZKPersistentDictionary.h"

#include "ZKAtomicFile.h"
#include "ZKKeyedArchive.h"
#include "ZKLog.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
const QString kClassName = QStringLiteral("ZKPersistentDictionary");
}

ZKPersistentDictionary::ZKPersistentDictionary(const QString &path, const QString &version, const QString &folderKey, QObject *parent)
    : QObject(parent), m_filePath(path), m_version(version), m_folderKey(folderKey)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ZKPersistentDictionary::save);
    // Once the event loop has ended the timer can't fire, so what is pending is written here.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ZKPersistentDictionary::flush);
    load(folderKey);
}

ZKPersistentDictionary::~ZKPersistentDictionary()
{
    flush();
}

void ZKPersistentDictionary::setObjectForKey(const QVariant &value, const QString &key)
{
    if (key.isEmpty() || !value.isValid())
        return;
    m_dict.insert(key, value);
    markDirty();
}

void ZKPersistentDictionary::removeObjectForKey(const QString &key)
{
    if (m_dict.remove(key))
        markDirty();
}

void ZKPersistentDictionary::markDirty()
{
    // A running timer isn't restarted, so steady changes can't put the save off: changes at 0, 200
    // and 400 ms are written at 500. Edits made through mutableDict() need their own call to this.
    if (!m_timer.isActive())
        m_timer.start();
}

void ZKPersistentDictionary::flush()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        save();
    }
}

void ZKPersistentDictionary::load(const QString &folderKey)
{
    if (m_filePath.isEmpty())
        return;
    const QFileInfo info(m_filePath);
    if (!info.exists() || info.isDir())
        return;
    QString reason;
    QByteArray data;
    // Checked before reading, so an oversized file is never brought into memory.
    if (info.size() > kMaxFileSize) {
        reason = QStringLiteral("%1 bytes, more than an attribute file holds").arg(info.size());
    } else if (!ZKAtomicFile::read(m_filePath, &data, &reason)) {
        // Unreadable (permissions): left alone, and never written over this run.
        ZKLog("ZKPersistentDictionary", "doLoadFromFile", QStringLiteral("%1: %2").arg(m_filePath, reason));
        // With the path empty save() returns early, so later changes stay in memory and the file
        // is untouched.
        m_filePath.clear();
        return;
    } else if (const auto archive = ZKKeyedUnarchiver::openData(data, kClassName, &reason)) {
        const QString folder = archive->decodeString(QStringLiteral("folder"));
        if (folder != folderKey) {
            // Another folder's file under this name: this folder starts afresh and takes the name over.
            return;
        }
        // A missing "dict" is accepted; one of another type falls through and the file is set
        // aside.
        if (!archive->contains(QStringLiteral("dict")) || archive->values().value(QStringLiteral("dict")).metaType().id() == QMetaType::QVariantMap) {
            m_dict = archive->decodeDictionary(QStringLiteral("dict"));
            return;
        }
        reason = QStringLiteral("\"dict\" is not a dictionary");
    }
    // Reached for a file that is too large, isn't such an archive or has a wrong "dict". The path
    // is kept, so the next save writes a new file under the old name.
    const QString aside = ZKAtomicFile::moveAside(m_filePath);
    ZKLog("ZKPersistentDictionary", "doLoadFromFile", QStringLiteral("%1: %2; set aside as %3").arg(m_filePath, reason, aside));
}

void ZKPersistentDictionary::save()
{
    if (m_filePath.isEmpty())
        return;
    ZKKeyedArchiver archiver(kClassName);
    archiver.encode(QStringLiteral("version"), m_version);
    archiver.encode(QStringLiteral("folder"), m_folderKey);
    archiver.encode(QStringLiteral("dict"), m_dict);
    QString error;
    const QByteArray data = archiver.data();
    // Returning before the write leaves the previous file in place.
    if (data.isEmpty()) {
        ZKLog("ZKPersistentDictionary", "doSaveToFile", QStringLiteral("%1: the contents have no property-list form").arg(m_filePath));
        return;
    }
    if (!ZKAtomicFile::write(m_filePath, data, &error)) {
        ZKLog("ZKPersistentDictionary", "doSaveToFile", QStringLiteral("%1: %2").arg(m_filePath, error));
        return;
    }
    ++m_saves;
}
