#pragma once
// The text previewer: plain text, and HTML as source when the record asks for it. Only regular
// files are read, never more than kTextLimit bytes (a band says when the file was longer); the text
// is read and decoded off the main thread in the record's encoding, or in the one the detector
// finds (UTF-8 when it finds none), and shown read-only in the record's font.
//
// With the band's Edit switch on, the text can be edited and saved back in the encoding it was read
// with (asking first when the text no longer fits that encoding: it is then saved as UTF-8). A save
// writes a temporary file beside the file and renames it over it (ZKAtomicFile): mode, owner and
// extended attributes stay, and a failed save says why and leaves the file as it was. Only a file
// read whole and without undecodable bytes can be edited: saving a part, or replacement
// characters, would lose what the pane does not show. Before the pane leaves edits that were not
// saved (another item, another encoding, the Edit switch off) it asks whether to save or discard
// them.

#include "QODispatch.h"
#include "QOManagedObject.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"
#include "QOStringEncoding.h"
#include "QORTFReader.h"
#include "QOSyntaxHighlighter.h"

#include <QPointer>

#include <functional>

#include <memory>

class QOTextPreView;
class QPlainTextEdit;

class QOTextPreViewController : public QOPreViewController, public QOKeyValueObserver {
public:
    static constexpr qint64 kTextLimit = 8 * 1024 * 1024;

    // What reading a file gave.
    struct Text {
        QString text;
        QOStringEncoding encoding = QOUTF8StringEncoding;
        bool truncated = false;
        bool invalidBytes = false;   // some bytes could not be decoded
        QString error;   // empty when the file was read
    };
    // Reads the file at `path` (a regular file only, at most `limit` bytes) in `encoding`, or in the
    // detected one when it is 0. Any thread.
    static Text readText(const QByteArray &path, QOStringEncoding encoding, qint64 limit = kTextLimit);
    // The first `limit` bytes of a regular file (never opening anything else); false with a reason.
    static bool readBytes(const QByteArray &path, qint64 limit, QByteArray *bytes, bool *truncated, QString *error);

    explicit QOTextPreViewController(std::shared_ptr<QOPreviewSettings> settings);
    ~QOTextPreViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    QOTextPreView *textPreView() const { return m_view; }
    ZKFileDescPtr desc() const { return m_desc; }
    QOStringEncoding encoding() const { return m_encoding; }
    // Reads the current item again (after asking about unsaved edits).
    void refreshPreview();

    // Editing: whether the item shown may be edited, the switch, and edits not saved yet.
    bool isEditable() const { return m_editable; }
    bool editMode() const { return m_editMode; }
    void setEditMode(bool on);
    bool hasUnsavedEdits() const { return m_editMode && m_textChanged; }
    // Asks whether to save or discard edits not saved yet; false when they stay (cancelled, or
    // the save failed), true when the pane may move on. True at once without such edits.
    bool resolveUnsavedEdits();
    // Saves the text over the file; the completion gets whether it was written (a failure is told
    // in an alert first). `wait` saves before returning.
    void save(std::function<void(bool)> done = {}, bool wait = false);

    // Encodes the text for saving: in `encoding` when it holds every character, else not at all.
    static bool encodeText(const QString &text, QOStringEncoding encoding, QByteArray *out);

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

    // The coloured ranges installed so far (for whoever looks), and when they stopped arriving.
    int colouredRanges() const { return m_colouredRanges; }
    bool isColouring() const { return m_colouring; }

    // Files larger than this are not coloured.
    static constexpr qint64 kColourLimit = 10 * 1024 * 1024;

private:
    void install(const Text &text);
    void installRich(const std::shared_ptr<QList<QORTFReader::Run>> &runs, const Text &text);
    void colour(const QString &text, const QString &fileName);
    void applyRanges(int generation, const QList<QOSyntaxHighlighter::Range> &ranges);
    void load();
    void updateControls();
    void alert(const QString &message, const QString &detail) const;

    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QOTextPreView> m_view;
    QODispatch m_queue;
    ZKFileDescPtr m_desc;
    QOStringEncoding m_encoding = QOUTF8StringEncoding;
    bool m_editable = false;
    bool m_rich = false;   // the item is RTF
    bool m_editMode = false;
    bool m_textChanged = false;
    bool m_saving = false;
    // The encoding the last save wrote the item in (0: none): it is read back in it.
    QOStringEncoding m_savedEncoding = 0;
    // Bumped whenever the text shown changes: ranges of an earlier text are dropped.
    int m_generation = 0;
    int m_colouredRanges = 0;
    bool m_colouring = false;
    QOSyntaxHighlighter::Theme m_theme;
};
