#pragma once
// Browser sets: named window layouts (an options model: bars, panes, dividers, both panes' tabs)
// that new windows start from.
//
// ZKBrowserSet archives as {"$class": "ZKBrowserSet", "name", "options" (the model's archive)}.
// ZKBrowserSetManager keeps the list under "ZKBrowserSetManagerPreferenceKey" (see ZKPresetArchive)
// with "defaultBrowserSetNameKey" beside the sets while a default is set; absent while there are
// no sets. Every change schedules one write 1.0 s after the first change of a burst. The default
// set is the one chosen or saved last; every new window without other orders starts from its own
// copy of it (ZKFileBrowsersManager). Saving a window as a set stores a copy of its options, so
// the window and the set never share a model. Made on first use. Main thread only.

#include "ZKBrowserOptionsModel.h"
#include "ZKPerform.h"
#include "ZKSingleton.h"

#include <QMetaType>
#include <QVariantMap>

class ZKFileBrowserDocument;
class QWidget;

inline const QString kZKBrowserSetManagerPreferenceKey = QStringLiteral("ZKBrowserSetManagerPreferenceKey");
inline const QString kZKDefaultBrowserSetNameKey = QStringLiteral("defaultBrowserSetNameKey");

class ZKBrowserSet;
using ZKBrowserSetPtr = std::shared_ptr<ZKBrowserSet>;

class ZKBrowserSet {
public:
    static QString staticClassName() { return QStringLiteral("ZKBrowserSet"); }
    static ZKBrowserSetPtr browserSetWithName(const QString &name, const ZKBrowserOptionsModelPtr &options);
    static ZKBrowserSetPtr fromCoder(const ZKKeyedUnarchiver &coder);
    ZKKeyedArchiver archive() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const ZKBrowserOptionsModelPtr &options() const { return m_options; }

private:
    QString m_name;
    ZKBrowserOptionsModelPtr m_options;
};
Q_DECLARE_METATYPE(ZKBrowserSetPtr)

class ZKBrowserSetManager : public ZKSingleton<ZKBrowserSetManager> {
public:
    static constexpr double kSaveDelay = 1.0;

    QList<ZKBrowserSetPtr> browserSets() const { return m_browserSets; }
    QStringList browserSetNames() const;
    ZKBrowserSetPtr browserSetWithName(const QString &name) const;
    // The set named by the default name; without one the default name is cleared.
    ZKBrowserSetPtr defaultBrowserSet();
    QString defaultName() const { return m_defaultName; }
    void setDefaultName(const QString &name);
    void addBrowserSet(const ZKBrowserSetPtr &set);
    void removeBrowserSet(const ZKBrowserSetPtr &set);

    // "Save Browser...": asks for a name, then saves the document's window as a set.
    void createBrowserSetWithWindow(QWidget *window, ZKFileBrowserDocument *document);
    // The name prompt's answer: a set of that name is replaced; the new set becomes the default.
    void createBrowserSet(bool ok, const QString &name, ZKFileBrowserDocument *document);
    // "Edit Browsers...": the list editor on {"name", "browserSet"} entries.
    void editBrowserSetWithWindow(QWidget *window);
    // The editor's list: the sets in its order, renamed as edited; the default name follows a
    // renamed default set and is cleared when its set was deleted.
    void editorResults(const QList<QVariantMap> &list);

    void saveToPreferences() { m_save.schedule(); }
    bool isSavePending() const { return m_save.isPending(); }
    void writeNow() { m_save.flush(); }
    void loadFromPreferences();

private:
    friend ZKSingleton;
    ZKBrowserSetManager();
    void write();

    QList<ZKBrowserSetPtr> m_browserSets;
    QString m_defaultName;
    ZKCoalescedPerform m_save{kSaveDelay, [this] { write(); }};
};
