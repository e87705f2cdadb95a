#pragma once
// The Compression sub-pane: the format Compress uses ("ZKDefaultCompressionFormat", 1–19), where
// archives go and whether they are revealed ("kCompressInSameDirectory", "QORevealCompressedItems"),
// and how archives are expanded ("kDecompressWithOmbrix", "kDecompressInSameDirectory",
// "ZKRevealExpandedItems"). Each control shows its key's value and follows it; only an edit writes.

#include <QWidget>

class QCheckBox;
class QComboBox;

inline const QString kZKPrefsDefaultCompressionFormat = QStringLiteral("ZKDefaultCompressionFormat");
inline const QString kZKPrefsCompressInSameDirectory = QStringLiteral("kCompressInSameDirectory");
inline const QString kZKPrefsRevealCompressedItems = QStringLiteral("QORevealCompressedItems");
inline const QString kZKPrefsDecompressWithOmbrix = QStringLiteral("kDecompressWithOmbrix");
inline const QString kZKPrefsDecompressInSameDirectory = QStringLiteral("kDecompressInSameDirectory");
inline const QString kZKPrefsRevealExpandedItems = QStringLiteral("ZKRevealExpandedItems");

class ZKCompressionPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKCompressionPrefsView(QWidget *parent = nullptr);

    QComboBox *formatPopUp() const { return m_format; }
    // The check box of a key, or null.
    QCheckBox *checkBox(const QString &key) const;
    // The format shown for a stored value: 1–19 as they are, anything else as ZIP (1).
    static int shownFormat(const QVariant &stored);

private:
    void showFormat(const QVariant &stored);
    QComboBox *m_format = nullptr;
    QList<std::pair<QString, QCheckBox *>> m_checkBoxes;
};
