#pragma once
// The Desktop sub-pane: whether Ombrix draws the desktop and what it shows there, kept in the
// desktop's options (ZKViewOptionsMgr's desktopOptions(), which the desktop follows), the spacing
// of its icon grid ("desktopGridFraction", a share of the icon size) and how it opens folders.
// The switches follow the options when they change elsewhere (the desktop's View Options).

#include <QWidget>

#include <memory>

class QCheckBox;
class ZKDesktopOptionsModel;

class ZKDesktopPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKDesktopPrefsView(QWidget *parent = nullptr);
    ~ZKDesktopPrefsView() override;

    const std::shared_ptr<ZKDesktopOptionsModel> &desktopOptions() const { return m_desktopOptions; }
    // The switch of an option ("showDesktop", "includeHardDisks", …), or null.
    QCheckBox *optionSwitch(const QString &option) const;

private:
    void showOptions();
    std::shared_ptr<ZKDesktopOptionsModel> m_desktopOptions;
    QList<std::pair<QString, QCheckBox *>> m_switches;
};
