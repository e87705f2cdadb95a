/*
 * Keeps the modules shelf, a floating window that lists the loaded modules as icons to drag into
 * other windows. Nothing is built until the first showWindow; later calls show the same window
 * again. The list queries the plug-in loader directly and holds no copy, and a drag carries data
 * written by the module's spec, with one notification posted before it and one after. A single
 * user default governs both the opening at launch and the help text, and gotIt sets it.
 */
#include "QOModulesShelfController.h"

#include "QOPluginLoader.h"
#include "ZKAnimationContext.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"
#include "ZKWindowSaveHelper.h"

#include <QAbstractListModel>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kItemIconSize = 48;
constexpr int kDragImageSize = 100;
constexpr double kDragImageOpacity = 0.65;
const QString kDragStarted = QStringLiteral("QOModuleDragStarted");
const QString kDragEnded = QStringLiteral("QOModuleDragEnded");

// The loader's modules, read each time the view asks.
class QOModulesShelfModel : public QAbstractListModel {
public:
    // The list is flat, so an item has no rows beneath it.
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(QOPluginLoader::sharedLoader().modulePlugins().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // value() gives a null spec for a row past the end, so a row the view still holds after
        // the loader's list has shrunk yields empty data.
        const QOPluginSpecPtr spec = QOPluginLoader::sharedLoader().modulePlugins().value(index.row());
        if (!spec)
            return {};
        switch (role) {
        case Qt::DisplayRole: return spec->displayName();
        case Qt::DecorationRole: return spec->image();
        case Qt::UserRole: return spec->bundleIdentifier();
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {QStringLiteral("com.velnor.Ombrix.pasteboard.module")}; }
    // One module per drag: the plug-in form of the first dragged item's spec.
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // A null result makes startDrag return before anything is posted.
        if (indexes.isEmpty())
            return nullptr;
        const QOPluginSpecPtr spec = QOPluginLoader::sharedLoader().modulePlugins().value(indexes.first().row());
        if (!spec)
            return nullptr;
        auto *data = new QMimeData;
        spec->writeToDragData(data);
        return data;
    }
};

// The shelf's list: drags announce themselves to the windows, and the image is the module's.
class QOModulesShelfList : public QListView {
public:
    using QListView::QListView;

protected:
    // Replaces the view's own drag so that the notifications can enclose exec, which returns only
    // when the drag is over. The end is therefore posted after a cancelled drag as well as after a
    // drop, and each start has its end.
    void startDrag(Qt::DropActions supported) override
    {
        const QModelIndexList indexes = selectedIndexes();
        QMimeData *data = model()->mimeData(indexes);
        if (!data)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        // Drawn at 200 by 200 pixels and given a pixel ratio of 2, the image measures 100 by 100
        // on screen. The hot spot is in those smaller units, so 50, 50 is its centre.
        QImage image(kDragImageSize * 2, kDragImageSize * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The enclosing block ends the painter before the image is converted to a pixmap.
            QPainter p(&image);
            p.setOpacity(kDragImageOpacity);
            const QIcon icon = indexes.first().data(Qt::DecorationRole).value<QIcon>();
            icon.paint(&p, image.rect());
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(2);
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(kDragImageSize / 2, kDragImageSize / 2));
        ZKNotificationCenter::defaultCenter().post(kDragStarted);
        drag->exec(supported, Qt::CopyAction);
        ZKNotificationCenter::defaultCenter().post(kDragEnded);
    }
};
} // namespace

QOModulesShelfController &QOModulesShelfController::sharedController()
{
    // Never deleted, so static destruction cannot tear down widgets after the application object
    // has gone.
    static QOModulesShelfController *controller = new QOModulesShelfController;
    return *controller;
}

// Stays true until the help is acknowledged through gotIt; closing the window does not change it.
bool QOModulesShelfController::shouldOpenAtLaunch()
{
    return !ZKUserDefaults::standardUserDefaults().boolForKey(kQOModulesWindowDismissed);
}

QOModulesShelfController::QOModulesShelfController() = default;
QOModulesShelfController::~QOModulesShelfController() = default;

void QOModulesShelfController::windowDidLoad()
{
    // The window refuses focus and shows without activating, and the button and list below take no
    // focus either, so the keyboard stays with the window the person is working in.
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(QStringLiteral("modulesShelf"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(ZKLocalizedString(QStringLiteral("Modules")));
    auto *layout = new QVBoxLayout(window);
    m_help = new QWidget(window);
    auto *helpLayout = new QHBoxLayout(m_help);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(m_help);
    m_text->setWordWrap(true);
    m_gotIt = new QPushButton(ZKLocalizedString(QStringLiteral("Got It")), m_help);
    m_gotIt->setFocusPolicy(Qt::NoFocus);
    helpLayout->addWidget(m_text, 1);
    helpLayout->addWidget(m_gotIt, 0, Qt::AlignBottom);
    layout->addWidget(m_help);
    m_list = new QOModulesShelfList(window);
    m_list->setObjectName(QStringLiteral("modulesShelfList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(kItemIconSize, kItemIconSize));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // These two calls must follow setMovement(Static), which switches dragging off in a QListView.
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setModel(new QOModulesShelfModel);
    // A view does not own its model, so the list is made its parent to have it deleted along with
    // the list.
    m_list->model()->setParent(m_list);
    layout->addWidget(m_list, 1);
    connect(m_gotIt, &QPushButton::clicked, this, &QOModulesShelfController::gotIt);
    if (!shouldOpenAtLaunch()) {
        m_help->hide();
    } else {
        m_text->setText(ZKLocalizedString(QStringLiteral(
            "Open this window from the Window > Modules menu. Drag modules from this window into browser and \"Get Info\" "
            "windows and panels. Drag and drop modules in windows to fit your needs.")));
    }
    // Only the starting size: it must come before the saved frame is applied below, or it would
    // override that frame.
    window->resize(360, 300);
    m_window = window;
    m_saveHelper = ZKWindowSaveHelper::helper(window, kQOModulesShelfWindowFrame);
    if (m_saveHelper)
        m_saveHelper->setFrameUsingAutosaveName();
}

void QOModulesShelfController::showWindow()
{
    if (!m_window)
        windowDidLoad();
    m_window->show();
}

void QOModulesShelfController::gotIt()
{
    // isHidden rather than a test of isVisible, which would also fail while the shelf itself is
    // closed. After the slide the help is hidden, and further calls end here.
    if (!m_help || m_help->isHidden())
        return;
    // The help slides away; once it has, it is acknowledged for good.
    QPointer<QWidget> help = m_help;
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            auto *animation = new QPropertyAnimation(m_help, "maximumHeight");
            // Starts at the actual height because an unset maximum is 16777215, and nearly all of
            // a run from there would show no movement. As the help shrinks, the list, which has
            // the stretch, takes up the room.
            animation->setStartValue(m_help->height());
            animation->setEndValue(0);
            ZKAnimationContext::startAnimation(animation);
        },
        [help] {
            // The help may be destroyed during the slide, hence the weak pointer; the default is
            // written in either case.
            if (help)
                help->hide();
            ZKUserDefaults::standardUserDefaults().setBool(kQOModulesWindowDismissed, true);
        });
}
