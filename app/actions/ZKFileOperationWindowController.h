#pragma once
// The "Progress" window: the list of running file operations in a window of its own. It floats
// above other windows with "fileOperationsWindowFloatsPrefKey" and hides while Ombrix is inactive
// with "FileOperationsWindowHidesPrefKey" (both NO when absent); its frame is kept as
// "FileOperationsWindow" (centred the first time). Main thread.

#include <QWidget>
#include <memory>

class QOOperationsViewController;
class ZKWindowSaveHelper;

inline const QString kFileOperationsWindowFloatsPrefKey = QStringLiteral("fileOperationsWindowFloatsPrefKey");
inline const QString kFileOperationsWindowHidesPrefKey = QStringLiteral("FileOperationsWindowHidesPrefKey");
inline const QString kFileOperationsWindowAutosaveName = QStringLiteral("FileOperationsWindow");

class ZKFileOperationWindowController : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKFileOperationWindowController> controller();
    ~ZKFileOperationWindowController() override;

    QWidget *window() const { return m_window; }
    QOOperationsViewController *operationsView() const { return m_view; }
    void showWindow();
    void close();
    // Turn the two preferences over and apply them.
    void floatAction();
    void hidesOnDeactivateAction();

private:
    ZKFileOperationWindowController();
    void applyLevel();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget *m_window = nullptr;
    QOOperationsViewController *m_view = nullptr;
    std::unique_ptr<ZKWindowSaveHelper> m_saveHelper;
    bool m_hiddenForDeactivation = false;
};
