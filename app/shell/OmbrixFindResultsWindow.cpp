/*
 * Puts a search into a window of its own, joining a find controller to a results view, a view type
 * button and a status line. The constructor wires these together, showResults() fills in the form
 * and starts the search, and the controller reports its counts back through a callback. The
 * controller, the view and the access object refer to one another or to the window, so the
 * destructor takes them apart in a fixed order.
 */
#include "OmbrixFindResultsWindow.h"

#include <QVBoxLayout>

namespace {
QList<QPointer<OmbrixFindResultsWindow>> &windows()
{
    // Entries are not removed when a window goes; their QPointer turns null and openWindows()
    // skips it.
    static QList<QPointer<OmbrixFindResultsWindow>> list;
    return list;
}
} // namespace

OmbrixFindResultsWindow::OmbrixFindResultsWindow()
{
    // Closing deletes the window, so a pointer from showResults() or openWindows() is good only
    // until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find Results"));
    m_access = ZKFindUIAccess::findUIAccessWithDelegate(this);
    m_button = new ZKFindViewButton(this);
    m_button->setAction(QString());
    auto *area = new ZKFindResultsContentView(this);
    m_results = new ZKFindResultsView;
    m_status = new QLabel;
    m_status->setAlignment(Qt::AlignCenter);
    area->installMainView(m_results, m_status);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addWidget(area, 1);

    m_results->setupWithController(m_access);
    // Done before the connection below, so that setting the button to the current type cannot
    // switch the view.
    m_button->selectTag(m_results->currentViewType());
    connect(m_button, &ZKSegmentedControl::activated, this,
            [this](int segment) { m_results->switchToViewType(ZKFindViewButton::tagForSegment(segment)); });
    m_controller.window = this;
    m_controller.setUIAccess(m_results);
    m_controller.updateNumItems = [this](qsizetype items, qsizetype selected) {
        // With 5 items and 2 selected this reads "2 of 5 selected"; with none selected, "5 items".
        m_status->setText(selected ? QStringLiteral("%1 of %2 selected").arg(selected).arg(items)
                                   : QStringLiteral("%1 items").arg(items));
    };
    windows().append(this);
}

OmbrixFindResultsWindow::~OmbrixFindResultsWindow()
{
    // The search stops while its view and callback are still in place, and both are detached
    // before the view is deleted. Left to QWidget, the view would be deleted only after
    // m_controller and the other members are gone.
    m_controller.stopFind();
    m_controller.setUIAccess(nullptr);
    m_controller.updateNumItems = nullptr;
    delete m_results;
    m_results = nullptr;
    m_access->clearDelegate();
}

OmbrixFindResultsWindow *OmbrixFindResultsWindow::showResults(const QString &folder, const QString &name)
{
    auto *w = new OmbrixFindResultsWindow;
    w->resize(720, 480);
    w->show();
    // The form has to be complete before doSearch().
    w->m_controller.form.searchLocations = {ZKFileDesc::descNoResolve(folder)};
    w->m_controller.form.name = name;
    w->m_controller.doSearch();
    return w;
}

QList<OmbrixFindResultsWindow *> OmbrixFindResultsWindow::openWindows()
{
    QList<OmbrixFindResultsWindow *> out;
    for (const QPointer<OmbrixFindResultsWindow> &w : std::as_const(windows()))
        if (w)
            out.append(w);
    return out;
}

void OmbrixFindResultsWindow::findUIAccess_removeItems(const ZKFileDescList &descs)
{
    ZKFileServerItemList items;
    for (const ZKFileDescPtr &d : descs)
        items.append(ZKFileServerItem::item(d));
    m_controller.removeItemsFromList(items);
}

void OmbrixFindResultsWindow::findUIAccess_doubleClick()
{
    // There may be no result view, and then the double click has no effect.
    if (ZKFindResultView *view = m_results->resultView())
        view->key_sendDoubleClick();
}
