#pragma once
// The background sheet of the view-options panel: the colours of one view-options model (whether
// the default colours are used, the background and text colours, and those the style has: the
// alternate rows and the grid of a list, group headings, item info of icons). Its controls edit
// the model directly; another model can be given while the sheet is open.
//
// setBackground() makes a sheet, keeps it alive (ZKRetainUntilDoneMgr) and runs it window-modal
// on the given window. Closing it (its Close button, or the panel through closeButtonAction)
// ends it with code 1 and posts "kZKSetBackgroundWindowNotification" with the controller as
// object; the controller is then released and deleted. Main thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <memory>

class QCheckBox;
class QDialog;
class QFormLayout;
class ZKCommonViewOptionsModel;

inline const QString kZKSetBackgroundWindowNotification = QStringLiteral("kZKSetBackgroundWindowNotification");

class ZKSetBackgroundWindowController : public QObject {
    Q_OBJECT
public:
    using ModelPtr = std::shared_ptr<ZKCommonViewOptionsModel>;

    static ZKSetBackgroundWindowController *setBackground(QWidget *window, const ModelPtr &model);
    ~ZKSetBackgroundWindowController() override;

    const ModelPtr &viewOptions() const { return m_viewOptions; }
    void setViewOptions(const ModelPtr &model);

    void closeButtonAction() { endPanel(1); }
    void endPanel(int code);
    QDialog *sheet() const { return m_sheet; }
    int returnCode() const { return m_returnCode; }

    // The colour options the sheet shows for the current model, in order.
    QStringList colorKeys() const;
    // What choosing a colour in the sheet does.
    void setColor(const QString &key, const QColor &color);

private:
    ZKSetBackgroundWindowController();
    void run(QWidget *window);
    void rebuild();
    void refresh();

    ModelPtr m_viewOptions;
    QPointer<QDialog> m_sheet;
    QFormLayout *m_form = nullptr;
    QCheckBox *m_useDefault = nullptr;
    int m_returnCode = 0;
    bool m_ended = false;
};
