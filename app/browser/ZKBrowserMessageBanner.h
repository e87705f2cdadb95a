#pragma once
// A strip along the top edge of a browser's view that tells why the list is empty or stale (the
// folder is gone, may not be read…). It covers the view without changing its layout and follows
// its width. An empty message hides it.

#include <QLabel>

class ZKBrowserMessageBanner : public QLabel {
    Q_OBJECT
public:
    // Placed over `view` (over its viewport when it scrolls), as a child of it.
    explicit ZKBrowserMessageBanner(QWidget *view);

    void setMessage(const QString &message);
    QString message() const { return text(); }

    // What a listing error means for the folder, in the user's words.
    static QString messageForListingError(const QByteArray &folderPath, int error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
};
