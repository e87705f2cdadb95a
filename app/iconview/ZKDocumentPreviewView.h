#pragma once
// Shows a PDF document in place of its icon, one page at a time, with buttons for the previous
// and the next page and the page's number between them (poppler). A damaged, cut or
// password-locked document shows why it cannot be shown instead. Main thread only.

#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;
namespace Poppler {
class Document;
}

class ZKDocumentPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit ZKDocumentPreviewView(const QString &path, QWidget *parent = nullptr);
    ~ZKDocumentPreviewView() override;

    int pageCount() const;
    // The page shown, from 0.
    int currentPage() const { return m_page; }
    void showPage(int page);
    void nextPage() { showPage(m_page + 1); }
    void previousPage() { showPage(m_page - 1); }
    // Why the document cannot be shown; empty when it can.
    QString errorString() const { return m_error; }
    // The page as last drawn (null before the first paint or with an error).
    const QImage &pageImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Clicks on the preview stay there (they would stop it in the view under it).
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect pageRoom() const;
    void render();
    void updateControls();

    std::unique_ptr<Poppler::Document> m_document;
    int m_page = 0;
    QImage m_image;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_errorLabel = nullptr;
    QString m_error;
};
