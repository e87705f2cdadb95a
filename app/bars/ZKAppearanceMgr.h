#pragma once
// The sizes of the bars around a browser (tab bar, path bar, bookmarks bar, status bar), taken from
// the application's font, and the font and height of a module pane's header. When the font or the style changes the manager posts
// "ZKAppearanceMgrNotification" (object: the manager) so that panes and containers set their bar
// heights again. Main thread only.

#include <QFont>
#include <QObject>
#include <QString>

inline const QString kZKAppearanceMgrNotification = QStringLiteral("ZKAppearanceMgrNotification");

class ZKAppearanceMgr : public QObject {
    Q_OBJECT
public:
    static constexpr int kBarPadding = 10;   // above and below the text, together
    static constexpr int kHeaderPadding = 6;

    static ZKAppearanceMgr &sharedInstance();

    // The height of a bar holding one line of the application's font.
    int barHeight() const;
    // A pane's status bar: a little lower than the other bars.
    static int statusBarDefaultHeight() { return sharedInstance().barHeight() - 2; }
    // The header strip over a module pane: its title font, a size below the application's, and
    // the strip's height for one line of it.
    QFont headerFont() const;
    unsigned headerHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKAppearanceMgr();
};
