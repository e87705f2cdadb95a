#pragma once
// The host a menu plug-in is made with (ZKPluginHostProtocol), one per plug-in; the windows make
// hosts of their own for the same services. A host with a fixed list of items (watched on disk)
// answers them as the selection whatever browser is asked; one without follows the browsers
// through the module hosts' access to them (QOModuleBrowserAccess).
//
// Tool runs go through the same tool runs as the module hosts' (QOToolRuns). Attribute changes
// are reported under this host's own notification name and a failure is shown over the sheet
// window; a rename is followed through its action token until it ends and a refused name is shown
// in a sheet. Get Info, text documents and reports go through what the application installs for
// them (nothing, logged once, while nothing is). Main thread only.

#include "ZKActionToken.h"
#include "ZKFileListMonitor.h"
#include "ZKNotificationCenter.h"
#include "ZKPluginHostProtocol.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>
#include <memory>

class QOToolRuns;
class ZKMenuPluginInstance;

class ZKCocoaPluginHost : public QObject, public ZKPluginHostProtocol, public ZKFileListMonitorDelegate {
public:
    // Above this many items a report asks first, as opening does.
    static constexpr qsizetype kManyReportsThreshold = 15;

    // A host with a fixed list of items (or none: then it follows the browsers) and parameters.
    explicit ZKCocoaPluginHost(const std::optional<ZKFileDescList> &staticSelection = std::nullopt,
                               const QVariantMap &pluginParams = {});
    ~ZKCocoaPluginHost() override;
    // A new host with no items and no parameters; every call makes another.
    static std::unique_ptr<ZKCocoaPluginHost> menuHost();

    // The plug-in that uses the host (not owned).
    ZKMenuPluginInstance *menuPlugin() const { return m_menuPlugin; }
    void setMenuPlugin(ZKMenuPluginInstance *plugin) { m_menuPlugin = plugin; }
    const QString &modifyAttributeNotificationName() const { return m_attributeNotificationName; }
    const ZKActionTokenPtr &renameActionToken() const { return m_renameActionToken; }
    QOToolRuns &toolRuns();

    // What the application installs: Get Info windows for items; opening a text document (wrapped
    // to the page or not); the report text of an item.
    using GetInfoShower = std::function<void(const ZKFileDescList &items)>;
    using TextDocumentOpener = std::function<void(const QString &text, bool wrapToPage)>;
    using ReportMaker = std::function<QString(const ZKFileDescPtr &item)>;
    static void setGetInfoShower(GetInfoShower shower);
    static void setTextDocumentOpener(TextDocumentOpener opener);
    static void setReportMaker(ReportMaker maker);

    // The application's version as version() answers it, from a "major.minor.patch" string.
    static quint64 versionNumber(const QString &version);
    // The MIME type drawn for a four-character type code (a plain document's for an unknown one).
    static QString mimeTypeForType(quint32 type);

    quint64 version() const override;
    ZKFileDescPtr makeFSItem(const QString &path) const override;
    ZKFileDescList makeFSItems(const QStringList &paths) const override;
    QWidget *sheetWindow(QWidget *window) const override;
    QVariantMap pluginParameters() const override { return m_pluginParams; }
    void revealItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) override;
    void openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID) override;
    void rename(const ZKFileDescPtr &item, const QString &name) override;
    qint64 runTool(const QString &toolPath, const QString &directory, const QStringList &arguments, QObject *target,
                   bool setUID) override;
    void askUser(const QString &question, const QString &message, const QString &okButton, const QString &cancelButton,
                 QWidget *window, const QVariantMap &context) override;
    QString localize(const QString &key, const QString &table) const override;
    ZKFileDescList selection(QWidget *window, quint16 browserID) override;
    void selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) override;
    ZKFileDescPtr currentDirectory(QWidget *window, quint16 browserID) override;
    void setCurrentDirectory(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) override;
    ZKFileDescPtr currentRootDirectory(QWidget *window, quint16 browserID) override;
    ZKFileDescPtr savedSearchFile(QWidget *window, quint16 browserID) override;
    ZKFileDescList displayedItems(QWidget *window, quint16 browserID) override;
    QRect frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) override;
    void textDocumentWithString(const QString &text) override;
    void openTerminal(const ZKFileDescPtr &item) override;
    void showGetInfoWindows(const ZKFileDescList &items) override;
    void reportForItems(const ZKFileDescList &items) override;
    void set(const QVariant &value, int attributeID, const ZKFileDescList &items) override;
    void toggleAttributeID(int attributeID, const ZKFileDescList &items) override;
    void applyDirectoriesAttributesToContents(const ZKFileDescPtr &item) override;
    QVariant processItems(const ZKFileDescList &items, const QVariant &parameter, const QString &pluginID) override;
    QPixmap iconForType(quint32 type, unsigned size) override;
    QPixmap imageWithName(const QString &name) override;

private:
    void fileListMonitor_updated(ZKFileListMonitor *) override {}
    void setAttributePluginNotification(const QVariantMap &result);
    void actionTokenEnded(const ZKActionTokenPtr &token, bool failed);
    void askUserAlertEnded(int button, const QVariantMap &context);

    std::unique_ptr<ZKFileListMonitor> m_staticSelection;
    QVariantMap m_pluginParams;
    ZKMenuPluginInstance *m_menuPlugin = nullptr;
    QString m_attributeNotificationName;
    ZKActionTokenPtr m_renameActionToken;
    std::unique_ptr<QOToolRuns> m_toolRuns;
    std::vector<ZKObservation> m_observations;
};
