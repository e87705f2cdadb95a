/*
 * Offers a menu with one entry per digest and opens a checksum sheet for the entry chosen. The
 * exported function gives the host a ZKDigestpanelClass, whose plugin() makes the ZKDigestpanel
 * that builds the menu from a fixed table. Each triggered action ends in showChecksumType, which
 * asks the host for the selection at that moment. The actions capture the panel's address, so the
 * panel must outlive them.
 */
#include "ZKDigestpanel.h"

#include "ZKChecksumWindowController.h"
#include "ZKPluginBundle.h"
#include "ZKPluginHostProtocol.h"

#include <QAction>
#include <QMenu>

#include <cstring>

namespace {

// `title` is both the key for the translation and the text shown when there is none; `action`
// becomes the object name. `type` and `length` must be a pair that ZKDigester::isValid accepts.
struct MenuDigest {
    const char *title;
    const char *action;
    ZKDigester::Type type;
    int length;
};

// Three full stops, not an ellipsis: the titles are those of the string table.
constexpr MenuDigest kDigests[] = {
    {"MD2...", "md2Checksum:", ZKDigester::MD2, 0},
    {"MD4...", "md4Checksum:", ZKDigester::MD4, 0},
    {"MD5...", "md5Checksum:", ZKDigester::MD5, 0},
    {"SHA-1...", "sha1Checksum:", ZKDigester::SHA1, 0},
    {"SHA-224...", "sha224Checksum:", ZKDigester::SHA2, 224},
    {"SHA-256...", "sha256Checksum:", ZKDigester::SHA2, 256},
    {"SHA-384...", "sha384Checksum:", ZKDigester::SHA2, 384},
    {"SHA-512...", "sha512Checksum:", ZKDigester::SHA2, 512},
    {"BLAKE2b-512...", "blake2b512Checksum:", ZKDigester::BLAKE2b, 512},
    {"CRC32...", "crc32Checksum:", ZKDigester::CRC32, 0},
};

} // namespace

QString ZKDigestpanel::localized(const char *title) const
{
    const QString key = QString::fromLatin1(title);
    // Without a host, or when it returns an empty text, the key itself is used.
    const QString text = m_host ? m_host->localize(key, QStringLiteral("menuBar")) : QString();
    return text.isEmpty() ? key : text;
}

QAction *ZKDigestpanel::menuItem()
{
    auto *item = new QAction(localized("Calculate Checksum"));
    item->setObjectName(QStringLiteral("md5Checksum:"));
    QObject::connect(item, &QAction::triggered, item, [this] { showChecksumType(ZKDigester::MD5, 0); });
    auto *menu = new QMenu;
    // QAction::setMenu does not take ownership and the menu has no parent, so its life is tied to
    // the item's here.
    QObject::connect(item, &QObject::destroyed, menu, &QObject::deleteLater);
    for (const MenuDigest &d : kDigests) {
        QAction *a = menu->addAction(localized(d.title));
        a->setObjectName(QString::fromLatin1(d.action));
        const ZKDigester::Type type = d.type;
        const int length = d.length;
        QObject::connect(a, &QAction::triggered, a, [this, type, length] { showChecksumType(type, length); });
    }
    // Without a selection there is nothing to digest: the items show disabled.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        // Asked each time the menu opens, since the selection can change between openings.
        const bool any = m_host && !m_host->selection(nullptr, 0).isEmpty();
        for (QAction *a : menu->actions())
            a->setEnabled(any);
    });
    item->setMenu(menu);
    return item;
}

void ZKDigestpanel::showChecksumType(ZKDigester::Type type, int length)
{
    if (!m_host)
        return;
    // Fetched again because the top item is not covered by the enabling above and can be triggered
    // without a selection.
    const ZKFileDescList selection = m_host->selection(nullptr, 0);
    if (selection.isEmpty())
        return;
    ZKChecksumWindowController::showChecksumType(type, length, selection, m_host->sheetWindow(nullptr));
}

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    // The name must match exactly; any other gives null.
    if (!std::strcmp(className, "ZKDigestpanel"))
        return new ZKDigestpanelClass;
    return nullptr;
}
