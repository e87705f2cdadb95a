#include "QOTextPreViewController.h"

#include "QOEncodingDetector.h"
#include "QOTextPreView.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isHTML(const ZKFileDesc &desc)
{
    return desc.mimeType().inherits(QStringLiteral("text/html"));
}

QString encodingTitle(QOStringEncoding e)
{
    const char *name = QOStringEncodingName(e);
    return name ? QString::fromLatin1(name) : QString();
}
} // namespace

QOTextPreViewController::QOTextPreViewController(std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QOTextPreView)
    , m_queue(QStringLiteral("com.velnor.Ombrix.Peekpane.textPreviewSelectionQueue"))
{
}

QOTextPreViewController::~QOTextPreViewController()
{
    m_queue.setStopped(true);
    delete m_view.data();
}

QWidget *QOTextPreViewController::view()
{
    return m_view;
}

bool QOTextPreViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer() || desc->isDirectory())
        return false;
    // Pipes, sockets and devices are never opened: the catch-all previewer shows what they are.
    if (!desc->isRegularFile())
        return false;
    quint64 tag = QOPreviewSettings::PlainText;
    if (isHTML(*desc)) {
        if (!m_settings->showsHtmlAsText())
            return false;
        tag = QOPreviewSettings::HTML;
    } else if (!desc->isText()) {
        return false;
    }
    m_desc = desc;
    m_settings->setPreviewTag(tag);
    refreshPreview();
    return true;
}

void QOTextPreViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    if (dropView && m_view)
        m_view->setTextView(nullptr);
}

void QOTextPreViewController::refreshPreview()
{
    if (!m_desc)
        return;
    const QByteArray path = m_desc->nativePath();
    const QOStringEncoding wanted = m_settings->textEncoding();
    auto result = std::make_shared<Text>();
    m_queue.dispatchHandler([path, wanted, result] { *result = readText(path, wanted); },
                            [this, result] { install(*result); }, m_view);
}

QOTextPreViewController::Text QOTextPreViewController::readText(const QByteArray &path, QOStringEncoding encoding, qint64 limit)
{
    Text out;
    struct stat st {};
    // Looked at before opening: a pipe or device never gets opened.
    if (::stat(path.constData(), &st) != 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = QCoreApplication::translate("QOTextPreViewController", "Not a regular file");
        return out;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    QByteArray bytes;
    // Checked again on what was opened: the name may have changed hands in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.error = QCoreApplication::translate("QOTextPreViewController", "Not a regular file");
        return out;
    }
    bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(st.st_size, 0) + 1)));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        got += n;
        // A file that grew since it was measured is read on to the limit.
        if (got == bytes.size() && got <= limit)
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(bytes.size()) * 2)));
    }
    ::close(fd);
    bytes.truncate(got);
    if (bytes.size() > limit) {
        out.truncated = true;
        bytes.truncate(QOSampleLengthAtCharacterBoundary(bytes.constData(), qsizetype(limit)));
    }
    QOStringEncoding e = encoding;
    if (e == 0)
        e = QOEncodingDetector::encodingForSample(QByteArrayView(bytes).first(std::min(bytes.size(), kQOEncodingSampleLimit)));
    const char *name = e == QOUnknownStringEncoding ? nullptr : QOStringEncodingName(e);
    QStringDecoder decoder(name ? name : "UTF-8");
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        e = QOUTF8StringEncoding;
    }
    out.encoding = name ? e : QOUTF8StringEncoding;
    out.text = decoder.decode(bytes);
    return out;
}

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
    }
    edit->setFont(m_settings->textFont());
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
    selectOwnTab();
}
