#pragma once
// The text previewer: plain text, and HTML as source when the record asks for it. Only regular
// files are read, never more than kTextLimit bytes (a band says when the file was longer); the text
// is read and decoded off the main thread in the record's encoding, or in the one the detector
// finds (UTF-8 when it finds none), and shown read-only in the record's font.

#include "QODispatch.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"
#include "QOStringEncoding.h"

#include <QPointer>

#include <memory>

class QOTextPreView;
class QPlainTextEdit;

class QOTextPreViewController : public QOPreViewController {
public:
    static constexpr qint64 kTextLimit = 8 * 1024 * 1024;

    // What reading a file gave.
    struct Text {
        QString text;
        QOStringEncoding encoding = QOUTF8StringEncoding;
        bool truncated = false;
        QString error;   // empty when the file was read
    };
    // Reads the file at `path` (a regular file only, at most `limit` bytes) in `encoding`, or in the
    // detected one when it is 0. Any thread.
    static Text readText(const QByteArray &path, QOStringEncoding encoding, qint64 limit = kTextLimit);

    explicit QOTextPreViewController(std::shared_ptr<QOPreviewSettings> settings);
    ~QOTextPreViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    QOTextPreView *textPreView() const { return m_view; }
    ZKFileDescPtr desc() const { return m_desc; }
    QOStringEncoding encoding() const { return m_encoding; }
    // Reads the current item again.
    void refreshPreview();

private:
    void install(const Text &text);

    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QOTextPreView> m_view;
    QODispatch m_queue;
    ZKFileDescPtr m_desc;
    QOStringEncoding m_encoding = QOUTF8StringEncoding;
};
