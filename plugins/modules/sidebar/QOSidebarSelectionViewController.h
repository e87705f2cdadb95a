#pragma once
// The sidebar's list of check boxes for choosing which devices (1) or which searches (2) the
// sidebar shows, opened beside a button of its settings pane as a popup. Every click changes the
// settings record at once; the list follows the record while it is open. Kind 0 has the
// nearby-sharing place among the favourites (the cloud drive has no place on this system).

#include "QOManagedObject.h"

#include <QFrame>
#include <QVariantList>

#include <memory>

class QLabel;
class QOSidebarSettings;
class QVBoxLayout;

class QOSidebarSelectionViewController : public QFrame, public QOKeyValueObserver {
    Q_OBJECT
public:
    enum SelectionType { Favorites = 0, Devices = 1, Searches = 2 };

    explicit QOSidebarSelectionViewController(std::shared_ptr<QOSidebarSettings> settings, QWidget *parent = nullptr);
    ~QOSidebarSelectionViewController() override;

    qint64 selectionType() const { return m_type; }
    // Shows the kind's list (another number leaves the list as it is).
    void setSelectionType(qint64 type);
    // The rows as shown: their titles and whether each is checked.
    QList<std::pair<QString, bool>> rows() const;
    // Clicks the row at `index` of the list as shown (as the user would).
    void toggle(int index);
    // The position among `favorites` of the one that is the nearby-sharing place (-1: none).
    static qsizetype nearbyFavoriteIndex(const QVariantList &favorites);

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change, void *context) override;

private:
    void update();

    std::shared_ptr<QOSidebarSettings> m_settings;
    qint64 m_type = Devices;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_rows = nullptr;
};
