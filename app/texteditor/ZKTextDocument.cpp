/*
 * Holds one plain text document and moves it between its file and a QTextDocument without blocking
 * the main thread. Reading and writing run on ZKListingPool with copies of what they need, and
 * their results come back through ZKPerform::onMainThread(), where all members are touched. A read
 * then feeds the text in part by part through loadNextPart(). m_generation makes results of an
 * older read harmless, while m_reading and m_saving keep a save from starting during a read or
 * another save. Listeners follow through stateChanged and readFinished.
 */
#include "ZKTextDocument.h"

#include "ZKAtomicFile.h"
#include "ZKListingPool.h"
#include "ZKPerform.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString nameOf(const QString &path) { return QFileInfo(path).fileName(); }

// The line break the text uses: that of its first line ("\r\n", "\r" or "\n").
QString lineBreakOf(const QString &text)
{
    // The first break found decides: in "ab\r\ncd" it is at 2 with a line feed at 3, giving
    // "\r\n"; in "ab\rcd" it is a lone "\r". Text without a break counts as "\n".
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (at < 0 || text.at(at) == QLatin1Char('\n'))
        return QStringLiteral("\n");
    return at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The whole of a regular file. Opened without blocking, so that a FIFO that slipped in after the
// check returns at once, and checked again on the open descriptor.
bool readRegularFile(const QString &path, QByteArray *bytes, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        *error = systemError(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QObject::tr("It is not a regular file.");
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QObject::tr("It is not a regular file.");
        return false;
    }
    bytes->clear();
    // The size is only a hint for the allocation. The loop reads until read() returns 0, so a file
    // that grows or shrinks meanwhile is still read to its actual end.
    bytes->reserve(qsizetype(st.st_size));
    constexpr qsizetype kChunk = 1 << 20;
    for (;;) {
        const qsizetype at = bytes->size();
        bytes->resize(at + kChunk);
        const ssize_t n = ::read(fd, bytes->data() + at, size_t(kChunk));
        if (n < 0 && errno == EINTR) {
            // Takes back the room added for this chunk, so that size() is again the count of bytes
            // really read and the next round starts at the right offset.
            bytes->resize(at);
            continue;
        }
        if (n < 0) {
            // Saved first, because close() may change errno.
            const int e = errno;
            ::close(fd);
            *error = systemError(e);
            return false;
        }
        bytes->resize(at + n);
        if (n == 0)
            break;
    }
    ::close(fd);
    return true;
}
} // namespace

ZKTextDocument::ZKTextDocument(QObject *parent) : QObject(parent), m_text(new QTextDocument(this))
{
    // QPlainTextEdit accepts only documents with this layout, so it is set before a view can take
    // the document.
    m_text->setDocumentLayout(new QPlainTextDocumentLayout(m_text));
    connect(m_text, &QTextDocument::modificationChanged, this, &ZKTextDocument::stateChanged);
}

ZKTextDocument::~ZKTextDocument() = default;

QFont ZKTextDocument::editorFont()
{
    const QVariant archived = ZKUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("textEditor_font"));
    if (std::optional<QFont> font = ZKFontFromPropertyList(archived))
        return *font;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

void ZKTextDocument::setPaperSize(QSizeF size)
{
    // NaN and infinities are replaced before std::clamp, which gives no usable result for NaN. The
    // signal goes out only if the clamped size differs from the current one.
    const auto side = [](double v) { return std::isfinite(v) ? std::clamp(v, kMinimumPaperSide, kMaximumPaperSide) : kMinimumPaperSide; };
    const QSizeF clamped(side(size.width()), side(size.height()));
    if (clamped == m_paperSize)
        return;
    m_paperSize = clamped;
    Q_EMIT printInfoChanged();
}

void ZKTextDocument::setMargins(QMarginsF margins)
{
    // Unlike a paper side, a margin may be 0: negative and non-finite values both end there.
    const auto side = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaximumPaperSide) : 0.0; };
    const QMarginsF clamped(side(margins.left()), side(margins.top()), side(margins.right()), side(margins.bottom()));
    if (clamped == m_margins)
        return;
    m_margins = clamped;
    Q_EMIT printInfoChanged();
}

QString ZKTextDocument::string() const { return m_text->toPlainText(); }

void ZKTextDocument::setString(const QString &text)
{
    // setPlainText() also resets the undo history, so the text given here is the document's
    // starting point and cannot be undone away.
    m_text->setPlainText(text);
    m_text->setModified(false);
}

QString ZKTextDocument::displayName() const
{
    if (!m_path.isEmpty())
        return nameOf(m_path);
    // The first untitled document carries no number: 1 gives "Untitled", 2 gives "Untitled 2".
    return m_untitledNumber <= 1 ? tr("Untitled") : tr("Untitled %1").arg(m_untitledNumber);
}

bool ZKTextDocument::isDocumentEdited() const { return m_text->isModified(); }

// Runs on a pool thread, so it works from its arguments alone. Bytes that are invalid in the
// encoding do not fail the read; they show up as decoded.lossy.
ZKTextDocument::ReadResult ZKTextDocument::readFile(const QString &path, QOStringEncoding encoding)
{
    ReadResult r;
    QByteArray bytes;
    if (!readRegularFile(path, &bytes, &r.error))
        return r;
    r.decoded = ZKTextCodec::decode(bytes, encoding);
    r.ok = true;
    return r;
}

void ZKTextDocument::readFromFile(const QString &path, QOStringEncoding encoding)
{
    // Set before the read starts, so the document has its name and can be found by path while it
    // loads. The path stays even if the read fails.
    m_path = QFileInfo(path).absoluteFilePath();
    m_reading = true;
    m_loading.clear();
    m_loadedUpTo = 0;
    m_text->clear();
    m_text->setModified(false);
    Q_EMIT stateChanged();
    // Each read takes a new number. A result or a pending part carrying an older one is dropped,
    // so two reads in quick succession cannot mix their text.
    const quint64 generation = ++m_generation;
    QPointer<ZKTextDocument> self(this);
    const QString file = m_path;
    // The pool thread only carries the QPointer along; it is tested and followed on the main
    // thread, where the document may have been destroyed in the meantime.
    ZKListingPool::run([self, generation, file, encoding] {
        ReadResult r = readFile(file, encoding);
        ZKPerform::onMainThread([self, generation, r = std::move(r)]() mutable {
            if (!self || generation != self->m_generation)
                return;
            if (!r.ok) {
                self->m_reading = false;
                Q_EMIT self->stateChanged();
                Q_EMIT self->readFinished(false, r.error);
                return;
            }
            self->m_encoding = r.decoded.encoding;
            self->m_byteOrderMark = r.decoded.byteOrderMark;
            self->m_saveToNewFile = r.decoded.lossy;
            self->m_lineBreak = lineBreakOf(r.decoded.text);
            // Keeps the parts inserted by loadNextPart() out of the undo history; the last part
            // turns it on again.
            self->m_text->setUndoRedoEnabled(false);
            self->m_loading = std::move(r.decoded.text);
            self->m_loadedUpTo = 0;
            self->loadNextPart(generation);
        });
    });
}

void ZKTextDocument::loadNextPart(quint64 generation)
{
    if (generation != m_generation)
        return;   // a newer read took over
    // A part ends with a line, the first to end past kLoadPartLength (a "\r\n" stays whole). A
    // line never goes in piecewise: adding to the end of a long line again and again costs more
    // each time, while a line taken whole costs once.
    const qsizetype from = m_loadedUpTo;
    qsizetype to = std::min(m_loading.size(), from + kLoadPartLength);
    if (to < m_loading.size()) {
        // The search starts at to - 1, so a part that already ends in a line feed stays as it is.
        // Otherwise it grows to the next one, or to the end of the text if none follows, as in a
        // file with bare carriage returns.
        const qsizetype lineEnd = m_loading.indexOf(QLatin1Char('\n'), to - 1);
        to = lineEnd >= 0 ? lineEnd + 1 : m_loading.size();
    }
    const QStringView part = QStringView(m_loading).sliced(from, to - from);
    // The first part replaces the content, even when the file is empty. Later parts continue in
    // the empty last line left by the line feed that closed the part before.
    if (from == 0) {
        m_text->setPlainText(part.toString());
    } else {
        QTextCursor end(m_text);
        end.movePosition(QTextCursor::End);
        end.insertText(part.toString());
    }
    m_loadedUpTo = to;
    if (to < m_loading.size()) {
        // Gives the event loop a turn between parts, so the window keeps responding while a large
        // file loads.
        ZKPerform::nextTurn(this, [this, generation] { loadNextPart(generation); });
        return;
    }
    m_loading.clear();
    m_loading.squeeze();
    m_loadedUpTo = 0;
    m_text->setUndoRedoEnabled(true);
    // The insertions marked the document as modified. This must be cleared before the signals
    // below, so that listeners find a clean document.
    m_text->setModified(false);
    m_reading = false;
    Q_EMIT stateChanged();
    Q_EMIT readFinished(true, QString());
}

void ZKTextDocument::revertToSaved()
{
    // Passes the current encoding, so the file is not detected anew. Does nothing without a path
    // or while a read or save is running.
    if (!m_path.isEmpty() && !m_reading && !m_saving)
        readFromFile(m_path, m_encoding);
}

ZKTextDocument::WriteResult ZKTextDocument::writeFile(const QString &path, const QString &text, QOStringEncoding encoding,
                                                      bool byteOrderMark)
{
    WriteResult r;
    std::optional<QByteArray> bytes;
    if (encoding != 0)
        bytes = ZKTextCodec::encode(text, encoding, byteOrderMark);
    // Reached when no encoding was given or the given one cannot hold the text. The fallback is
    // written without a mark, and r.encoding tells the caller about the change.
    if (!bytes) {
        encoding = ZKTextCodec::automaticEncodingForSave();
        bytes = ZKTextCodec::encode(text, encoding, false);
    }
    if (!bytes) {
        r.error = tr("The text cannot be written in any encoding.");
        return r;
    }
    r.encoding = encoding;
    // A link is saved through: the file it names gets the text, the link stays.
    QString target = QFileInfo(path).absoluteFilePath();
    // canonicalFilePath() is empty for a file that does not exist yet; the absolute path then
    // stands.
    if (const QString resolved = QFileInfo(target).canonicalFilePath(); !resolved.isEmpty())
        target = resolved;
    const QByteArray native = QFile::encodeName(target);
    struct stat st;
    // These checks apply only to an existing target and come before any writing, so a refusal
    // leaves the file untouched. A new file goes straight to the write.
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            r.error = tr("It is not a regular file.");
            return r;
        }
        if (::access(native.constData(), W_OK) != 0) {
            r.error = systemError(errno);
            return r;
        }
    }
    QString error;
    if (!ZKAtomicFile::write(target, *bytes, &error, 0644)) {
        r.error = error;
        return r;
    }
    r.ok = true;
    return r;
}

void ZKTextDocument::saveToFile(const QString &path, QOStringEncoding encoding, SaveCompletion done)
{
    if (m_reading || m_saving) {
        // A refused save reports at once, before saveToFile() returns; an accepted one reports
        // later from the main thread.
        if (done)
            done(false, m_reading ? tr("The document is still being read.") : tr("The document is being saved."));
        return;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    if (encoding == 0)
        encoding = m_encoding;
    // The mark stays with the encoding it came with.
    const bool mark = m_byteOrderMark && encoding == m_encoding;
    m_saving = true;
    Q_EMIT stateChanged();
    // Taken together with the text below, with no event processed in between, so that it
    // identifies exactly the state being written.
    const int revision = m_text->revision();
    QPointer<ZKTextDocument> self(this);
    QString text = string();
    // If the document is destroyed while this runs, the file is still written but `done` is not
    // called.
    ZKListingPool::run([self, file, text, lineBreak = m_lineBreak, encoding, mark, revision, done = std::move(done)]() mutable {
        // The text holds its lines apart with line feeds; the file gets its own breaks back.
        if (lineBreak != QLatin1String("\n"))
            text.replace(QLatin1Char('\n'), lineBreak);
        WriteResult r = writeFile(file, text, encoding, mark);
        ZKPerform::onMainThread([self, file, r, revision, encoding, mark, done] {
            if (!self)
                return;
            self->m_saving = false;
            if (r.ok) {
                // The document now belongs to the file just written, so saving under another name
                // moves it there. A failed save leaves path, encoding and the edited state as they
                // were.
                self->m_path = file;
                self->m_encoding = r.encoding;
                // False after a fallback to another encoding, since that file was written without
                // a mark.
                self->m_byteOrderMark = r.encoding == encoding && mark;
                self->m_saveToNewFile = false;
                // Edits typed while the save ran keep the document edited.
                if (self->m_text->revision() == revision)
                    self->m_text->setModified(false);
            }
            Q_EMIT self->stateChanged();
            if (done)
                done(r.ok, r.error);
        });
    });
}
