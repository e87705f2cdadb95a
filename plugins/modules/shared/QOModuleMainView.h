#pragma once
// The lifecycle every module's main view shares, over the widget class the module's view is (a
// plain QWidget, or a QTabWidget whose tab bar is hidden, for modules that switch between views).
//
// - The pane is active while the view is shown: a non-spontaneous show event makes it active, a
//   hide event inactive. An inactive view ignores updates and remembers nothing of them.
// - The first appearance does not update by itself (the module's first event does that); every
//   later one updates again for the browser of the last update that ran.
// - selectionForUpdate() is the prologue of an update: it stores the browser, asks the host for
//   that browser's selection and, in an inspector host with the folder fallback, for its folder
//   when nothing is selected. Null items and an empty answer both come back empty.
// - System colours: with the user default "QOUseSystemColors" on, the background is the palette's
//   window colour in info and inspector hosts and its base colour elsewhere; off, the record's
//   background colour.
// Main thread only.

#include "QOModulePluginHost.h"

#include <QColor>
#include <QEvent>
#include <QShowEvent>
#include <QWidget>

inline const QString kQOUseSystemColorsKey = QStringLiteral("QOUseSystemColors");

namespace QOModuleColors {
// Whether modules paint with the system's colours (the user default).
bool usesSystemColors();
// The system background of a module in that host (null host: a browser window's shelf).
QColor systemBackgroundColor(const QOModulePluginHost *host);
// What a module paints its background with: the system colour, or the record's colour.
QColor backgroundColor(const QOModulePluginHost *host, bool usesSystemColors, const QColor &recordColor);
// The background a new record takes in an info or inspector host (the palette's window colour).
QColor windowBackgroundColor();
// Whether the host shows info or inspector modules.
bool hostsInfoOrInspector(const QOModulePluginHost *host);
} // namespace QOModuleColors

template <class Base = QWidget>
class QOModuleMainView : public Base {
public:
    explicit QOModuleMainView(QOModulePluginHost *host, QWidget *parent = nullptr) : Base(parent), m_host(host) {}

    QOModulePluginHost *host() const { return m_host; }
    bool isActive() const { return m_active; }
    bool isInitialized() const { return m_initialized; }
    quint16 browserID() const { return m_browserID; }

    // The browser's selection changed (the principal class's filter let the event through).
    virtual void updateSelectionWithBrowserID(quint16 browserID) = 0;

protected:
    void showEvent(QShowEvent *event) override
    {
        Base::showEvent(event);
        if (!event->spontaneous())
            viewWillAppear();
    }
    void hideEvent(QHideEvent *event) override
    {
        Base::hideEvent(event);
        if (!event->spontaneous() && m_active)
            viewDidDisappear();
    }
    virtual void viewWillAppear()
    {
        m_active = true;
        if (m_initialized)
            updateSelectionWithBrowserID(m_browserID);
        m_initialized = true;
    }
    virtual void viewDidDisappear() { m_active = false; }

    // The items an update works on (see above).
    ZKFileDescList selectionForUpdate(quint16 browserID, bool folderFallback)
    {
        m_browserID = browserID;
        if (!m_host)
            return {};
        ZKFileDescList items = m_host->selectedItemsInWindow(this->window(), browserID);
        items.removeAll(nullptr);
        if (items.isEmpty() && folderFallback && m_host->hostsInspectorModules())
            if (ZKFileDescPtr folder = m_host->directoryInWindow(this->window(), browserID))
                items << folder;
        return items;
    }
    void setInitialized(bool initialized) { m_initialized = initialized; }

private:
    QOModulePluginHost *m_host;
    quint16 m_browserID = 0;
    bool m_active = false;
    bool m_initialized = false;
};
