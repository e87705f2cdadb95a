/*
 * Builds display and sorting settings from a dictionary and reports later edits to whoever holds
 * them. settings() writes the fields directly, so building sends no notification, while the
 * setters first compare and then pass a Change bit to the single handler. The sort list is read
 * from both ends: the last descriptor sorts and the first groups.
 */
#include "ZKFileServerSettings.h"

namespace {
// An entry whose key names no known attribute is dropped, so the result can be empty; a value that
// is neither form gives an empty list too.
ZKSortDescriptors descriptorsFrom(const QVariant &v)
{
    if (v.canConvert<ZKSortDescriptors>() && v.userType() == qMetaTypeId<ZKSortDescriptors>())
        return v.value<ZKSortDescriptors>();
    ZKSortDescriptors out;
    for (const QVariant &e : v.toList()) {
        const QVariantMap m = e.toMap();
        const ZKAttributeID id = ZKAttributes::forIdentifier(m.value(QStringLiteral("key")).toString());
        if (id == ZKAttributeNone)
            continue;
        out.append(ZKSortDescriptor{id, m.value(QStringLiteral("ascending"), true).toBool()});
    }
    return out;
}
} // namespace

ZKFileServerSettingsPtr ZKFileServerSettings::settings(const QVariantMap &d)
{
    auto s = std::make_shared<ZKFileServerSettings>();
    // A missing key leaves the field at the default from its declaration, which is why this does
    // not assign toBool() of an absent value: that would turn true defaults into false.
    auto flag = [&](const char *key, bool &field) {
        const auto it = d.constFind(QLatin1String(key));
        if (it != d.constEnd())
            field = it->toBool();
    };
    if (d.contains(QStringLiteral("sortDescriptors"))) {
        const ZKSortDescriptors sd = descriptorsFrom(d.value(QStringLiteral("sortDescriptors")));
        // An empty result keeps the default of name, ascending.
        if (!sd.isEmpty())
            s->m_sortDescriptors = sd;
    }
    if (d.contains(QStringLiteral("textFont")))
        s->m_textFont = d.value(QStringLiteral("textFont")).value<QFont>();
    if (d.contains(QStringLiteral("textColor")))
        s->m_textColor = d.value(QStringLiteral("textColor")).value<QColor>();
    flag("hideInvisibles", s->m_hideInvisibles);
    flag("boldFolders", s->m_boldFolders);
    flag("italicizeAliases", s->m_italicizeAliases);
    flag("dimInvisibles", s->m_dimInvisibles);
    flag("treatPackagesAsFolders", s->m_treatPackagesAsFolders);
    flag("alwaysShowFileExtensions", s->m_alwaysShowFileExtensions);
    flag("smartSort", s->m_smartSort);
    flag("showIconPreview", s->m_showIconPreview);
    flag("useRelativeDates", s->m_useRelativeDates);
    flag("calculateFolderSizes", s->m_calculateFolderSizes);
    flag("hideHardDisks", s->m_hideHardDisks);
    flag("hideRemovableMedia", s->m_hideRemovableMedia);
    flag("hideNetworkServers", s->m_hideNetworkServers);
    flag("hideNetworkVolume", s->m_hideNetworkVolume);
    flag("showIconPreviewOnNetworkVolumes", s->m_showIconPreviewOnNetworkVolumes);
    if (d.contains(QStringLiteral("smartSortOrderArray")))
        s->m_smartSortOrderArray = d.value(QStringLiteral("smartSortOrderArray")).toList();
    return s;
}

ZKFileServerSettingsPtr ZKFileServerSettings::copy() const
{
    auto s = std::make_shared<ZKFileServerSettings>(*this);
    // The handler belongs to the holder of the original; kept, edits to the copy would be reported
    // there.
    s->m_handler = nullptr;
    return s;
}

void ZKFileServerSettings::setSortDescriptors(const ZKSortDescriptors &d)
{
    // Refusing an empty list keeps at least one descriptor to sort by.
    if (d == m_sortDescriptors || d.isEmpty())
        return;
    m_sortDescriptors = d;
    changed(Order);
}

ZKAttributeID ZKFileServerSettings::sortAttribute() const
{
    return m_sortDescriptors.isEmpty() ? ZKAttributeName : m_sortDescriptors.last().attributeID;
}

// With descriptors [kind, name] this gives kind and sortAttribute() gives name; with [name] alone
// there is no arrangement.
ZKAttributeID ZKFileServerSettings::arrangeAttribute() const
{
    return m_sortDescriptors.size() >= 2 ? m_sortDescriptors.first().attributeID : ZKAttributeNone;
}

void ZKFileServerSettings::setTextFont(const QFont &f)
{
    if (f == m_textFont)
        return;
    m_textFont = f;
    changed(Display);
}

void ZKFileServerSettings::setTextColor(const QColor &c)
{
    if (c == m_textColor)
        return;
    m_textColor = c;
    changed(Display);
}

void ZKFileServerSettings::setSmartSortOrderArray(const QVariantList &a)
{
    if (a == m_smartSortOrderArray)
        return;
    m_smartSortOrderArray = a;
    // With smart sort off the new order is only stored; turning it on later sends Order itself.
    if (m_smartSort)
        changed(Order);
}

QVariantList ZKFileServerSettings::defaultSmartSortOrderArray()
{
    QVariantList l;
    for (int t = 0; t < 4; ++t)
        l.append(QVariantMap{{QStringLiteral("type"), t}, {QStringLiteral("enabled"), true}});
    return l;
}

// Folders enabled, applications disabled, files enabled gives {4, 4, 0, 1}, indexed by type.
std::array<int, 4> ZKFileServerSettings::smartSortRanks() const
{
    // Kinds that are not enabled (or not named) share the last rank, so they sort together.
    std::array<int, 4> ranks{4, 4, 4, 4};
    int next = 0;
    for (const QVariant &v : m_smartSortOrderArray) {
        const QVariantMap m = v.toMap();
        bool ok = false;
        const int type = m.value(QStringLiteral("type")).toInt(&ok);
        // An enabled kind keeps its first rank when named again; a disabled entry leaves 4, so a
        // later enabled one still counts. Ranks therefore stay within 0 to 3 and never meet the
        // shared 4.
        if (!ok || type < 0 || type > 3 || ranks[type] != 4)
            continue;
        if (m.value(QStringLiteral("enabled"), true).toBool())
            ranks[type] = next++;
    }
    return ranks;
}
