#pragma once
// The panel before items are deleted for good at a chosen level: the items (icon, name and path;
// rows cannot be selected) and one radio button per level of the delete engine (its tag is the
// level): 0 deletes, 1 overwrites each file once, then deletes. The panel says plainly that
// overwriting cannot guarantee erasure on journaling or copy-on-write file systems and on flash
// storage.
//
// A sheet (window-modal) on the parent window, or application-modal and centred without one. Delete
// tells the delegate, remembers the level under "secureDeletePanelLevel" when the panel was opened
// with the remembered level (read as 1 when absent), then hands the items, the level and the token
// to the delete manager. Cancel does nothing. The panel deletes itself when it closes. Main thread.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"

#include <QDialog>

class QButtonGroup;
class QTableWidget;

inline const QString kSecureDeletePanelLevel = QStringLiteral("secureDeletePanelLevel");

class ZKSecureDeletePanelControllerDelegate {
public:
    virtual ~ZKSecureDeletePanelControllerDelegate() = default;
    virtual void deletePanel_deleteStarted() = 0;
};

class ZKSecureDeletePanelController : public QDialog {
    Q_OBJECT
public:
    static ZKSecureDeletePanelController *runWithDescs(const ZKFileDescList &descs, bool useDefaultLevel,
                                                       ZKSecureDeletePanelControllerDelegate *delegate, QWidget *parentWindow,
                                                       const ZKActionTokenPtr &actionToken);
    // The panel that is open, if any.
    static ZKSecureDeletePanelController *openPanel();

    bool runningAsSheet() const { return m_parentWindow != nullptr; }
    quint64 defaultLevel() const { return m_defaultLevel; }
    quint64 selectedLevel() const;
    void selectLevel(quint64 level);
    QTableWidget *fileTable() const { return m_fileTable; }

    void deleteButtonAction();
    void cancelAction();

private:
    ZKSecureDeletePanelController(QWidget *parentWindow);
    void run();
    void deleteItems();

    QTableWidget *m_fileTable = nullptr;
    QButtonGroup *m_securityLevelRadioMatrix = nullptr;
    ZKSecureDeletePanelControllerDelegate *m_delegate = nullptr;
    ZKFileDescList m_descs;
    QWidget *m_parentWindow = nullptr;
    quint64 m_level = 0;
    quint64 m_defaultLevel = 0;
    bool m_useDefaultLevel = false;
    ZKActionTokenPtr m_actionToken;
};
