#pragma once
// The text previewer's page: a band over the text (the encoding read with, and a notice when the
// file was longer than the part shown) and the text view below it. Its backgroundColor follows the
// text view's background; the module pane's header takes its colour from it (it finds the page by
// its class name).

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
#include <QPlainTextEdit>
class QVBoxLayout;

class QOTextPreView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
public:
    explicit QOTextPreView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // The text view, or null once dropped.
    QPlainTextEdit *textView() const { return m_textView; }
    // Puts a text view in place of the one shown (null: none).
    void setTextView(QPlainTextEdit *view);
    void setBandText(const QString &text);
    QString bandText() const;
    void setTruncationNotice(const QString &text);
    QString truncationNotice() const;
    // The band's edit-mode switch and save button.
    QToolButton *editButton() const { return m_edit; }
    QToolButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void backgroundColorChanged(const QColor &color);

private:
    QVBoxLayout *m_layout;
    QLabel *m_band;
    QToolButton *m_edit;
    QToolButton *m_save;
    QLabel *m_truncated;
    QPointer<QPlainTextEdit> m_textView;
    QColor m_backgroundColor;
};
