#pragma once
// What each previewer of the preview pane answers. The pane asks them in its tab order whether they
// take the selected item (null: several items); the first that does loads it off the main thread
// and brings its own tab to the front when the content is ready.

#include "ZKFileDesc.h"

#include <QWidget>

class QLabel;
class QTabWidget;

class QOPreViewController {
public:
    virtual ~QOPreViewController();
    // The tab page the previewer shows its content in.
    virtual QWidget *view() = 0;
    // Takes the item (sets the record's previewTag, starts loading) or refuses it. Main thread.
    virtual bool acceptsDesc(const ZKFileDescPtr &desc) = 0;
    // Drops any load still pending; with `dropView` also the content shown.
    virtual void stopProcessingAndView(bool dropView) = 0;

protected:
    // Brings the previewer's tab to the front of the pane.
    void selectOwnTab();
    // The room a page has: its own size once shown, else that of the pane's page area (a page
    // out of sight keeps the size it was made with).
    static QSize pageSize(const QWidget *page);
    // Adds to the foot of `page`'s layout the label that says why no content is shown (centred,
    // wrapped, hidden until it has something to say).
    static QLabel *addMessageLabel(QWidget *page);
    // What `label` says while it is shown, else nothing.
    static QString shownMessage(const QLabel *label);
};
