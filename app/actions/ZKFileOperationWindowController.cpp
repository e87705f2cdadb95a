/*
 * Holds one top-level progress window around the operations view and shows or hides it, deleting
 * it only with the controller. Two user defaults steer it: one keeps it above other windows, the
 * other hides it while the application is inactive. Floating takes effect as soon as it is
 * toggled, through applyLevel(), while the hiding default is read in the event filter when the
 * application's state changes.
 */
#include "ZKFileOperationWindowController.h"

#include "QOOperationsViewController.h"
#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"
#include "ZKWindowSaveHelper.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

std::unique_ptr<ZKFileOperationWindowController> ZKFileOperationWindowController::controller()
{
    return std::unique_ptr<ZKFileOperationWindowController>(new ZKFileOperationWindowController);
}

ZKFileOperationWindowController::ZKFileOperationWindowController()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("ProgressWindow"));
    m_window->setWindowTitle(ZKLocalizedString(QStringLiteral("Progress")));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QOOperationsViewController(m_window);
    layout->addWidget(m_view);
    m_window->resize(600, 280);   // wide enough for a question's six buttons
    applyLevel();
    m_saveHelper = ZKWindowSaveHelper::helper(m_window, kFileOperationsWindowAutosaveName);
    if (!m_saveHelper->setFrameUsingAutosaveName()) {
        // Without a restored frame the window is centred: in an available area of 1920 x 1040 at
        // (0,0), (959,519) minus (299,139) puts its corner at (660,380).
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    }
    qApp->installEventFilter(this);
}

ZKFileOperationWindowController::~ZKFileOperationWindowController()
{
    // The filter reads m_window, so it goes before the window is deleted.
    qApp->removeEventFilter(this);
    m_saveHelper.reset();
    delete m_window;
}

void ZKFileOperationWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
}

void ZKFileOperationWindowController::close()
{
    m_window->hide();
}

void ZKFileOperationWindowController::applyLevel()
{
    const bool floats = ZKUserDefaults::standardUserDefaults().boolForKey(kFileOperationsWindowFloatsPrefKey);
    // Read before the flag changes, because setWindowFlag() hides the window; without the show()
    // below a visible window would vanish.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, floats);
    if (visible)
        m_window->show();
}

void ZKFileOperationWindowController::floatAction()
{
    ZKUserDefaults &d = ZKUserDefaults::standardUserDefaults();
    d.setBool(kFileOperationsWindowFloatsPrefKey, !d.boolForKey(kFileOperationsWindowFloatsPrefKey));
    applyLevel();
}

void ZKFileOperationWindowController::hidesOnDeactivateAction()
{
    ZKUserDefaults &d = ZKUserDefaults::standardUserDefaults();
    d.setBool(kFileOperationsWindowHidesPrefKey, !d.boolForKey(kFileOperationsWindowHidesPrefKey));
}

bool ZKFileOperationWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationStateChange) {
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        if (!active && m_window->isVisible() && ZKUserDefaults::standardUserDefaults().boolForKey(kFileOperationsWindowHidesPrefKey)) {
            m_window->hide();
            // Set only when this filter did the hiding, so a window already hidden at deactivation
            // does not set it off to reappear.
            m_hiddenForDeactivation = true;
        } else if (active && m_hiddenForDeactivation) {
            m_hiddenForDeactivation = false;
            m_window->show();
        }
    }
    return false;
}
