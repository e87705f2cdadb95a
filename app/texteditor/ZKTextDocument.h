#pragma once
// The document of the built-in text editor: plain text read from a file in any encoding the
// system decodes, edited in a window (ZKTextDocumentWindow) and saved back.
//
// Reading runs on a worker (a file on a hung mount never stops the windows); the text then goes
// into the document a part at a time, one part per turn of the event loop, so the first screen
// shows at once and a big file never holds the windows still. The document is read-only until
// the last part is in, so that a Save in the meantime cannot replace the file with the
// empty text shown so far. What was read keeps its encoding (and its byte-order mark) for saving
// while that encoding holds the text; otherwise, and for new documents, it is saved as UTF-8.
// A read that had to replace invalid bytes marks the document "save to a new file": Save asks
// for a new name rather than write the replacement characters over the original.
//
// The text keeps the line breaks of the file it came from (Windows "\r\n", old Mac "\r", else
// "\n"): the editor shows lines, and a save writes them with the file's own breaks again.
//
// Saving encodes and writes on a worker, into a temporary file beside the file that is then
// renamed over it (ZKAtomicFile): the mode and the owner stay, and a failed or interrupted save
// leaves the original whole. A file the user may not write is refused (the folder may let the
// rename through, which would replace a file its owner made read-only).
//
// Only regular files are read: a FIFO or a device with a text name is never opened for reading.
// Main thread, but the two static workers below, which run anywhere.

#include "QOStringEncoding.h"
#include "ZKTextCodec.h"

#include <QFont>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>

class QTextDocument;

class ZKTextDocument : public QObject {
    Q_OBJECT
public:
    explicit ZKTextDocument(QObject *parent = nullptr);
    ~ZKTextDocument() override;

    // The text the window shows and edits, with its own undo history.
    QTextDocument *textDocument() const { return m_text; }
    QString string() const;
    void setString(const QString &text);

    // The file (absolute path); empty for an untitled document.
    QString filePath() const { return m_path; }
    // The name shown in the title: the file's name, else "Untitled" with a number.
    QString displayName() const;
    void setUntitledNumber(int number) { m_untitledNumber = number; }

    // The font the editor shows text in ("textEditor_font", else the system's fixed-pitch font).
    static QFont editorFont();

    // The paper the document prints on and its margins, in points. New documents print on Letter
    // paper with margins of half an inch left and right and an inch above and below. A paper size
    // is kept within what a printer takes (kMinimumPaperSide…kMaximumPaperSide on either side);
    // negative margins count as none.
    static constexpr double kMinimumPaperSide = 72.0;      // one inch
    static constexpr double kMaximumPaperSide = 14400.0;   // 200 inches, the largest page of a PDF
    QSizeF paperSize() const { return m_paperSize; }
    void setPaperSize(QSizeF size);
    QMarginsF margins() const { return m_margins; }
    void setMargins(QMarginsF margins);

    QOStringEncoding encoding() const { return m_encoding; }
    void setEncoding(QOStringEncoding encoding) { m_encoding = encoding; }
    bool hasByteOrderMark() const { return m_byteOrderMark; }
    // How the file ends its lines ("\n", "\r\n" or "\r"); the text itself holds line feeds.
    QString lineBreak() const { return m_lineBreak; }
    bool isDocumentEdited() const;
    bool isReading() const { return m_reading; }
    bool isSaving() const { return m_saving; }
    // Save must ask for a new file (the text read is not the file's: bytes were replaced).
    bool saveToNewFile() const { return m_saveToNewFile; }

    // Starts reading the file (`encoding` 0: detect it); readFinished tells the end.
    void readFromFile(const QString &path, QOStringEncoding encoding = 0);
    // Reads the file again, discarding the edits.
    void revertToSaved();
    // Saves to `path` (the document's own file, or a new one for Save As) in `encoding` (0: the
    // document's); `done` gets the outcome on the main thread. On success the document is clean
    // and names that file.
    using SaveCompletion = std::function<void(bool ok, const QString &error)>;
    void saveToFile(const QString &path, QOStringEncoding encoding, SaveCompletion done);

    // ---- The workers --------------------------------------------------------------------------
    struct ReadResult {
        bool ok = false;
        QString error;   // why it failed, for the person
        ZKDecodedText decoded;
    };
    static ReadResult readFile(const QString &path, QOStringEncoding encoding);
    struct WriteResult {
        bool ok = false;
        QString error;
        QOStringEncoding encoding = 0;   // the one written
    };
    // Encodes in `encoding`, or UTF-8 when it cannot hold the text, and writes the file.
    static WriteResult writeFile(const QString &path, const QString &text, QOStringEncoding encoding, bool byteOrderMark);

Q_SIGNALS:
    void readFinished(bool ok, const QString &error);
    // The name, the edited state or the read-only state changed.
    void stateChanged();
    // The paper size or the margins changed.
    void printInfoChanged();

private:
    QSizeF m_paperSize{612.0, 792.0};
    QMarginsF m_margins{36.0, 72.0, 36.0, 72.0};
    QTextDocument *m_text = nullptr;
    QString m_path;
    int m_untitledNumber = 1;
    QOStringEncoding m_encoding = 0;
    bool m_byteOrderMark = false;
    QString m_lineBreak = QStringLiteral("\n");   // the file's own, written back on save
    // One part of a read text taken in per turn of the event loop: a few thousand lines, enough
    // to fill the screen at once, little enough for the turn to stay short.
    static constexpr qsizetype kLoadPartLength = 64 * 1024;
    void loadNextPart(quint64 generation);
    QString m_loading;   // the text read, while it goes in
    qsizetype m_loadedUpTo = 0;
    bool m_reading = false;
    bool m_saving = false;
    bool m_saveToNewFile = false;
    quint64 m_generation = 0;   // a read's result is taken only while it is the newest
};
