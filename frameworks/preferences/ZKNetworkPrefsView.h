#pragma once
// The Network sub-pane: how often the SMB servers of the network are looked for again
// ("smbRefreshInterval", minutes). Which addresses Ombrix opens (ftp, afp, folders) is chosen on
// the Keyboard sub-pane, beside the keys that reveal.

#include <QWidget>

class ZKNetworkPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKNetworkPrefsView(QWidget *parent = nullptr);
};
