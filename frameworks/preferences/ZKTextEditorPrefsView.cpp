/*
 * Builds the whole pane in its constructor: a group of check boxes about opening files, a form for
 * font, encodings and extension, and the remaining editor switches. Each control is created with
 * the defaults key it edits, so the view itself neither loads nor saves values. Only the font
 * button and the two encoding pop-ups are kept as members, for the accessors.
 */
#include "ZKTextEditorPrefsView.h"

#include "ZKEncodingPopUpButton.h"
#include "ZKFontButton.h"
#include "ZKPrefsBinding.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

ZKTextEditorPrefsView::ZKTextEditorPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textEditorView"));
    auto *layout = new QVBoxLayout(this);

    // The boxes of this group take it as their parent, while the later controls belong to the pane
    // itself.
    auto *opening = new QGroupBox(tr("Open in Ombrix's editor"), this);
    auto *openingLayout = new QVBoxLayout(opening);
    openingLayout->addWidget(ZKPrefsBinding::checkBox(opening, QStringLiteral("kAutomaticallyOpenTextFilesInEditor"),
                                                      tr("Plain text files")));
    openingLayout->addWidget(ZKPrefsBinding::checkBox(opening, QStringLiteral("kOpenTextEditDocumentsInTextEditor"),
                                                      tr("Rich text documents")));
    openingLayout->addWidget(ZKPrefsBinding::checkBox(opening, QStringLiteral("kOpenWordDocumentsInTextEditor"),
                                                      tr("Word documents")));
    // The key says "ignore" and the caption says "show", hence the inverted box here and for HTML
    // below. A plain checkBox() would turn the meaning of the tick round.
    openingLayout->addWidget(ZKPrefsBinding::invertedCheckBox(opening, QStringLiteral("ignoreRTFInTextEditor"),
                                                              tr("Show RTF formatting")));
    openingLayout->addWidget(ZKPrefsBinding::invertedCheckBox(opening, QStringLiteral("ignoreHTMLInTextEditor"),
                                                              tr("Show HTML formatted")));
    layout->addWidget(opening);

    auto *form = new QFormLayout;
    m_font = ZKFontButton::bindToKey(this, QStringLiteral("textEditor_font"));
    form->addRow(tr("Font:"), m_font);
    // Reading and writing have separate keys, so text can be opened in one encoding and saved in
    // another.
    m_open = ZKEncodingPopUpButton::bindToKey(this, QStringLiteral("kEncodingPrefForReadingKey"));
    form->addRow(tr("Open files as:"), m_open);
    m_save = ZKEncodingPopUpButton::bindToKey(this, QStringLiteral("kEncodingPrefForWritingKey"));
    form->addRow(tr("Save files as:"), m_save);
    form->addRow(tr("New text files end in:"), ZKPrefsBinding::textField(this, QStringLiteral("kDefaultTextFileExtension")));
    layout->addLayout(form);

    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kDefaultFormatIsRichText"), tr("New documents are rich text")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kShowRuler"), tr("Show the ruler")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kCheckSpellingWhileTyping"), tr("Check spelling while typing")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kWrapToPage"), tr("Wrap to page")));
    layout->addStretch(1);
    // The size is fixed last, once the layout can report what its contents need; 440 is the least
    // width.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}
