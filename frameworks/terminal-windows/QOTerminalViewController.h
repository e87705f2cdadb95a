#pragma once
// The terminal pane: a terminal view and its session, started in a folder, dressed by a terminal
// settings record (and following every later change of it), running the record's start-up
// command. It tells its window the program in front (for the title) and whether anything besides
// the shell runs (the edited mark, and the question before closing).

#include "QOManagedObject.h"

#include <QWidget>

#include <memory>

class QOTerminalSettings;
class TerminalController;
class TerminalMacView;

class QOTerminalViewController : public QWidget, public QOKeyValueObserver {
    Q_OBJECT
public:
    // directory empty: the shell's own starting folder.
    QOTerminalViewController(const QString &directory, std::shared_ptr<QOTerminalSettings> settings,
                             QWidget *parent = nullptr);
    ~QOTerminalViewController() override;

    TerminalController *terminalController() const { return m_controller; }
    TerminalMacView *terminalView() const { return m_view; }
    QString directory() const { return m_directory; }
    QOTerminalSettings *settings() const { return m_settings.get(); }
    // The shell first, the program in front last (asked afresh).
    QStringList allProcessNames();
    // The program in front, as last seen.
    QString title() const { return m_title; }
    // Something besides the shell runs, as last seen.
    bool isEdited() const { return m_edited; }

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

Q_SIGNALS:
    void titleChanged(const QString &title);
    void editedChanged(bool edited);

private:
    void textChanged();
    void apply(const QString &key);

    QString m_directory;
    std::shared_ptr<QOTerminalSettings> m_settings;
    TerminalController *m_controller = nullptr;
    TerminalMacView *m_view = nullptr;
    QString m_title;
    bool m_edited = false;
};
