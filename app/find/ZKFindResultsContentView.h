#pragma once
// The find window's results area: the results (ZKFindResultsView) above the status bar, which
// always gets a strip of kStatusBarHeight at the bottom, whatever the area's height.
// Main thread only.

#include <QPointer>
#include <QWidget>

class ZKFindResultsContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusBarHeight = 20;

    explicit ZKFindResultsContentView(QWidget *parent = nullptr);

    // Takes both views as children and lays them out.
    void installMainView(QWidget *mainView, QWidget *bottomView);
    QWidget *mainView() const { return m_main; }
    QWidget *bottomView() const { return m_bottom; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    QPointer<QWidget> m_main, m_bottom;
};
