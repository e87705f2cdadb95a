#pragma once
// A browser window document made the way the application makes one, its window closed (record
// kept) and both gone at the end.

#include "ZKFileBrowserDocument.h"

#include <QCoreApplication>
#include <QPointer>

struct OpenDocument {
    explicit OpenDocument(bool show = false, const QRectF &frame = {})
        : doc(ZKFileBrowserDocument::makeDocumentAndShow(show, frame)), window(doc->browserWindow())
    {
    }
    ~OpenDocument() { close(); }
    OpenDocument(const OpenDocument &) = delete;
    OpenDocument &operator=(const OpenDocument &) = delete;

    // Closes as at quit: the record stays.
    void close()
    {
        if (window) {
            if (doc)
                doc->setTerminating(true);
            window->closeWithoutAsking();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<ZKFileBrowserDocument> doc;
    QPointer<QOBrowserWindow> window;
};
