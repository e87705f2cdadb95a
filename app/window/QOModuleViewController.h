#pragma once
// Stand-ins for the module shelves' own classes, until the modules exist.
//
// The shelves of a browser window are real: they collapse and open, animate, can be dragged wider
// or shut, and keep their layout in the settings store. What they show is not yet: no module
// plug-ins exist, so every pane is drawn as a placeholder.
//
// - QOPluginHost (the module framework's): the host-services object of one window's modules.
// - QOModuleViewController: one pane of a shelf. Made plainly it is the placeholder pane, whose
//   identifier is the all-zero UUID's string; made for a module record it takes the record's
//   identifier and is drawn like the placeholder with the module's short name as a dim caption
//   (its plugin() is nullptr: there are no module plug-ins). Any pane calls its window's
//   saveModulesConfiguration whenever its size changes.
// - QOModuleDropView and QOModuleDragViewController: the overlay a module drag lays over a
//   window; it shows the edge the drag aims at and lets every click through.
// Main thread only.

#include "QOPluginHost.h"
#include "QOPluginSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QOModulePluginWrapper;

class QOModuleViewController : public QObject {
    Q_OBJECT
public:
    // The placeholder pane.
    QOModuleViewController();
    // The pane of a module record. `copied`: the pane works on a new copy of the record (the pane
    // takes the copy's identifier).
    QOModuleViewController(const QOPluginSettingsPtr &settings, QOPluginHost *host, bool copied);
    // The pane of a module that has no record, for a window whose shelves cannot be saved (the
    // settings store did not start): a new identifier, the module's short name as its caption.
    explicit QOModuleViewController(const QString &bundleIdentifier);
    ~QOModuleViewController() override;

    // The placeholder's identifier: the all-zero UUID.
    static QString placeholderIdentifier();

    QString identifier() const { return m_identifier; }
    bool isPlaceholder() const { return m_identifier == placeholderIdentifier(); }
    QOPluginSettingsPtr settings() const { return m_settings; }
    QOModulePluginWrapper *plugin() const { return nullptr; }
    // The caption drawn in the pane: the module's short name, empty for the placeholder.
    QString caption() const { return m_caption; }
    QWidget *view() const { return m_view; }

private:
    class View;
    void makeView();

    QString m_identifier;
    QString m_caption;
    QOPluginSettingsPtr m_settings;
    QOPluginHost *m_host = nullptr;
    QPointer<QWidget> m_view;
};

class QOModuleDropView : public QWidget {
    Q_OBJECT
public:
    explicit QOModuleDropView(const QRect &frame, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class QOModuleDragViewController : public QObject {
    Q_OBJECT
public:
    QOModuleDragViewController();
    ~QOModuleDragViewController() override;
    QWidget *view() const { return m_view; }

private:
    QPointer<QWidget> m_view;
};
