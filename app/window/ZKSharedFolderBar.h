#pragma once
// The "Shared Folder" banner of a browser pane: the text in the bold 13-point font and the
// palette's placeholder-text colour, 10 pixels from the left edge and centred vertically, with a
// 1-pixel line in the colour store's frame colour along its lower edge. The pane owns it and sets
// only its height. Main thread only.

#include <QWidget>

class ZKSharedFolderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelInset = 10;
    static constexpr int kLabelPointSize = 13;

    explicit ZKSharedFolderBar(QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QFont labelFont() const;
    // Where the label's text is drawn (the rectangle of its line), in the banner's coordinates.
    QRect labelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};
