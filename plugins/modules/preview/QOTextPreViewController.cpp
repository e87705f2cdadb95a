/*
 * Reads a text, HTML or RTF file in the background, shows and colours it, and lets it be edited
 * and saved. acceptsDesc() settles the kind of file and calls load(); the queued read ends in
 * install() or installRich(), and install() may start colour(), whose batches return through the
 * event loop to applyRanges(). m_generation is raised by loads, stops and changes of mode, so
 * ranges measured on an earlier text are dropped. The background handlers work on copies and
 * shared results and touch no widgets. A successful save loads the file again.
 */
#include "QOTextPreViewController.h"

#include "QOEncodingDetector.h"
#include "QOTextPreView.h"
#include "ZKAtomicFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isRTF(const ZKFileDesc &desc)
{
    const QMimeType t = desc.mimeType();
    return t.inherits(QStringLiteral("text/rtf")) || t.inherits(QStringLiteral("application/rtf"));
}

// Whether the file's first bytes start an RTF document (read without waiting on anything but a
// regular file).
bool startsAsRTF(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // Five bytes are exactly the length of the mark isRTF() looks for; a shorter file fails the
    // read test below.
    char head[5] = {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, sizeof head) == ssize_t(sizeof head);
    ::close(fd);
    return ok && QORTFReader::isRTF(QByteArray(head, sizeof head));
}

bool isHTML(const ZKFileDesc &desc)
{
    return desc.mimeType().inherits(QStringLiteral("text/html"));
}

QString encodingTitle(QOStringEncoding e)
{
    const char *name = QOStringEncodingName(e);
    return name ? QString::fromLatin1(name) : QString();
}

// Used both to add and to remove the observers. A setting that should act on an open preview has
// to be listed here.
const QString kObservedKeys[] = {QStringLiteral("textEncoding"), QStringLiteral("textFont"), QStringLiteral("colorizesSyntax"),
                                 QStringLiteral("colorSyntaxTheme"), QStringLiteral("showsRtfAsText")};

QString tr(const char *text)
{
    return QCoreApplication::translate("QOTextPreViewController", text);
}
} // namespace

QOTextPreViewController::QOTextPreViewController(std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QOTextPreView)
    , m_queue(QStringLiteral("com.velnor.Ombrix.Peekpane.textPreviewSelectionQueue"))
{
    // The comparison lets a toggle that already agrees with the mode pass without effect.
    QObject::connect(m_view->editButton(), &QToolButton::toggled, m_view, [this](bool on) {
        if (on != m_editMode)
            setEditMode(on);
    });
    QObject::connect(m_view->saveButton(), &QToolButton::clicked, m_view, [this] { save(); });
    for (const QString &key : kObservedKeys)
        m_settings->addObserver(this, key);
}

void QOTextPreViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    // A new font is set on the existing text view without reading the file again. The other keys
    // lead to a reload, and only while the page is visible.
    if (keyPath == QLatin1String("textFont")) {
        if (QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr)
            edit->setFont(m_settings->textFont());
    } else if (m_desc && m_view && m_view->isVisible()) {
        // Another encoding, or other colours: read again.
        if (keyPath == QLatin1String("textEncoding"))
            m_savedEncoding = 0;
        // May ask about unsaved edits first. Keys other than textEncoding leave m_savedEncoding
        // alone, so a file just saved as UTF-8 is still read as UTF-8 after a change of colours.
        refreshPreview();
    }
}

QOTextPreViewController::~QOTextPreViewController()
{
    if (m_settings && !m_settings->isDeleted()) {
        for (const QString &key : kObservedKeys)
            m_settings->removeObserver(this, key);
    }
    // Lets a colouring run still in progress end at its next line, as highlight() asks isStopped()
    // before each one.
    m_queue.setStopped(true);
    delete m_view.data();
}

QWidget *QOTextPreViewController::view()
{
    return m_view;
}

// More than a question: on true the controller has already taken over the file, reset its editing
// state and started to load it.
bool QOTextPreViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer() || desc->isDirectory())
        return false;
    // Pipes, sockets and devices are never opened: the catch-all previewer shows what they are.
    if (!desc->isRegularFile())
        return false;
    quint64 tag = QOPreviewSettings::PlainText;
    m_rich = false;
    if (isRTF(*desc)) {
        // Only what starts as RTF; anything else named so goes on to the other previewers.
        if (!startsAsRTF(desc->nativePath()))
            return false;
        tag = QOPreviewSettings::RTF;
        m_rich = true;
    } else if (isHTML(*desc)) {
        // Without that setting HTML is refused here, not shown as source.
        if (!m_settings->showsHtmlAsText())
            return false;
        tag = QOPreviewSettings::HTML;
    } else if (!desc->isText()) {
        return false;
    }
    m_desc = desc;
    m_settings->setPreviewTag(tag);
    // An encoding remembered from saving the previous file must not be used for this one.
    m_savedEncoding = 0;
    m_editMode = false;
    m_textChanged = false;
    load();
    return true;
}

void QOTextPreViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    // Ranges already posted to the event loop cannot be called back; the new number makes
    // applyRanges() ignore them.
    ++m_generation;
    m_colouring = false;
    if (dropView && m_view)
        m_view->setTextView(nullptr);
}

void QOTextPreViewController::refreshPreview()
{
    // False means a save that failed or was cancelled; the edited text then stays on the page and
    // is not read over.
    if (!resolveUnsavedEdits())
        return;
    m_textChanged = false;
    load();
}

void QOTextPreViewController::load()
{
    if (!m_desc)
        return;
    ++m_generation;
    m_colouring = false;
    // Until install() has judged the new text, updateControls() keeps the view read-only and the
    // save button off, so nothing is typed into a text about to be replaced.
    m_editable = false;
    updateControls();
    const QByteArray path = m_desc->nativePath();
    if (m_rich) {
        auto result = std::make_shared<Text>();
        auto runs = std::make_shared<QList<QORTFReader::Run>>();
        // Settings are read here, before dispatching, so that the background handler needs only
        // its copies.
        const QFont font = m_settings->showsRtfAsText() ? m_settings->textFont() : QFont();
        m_queue.dispatchHandler([path, font, result, runs] {
            QByteArray bytes;
            if (readBytes(path, kTextLimit, &bytes, &result->truncated, &result->error))
                *runs = QORTFReader::read(bytes, font);
        }, [this, result, runs] { installRich(runs, *result); }, m_view);
        return;
    }
    // The encoding of the last save comes first, then the setting; 0 from both makes readText()
    // detect it.
    const QOStringEncoding wanted = m_savedEncoding ? m_savedEncoding : m_settings->textEncoding();
    auto result = std::make_shared<Text>();
    m_queue.dispatchHandler([path, wanted, result] { *result = readText(path, wanted); },
                            [this, result] { install(*result); }, m_view);
}

// On true `out` holds at most `limit` bytes and `truncated` tells whether there was more; on false
// `error` says why.
bool QOTextPreViewController::readBytes(const QByteArray &path, qint64 limit, QByteArray *out, bool *truncated, QString *error)
{
    struct stat st {};
    *truncated = false;
    // Looked at before opening: a pipe or device never gets opened.
    if (::stat(path.constData(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = tr("Not a regular file");
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Checked again on what was opened: the name may have changed hands in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = tr("Not a regular file");
        return false;
    }
    QByteArray &bytes = *out;
    // One byte more than needed shows where the file ends. With a limit of 100, a file of 100
    // bytes gets a buffer of 101, reads 100 and then 0, and is complete; one of 500 fills all 101
    // and is recognised below as truncated.
    bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(st.st_size, 0) + 1)));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        // A read interrupted by a signal has failed at nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // A file measured at 10 bytes gets a buffer of 11. If that fills up, the file has grown,
        // and the buffer doubles to 22, 44 and so on, but never beyond limit + 1, where the loop
        // ends.
        got += n;
        // A file that grew since it was measured is read on to the limit.
        if (got == bytes.size() && got <= limit)
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(bytes.size()) * 2)));
    }
    ::close(fd);
    // Drops the unused end of the buffer, which is there even for a file that did not change.
    bytes.truncate(got);
    if (bytes.size() > limit) {
        *truncated = true;
        bytes.truncate(qsizetype(limit));
    }
    return true;
}

QOTextPreViewController::Text QOTextPreViewController::readText(const QByteArray &path, QOStringEncoding encoding, qint64 limit)
{
    Text out;
    QByteArray bytes;
    if (!readBytes(path, limit, &bytes, &out.truncated, &out.error))
        return out;
    // The cut at the limit may fall inside a character of several bytes. Its beginning is dropped,
    // so that the decoder does not report it as an invalid byte.
    if (out.truncated)
        bytes.truncate(QOSampleLengthAtCharacterBoundary(bytes.constData(), bytes.size()));
    QOStringEncoding e = encoding;
    if (e == 0)
        e = QOEncodingDetector::encodingForSample(QByteArrayView(bytes).first(std::min(bytes.size(), kQOEncodingSampleLimit)));
    // An encoding that is unknown or has no name is read as UTF-8.
    const char *name = e == QOUnknownStringEncoding ? nullptr : QOStringEncodingName(e);
    QStringDecoder decoder(name ? name : "UTF-8");
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        e = QOUTF8StringEncoding;
    }
    // Records the encoding actually decoded with, not the one asked for, because save() writes the
    // text back in it.
    out.encoding = name ? e : QOUTF8StringEncoding;
    out.text = decoder.decode(bytes);
    // Invalid bytes do not survive decoding, so saving would change them in the file; install()
    // therefore refuses editing when this is set.
    out.invalidBytes = decoder.hasError();
    return out;
}

// Also shows failures: the error then takes the place of the encoding in the band, over an empty
// text.
void QOTextPreViewController::install(const Text &text)
{
    if (!m_view)
        return;
    m_encoding = text.encoding;
    QPlainTextEdit *edit = m_view->textView();
    if (!edit) {
        edit = new QPlainTextEdit;
        edit->setObjectName(QStringLiteral("QOTextPreViewText"));
        edit->setReadOnly(true);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setUndoRedoEnabled(false);
        m_view->setTextView(edit);
        // Follows the document's own modified state, so undoing back to the text as read turns the
        // save button off again.
        QObject::connect(edit->document(), &QTextDocument::modificationChanged, m_view, [this](bool changed) {
            m_textChanged = changed;
            updateControls();
        });
    }
    edit->setFont(m_settings->textFont());
    // Only a text that was read whole and decoded without loss may be edited. Saving a truncated
    // one would cut the file down to the part shown.
    m_editable = text.error.isEmpty() && !text.truncated && !text.invalidBytes && m_desc && m_desc->isWritable();
    if (text.error.isEmpty()) {
        edit->setPlainText(text.text);
        m_view->setBandText(encodingTitle(text.encoding));
    } else {
        edit->setPlainText(QString());
        m_view->setBandText(text.error);
    }
    m_view->setTruncationNotice(
        text.truncated ? QCoreApplication::translate("QOTextPreViewController", "Truncated: only the first %1 MiB are shown.")
                             .arg(kTextLimit / (1024 * 1024))
                       : QString());
    m_textChanged = false;
    edit->setReadOnly(!m_editMode);
    // Makes the text as read the unmodified state; the next edit then emits modificationChanged
    // and reaches m_textChanged.
    edit->document()->setModified(false);
    // Plain again until colours arrive.
    edit->setPalette(QPalette());
    m_view->setBackgroundColor(edit->palette().color(QPalette::Base));
    // Zero tells applyRanges() that the theme's background and text colours are still to be set.
    m_colouredRanges = 0;
    if (!m_rich && text.error.isEmpty() && m_settings->colorizesSyntax() && !text.truncated && m_desc
        && qint64(m_desc->size()) <= kColourLimit)
        colour(text.text, m_desc->name());
    updateControls();
    selectOwnTab();
}

void QOTextPreViewController::installRich(const std::shared_ptr<QList<QORTFReader::Run>> &runs, const Text &text)
{
    // Shown through the plain path first (view, band, notices), then filled with the runs.
    Text shown = text;
    shown.text.clear();
    install(shown);
    // install() may have allowed editing, but save() writes plain text only, which would replace
    // the RTF file with its bare words.
    m_editable = false;
    updateControls();
    QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr;
    if (!edit || !text.error.isEmpty())
        return;
    // A rich document is drawn on white, as printed.
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    edit->setPalette(p);
    m_view->setBackgroundColor(Qt::white);
    QTextCursor cursor(edit->document());
    // Shown as text, the runs lose their formats, and the view's font set below applies to all of
    // them.
    for (const QORTFReader::Run &run : *runs)
        cursor.insertText(run.text, m_settings->showsRtfAsText() ? QTextCharFormat() : run.format);
    if (m_settings->showsRtfAsText())
        edit->setFont(m_settings->textFont());
    // The insertions marked the document as modified and so set m_textChanged; this takes both
    // back.
    edit->document()->setModified(false);
    // The view's own cursor sat where the runs were inserted and was pushed along to the end.
    edit->moveCursor(QTextCursor::Start);
}

// Starts colouring and returns at once. The theme is kept in m_theme for applyRanges() and copied
// for the background run, so both sides use the same format indices.
void QOTextPreViewController::colour(const QString &text, const QString &fileName)
{
    const int generation = m_generation;
    m_theme = QOSyntaxHighlighter::theme(m_settings->colorSyntaxTheme(), m_settings->textFont());
    const QOSyntaxHighlighter::Theme theme = m_theme;
    QODispatch *queue = &m_queue;
    QPointer<QOTextPreView> view = m_view;
    m_colouring = true;
    // Runs on the background thread and only queues a call to the application's thread. There the
    // page is tested before any member is used: the destructor deletes the page, so without a page
    // the controller may be gone too.
    auto post = [this, view, generation](QList<QOSyntaxHighlighter::Range> ranges, bool last) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, view, generation, ranges = std::move(ranges), last] {
            if (!view)
                return;
            applyRanges(generation, ranges);
            // The end of an outdated run must not clear the flag of a newer one.
            if (last && generation == m_generation)
                m_colouring = false;
        }, Qt::QueuedConnection);
    };
    m_queue.dispatchHandler([text, fileName, theme, queue, post] {
        const QString language = QOSyntaxHighlighter::languageForFileName(fileName);
        if (!language.isEmpty())
            QOSyntaxHighlighter::highlight(language, text, theme, [&](QList<QOSyntaxHighlighter::Range> &&ranges) { post(std::move(ranges), false); },
                                           [queue] { return queue->isStopped(); });
        // Sent also when no language was found or highlight() failed, so m_colouring is cleared in
        // those cases as well; the text then just stays plain.
        post({}, true);
    }, [] {}, m_view);
}

// Puts the formats on the blocks' layouts and not into the document, so colouring neither marks
// the text as modified nor adds undo steps.
void QOTextPreViewController::applyRanges(int generation, const QList<QOSyntaxHighlighter::Range> &ranges)
{
    QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr;
    // In edit mode the text may have moved on, and the offsets would no longer fit it.
    if (generation != m_generation || !edit || ranges.isEmpty() || m_editMode)
        return;
    if (m_colouredRanges == 0) {
        // The theme's colours come with its first ranges.
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, m_theme.background);
        p.setColor(QPalette::Text, m_theme.foreground);
        edit->setPalette(p);
        m_view->setBackgroundColor(m_theme.background);
    }
    QTextDocument *doc = edit->document();
    QTextBlock block;
    QList<QTextLayout::FormatRange> formats;
    // Writes the formats gathered for one block in a single step and has it laid out again. It
    // does nothing before the first block is found.
    auto flush = [&] {
        if (!block.isValid())
            return;
        block.layout()->setFormats(formats);
        doc->markContentsDirty(block.position(), block.length());
    };
    for (const QOSyntaxHighlighter::Range &r : ranges) {
        if (r.format < 0 || r.format >= m_theme.formats.size())
            continue;
        // A block at position 10 with length 5 holds the offsets 10 to 14, line end included. A
        // range starting at 12 stays in it; one starting at 15 writes the block out and looks up
        // the next.
        if (!block.isValid() || r.start < block.position() || r.start >= block.position() + block.length()) {
            flush();
            block = doc->findBlock(r.start);
            if (!block.isValid())
                break;
            // setFormats() replaces the whole list, so what the block already has is taken along.
            formats = block.layout()->formats();
        }
        // Layout formats count from the start of the block: offset 12 in a block at 10 becomes 2.
        formats.append({r.start - block.position(), r.length, m_theme.formats.at(r.format)});
        ++m_colouredRanges;
    }
    flush();
}

void QOTextPreViewController::updateControls()
{
    if (!m_view)
        return;
    const bool editable = m_editable && !m_saving;
    // In edit mode the button stays enabled even if the text is not editable at the moment, so the
    // mode can still be left.
    m_view->editButton()->setEnabled(editable || m_editMode);
    {
        // setChecked() would otherwise emit toggled and could lead back into setEditMode().
        const QSignalBlocker block(m_view->editButton());
        m_view->editButton()->setChecked(m_editMode);
    }
    m_view->saveButton()->setEnabled(editable && m_editMode && m_textChanged);
    if (QPlainTextEdit *edit = m_view->textView())
        edit->setReadOnly(!(m_editMode && editable));
}

void QOTextPreViewController::setEditMode(bool on)
{
    // A refused request still runs on to updateControls(), which puts the pressed button back up.
    if (on && !m_editable)
        on = false;
    // Leaving edit mode reads the file again, which also brings the colours back. If the edits
    // could not be settled, the mode stays on and only the button is corrected.
    if (!on && m_editMode) {
        if (!resolveUnsavedEdits()) {
            updateControls();
            return;
        }
        m_editMode = false;
        m_textChanged = false;
        load();
        return;
    }
    m_editMode = on;
    // Ranges still coming were measured on the text as read.
    ++m_generation;
    m_colouring = false;
    // Undo must not reach back beyond the text as it was when the mode changed.
    if (QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr)
        edit->document()->clearUndoRedoStacks();
    if (QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr)
        edit->setUndoRedoEnabled(on);
    updateControls();
}

// True means the text on the page may now be replaced, because it had no edits, they were
// discarded, or they were saved.
bool QOTextPreViewController::resolveUnsavedEdits()
{
    if (!hasUnsavedEdits())
        return true;
    const QString name = m_desc ? m_desc->displayName() : QString();
    QMessageBox box(QMessageBox::Warning, tr("Save changes?"),
                    tr("Do you want to save the changes you made to \"%1\"?").arg(name), QMessageBox::NoButton,
                    m_view ? m_view->window() : nullptr);
    box.setInformativeText(tr("Your changes will be lost if you don't save them."));
    QPushButton *saveButton = box.addButton(tr("Save"), QMessageBox::AcceptRole);
    box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(saveButton);
    box.exec();
    if (box.clickedButton() != saveButton) {
        m_textChanged = false;
        return true;
    }
    bool saved = false;
    // Waiting is required here: the callback writes to a local variable, and with `wait` it has
    // run before save() returns.
    save([&saved](bool ok) { saved = ok; }, true);
    return saved;
}

// False when the encoding has no code for some character, such as "€" in ISO-8859-1. `out` has
// been written by then, so the result must be checked before the bytes are used.
bool QOTextPreViewController::encodeText(const QString &text, QOStringEncoding encoding, QByteArray *out)
{
    const char *name = QOStringEncodingName(encoding);
    QStringEncoder encoder(name ? name : "UTF-8");
    if (!encoder.isValid())
        return false;
    *out = encoder.encode(text);
    return !encoder.hasError();
}

void QOTextPreViewController::alert(const QString &message, const QString &detail) const
{
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, m_view ? m_view->window() : nullptr);
    box.setInformativeText(detail);
    box.exec();
}

// `done` is called once on every path, refusals included. With `wait` the write and what follows
// it run before the return; otherwise the write goes to a pool thread and `done` is called later
// from the event loop.
void QOTextPreViewController::save(std::function<void(bool)> done, bool wait)
{
    auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    QPlainTextEdit *edit = m_view ? m_view->textView() : nullptr;
    if (!m_desc || !edit || !m_editable || m_saving)
        return finish(false);
    const QString text = edit->toPlainText();
    QByteArray bytes;
    QOStringEncoding encoding = m_encoding;
    if (!encodeText(text, encoding, &bytes)) {
        // Asked before the file changes its encoding.
        QMessageBox box(QMessageBox::Question, tr("Save as UTF-8?"),
                        tr("The text can no longer be saved in %1.").arg(encodingTitle(encoding)), QMessageBox::NoButton,
                        m_view->window());
        box.setInformativeText(tr("Do you want to save it as UTF-8?"));
        QPushButton *utf8 = box.addButton(tr("Save as UTF-8"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        if (box.clickedButton() != utf8)
            return finish(false);
        encoding = QOUTF8StringEncoding;
        encodeText(text, encoding, &bytes);
    }
    // Saved over what the link points to, not in place of the link.
    const QFileInfo info(m_desc->path());
    const QString path = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Refuses a second save, and through updateControls() makes the view read-only, so the text
    // cannot drift from the bytes being written.
    m_saving = true;
    updateControls();
    struct Outcome {
        bool ok = false;
        QString error;
    };
    // Shared because the write fills it on one thread and the completion reads it on another.
    auto outcome = std::make_shared<Outcome>();
    auto write = [path, bytes, outcome] { outcome->ok = ZKAtomicFile::write(path, bytes, &outcome->error); };
    QPointer<QOTextPreView> view = m_view;
    auto completion = [this, view, outcome, finish, encoding] {
        // Without a page the controller may be gone as well, so no member is touched; only the
        // caller learns the outcome.
        if (!view)
            return finish(outcome->ok);
        m_saving = false;
        if (!outcome->ok) {
            // m_textChanged is left set, so after a failure the edits are still there and can be
            // saved again.
            updateControls();
            alert(tr("The document could not be saved."), outcome->error);
            return finish(false);
        }
        m_textChanged = false;
        // Read back in what it was written in, whatever the record asks for.
        m_savedEncoding = encoding;
        load();
        finish(true);
    };
    if (wait) {
        write();
        completion();
        return;
    }
    // Runs on the global pool and not on m_queue, so stopProcessingAndView(), which stops that
    // queue, does not reach a write in progress.
    QThreadPool::globalInstance()->start([write, completion, view] {
        write();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [completion] { completion(); }, Qt::QueuedConnection);
    });
}
