#pragma once
// The Preview sub-pane: the font (stored plain) and encoding of text previews, what the preview
// shows of rich text and HTML, movies playing at once, text selection, folder contents, and images
// opening in the image viewer.

#include <QWidget>

class ZKEncodingPopUpButton;
class ZKFontButton;

class ZKPreviewPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKPreviewPrefsView(QWidget *parent = nullptr);

    ZKFontButton *fontButton() const { return m_font; }
    ZKEncodingPopUpButton *textEncodingPopUp() const { return m_encoding; }

private:
    ZKFontButton *m_font = nullptr;
    ZKEncodingPopUpButton *m_encoding = nullptr;
};
