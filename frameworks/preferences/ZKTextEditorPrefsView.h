#pragma once
// The Text Editor sub-pane: which files open in Ombrix's editor, the editor's font (stored plain),
// the encodings it opens and saves text with, its rich-text and page settings, and the extension
// of new text files.

#include <QWidget>

class ZKEncodingPopUpButton;
class ZKFontButton;

class ZKTextEditorPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKTextEditorPrefsView(QWidget *parent = nullptr);

    ZKFontButton *fontButton() const { return m_font; }
    ZKEncodingPopUpButton *openUsingEncodingPopUp() const { return m_open; }
    ZKEncodingPopUpButton *saveUsingEncodingPopUp() const { return m_save; }

private:
    ZKFontButton *m_font = nullptr;
    ZKEncodingPopUpButton *m_open = nullptr;
    ZKEncodingPopUpButton *m_save = nullptr;
};
