#pragma once
// The in-place rename editor of the file views: a frameless line edit over an item's name.
//
// A view starts a rename with rename(); with `delay` the editor opens only after the system's
// double-click interval, so that the second click of a double click (which ends the rename first)
// opens the item instead. The editor opens over the rectangle the delegate gives
// (renamerDelegate_screenRectForEditor, global coordinates; the text rectangle when that is empty;
// no rename when both are), with the name selected up to its extension (all of a folder's name).
//
// Keys: Return or Enter keeps the new name, Escape ends without renaming, Tab keeps the name and
// then renames the next item, Shift+Tab the previous one. Losing the focus to another widget of
// the application keeps the name; switching to another window leaves the editor open.
//
// endRename(save): a pending rename (still waiting for the delay) is dropped either way; an open
// editor keeps the typed name when `save` and is closed without renaming otherwise.
//
// Names. A name is one path component: text holding "/" or NUL, "." and "..", or more than 255
// bytes is refused. Typed with Return or Tab, the editor stays open with a beep and a tip; ended
// from outside, the rename is dropped. An empty or unchanged name is passed on: the browser
// starts no rename for it (and goes on with a pending rename of the next item).
//
// Rename next: on Tab the renamer asks the delegate for the next item
// (renamerDelegate_prepareToRenameNext, a ZKFileRep so that it is found again after the list
// re-sorted) and keeps it; whoever learns that the rename is done calls renameNext(), which hands
// it to renamerDelegate_renameNext; the delegate starts that rename.
//
// Focus: the editor takes the keyboard focus from the view. A view must not end the rename when
// it loses the focus to the editor (ownsWidget(QApplication::focusWidget()) tells). The focus goes
// back to the widget that had it when the editor closes.
//
// The delegate is not owned: its owner calls clearDelegate() (which drops any rename without
// calls) before the renamer goes. Main thread.

#include "ZKFileRep.h"
#include "ZKFileServerItem.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;

// The item being renamed, as the view knows it (a listing item, a column node…): compared by
// identity only.
using ZKRenamerItem = std::shared_ptr<const void>;
// The view's own mark of the rename (a row or an index); none for views that need none.
using ZKRenamerContext = std::optional<qint64>;

class ZKRenamerDelegate {
public:
    virtual ~ZKRenamerDelegate() = default;
    virtual void renamerDelegate_renameDidStart() {}
    virtual void renamerDelegate_renameDidEnd() {}
    virtual QRect renamerDelegate_screenRectForText() = 0;
    virtual QRect renamerDelegate_screenRectForEditor() = 0;
    virtual void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context,
                                            const QString &newName) = 0;
    virtual std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                         const ZKRenamerContext &context) = 0;
    virtual void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &item,
                                            const ZKRenamerContext &context) = 0;
};

class ZKRenamer : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKRenamer> renamer(ZKRenamerDelegate *delegate) { return std::make_unique<ZKRenamer>(delegate); }
    explicit ZKRenamer(ZKRenamerDelegate *delegate, QObject *parent = nullptr);
    ~ZKRenamer() override;

    void clearDelegate();

    // `window` is the widget the editor is placed in (the view's window, or the view itself).
    void rename(const ZKRenamerItem &item, const ZKRenamerContext &context, const QString &name, bool isFolder,
                QWidget *window, const ZKTextAttributes &attributes, bool center, bool delay);
    void endRename(bool save);

    bool isRenaming() const { return m_editing; }          // the editor is open
    bool isRenamePending() const { return m_delayTimer.isActive(); }
    const ZKRenamerContext &context() const { return m_context; }
    const ZKRenamerItem &item() const { return m_item; }    // null when no rename is pending or open

    bool hasRenameNext() const { return m_next.has_value(); }
    void renameNext();

    // The wait before a delayed rename opens (seconds): the system's double-click interval.
    double renameDelay() const { return m_delay; }
    void setRenameDelay(double seconds) { m_delay = seconds; }

    QLineEdit *editor() const;
    bool ownsWidget(const QWidget *w) const;

    // Whether the editor takes `name` (see Names above), and why a name was refused.
    static bool isAcceptableName(const QString &name);
    static QString refusedNameExplanation();

private:
    friend class ZKRenameLineEdit;
    void openEditor();
    // Ends with the typed name; `next` asks for the next (1) or previous (-1) item first. Answers
    // false, leaving the editor open, when the name is refused and `keepOpenIfRefused`.
    bool commit(int next, bool keepOpenIfRefused);
    void closeEditor();
    void reset();
    void refuseName();
    void fitEditorToText();

    ZKRenamerDelegate *m_delegate;
    ZKRenamerItem m_item;
    ZKRenamerContext m_context;
    QString m_name;
    bool m_isFolder = false;
    QPointer<QWidget> m_window;
    ZKTextAttributes m_attributes;
    bool m_center = false;
    bool m_editing = false;
    double m_delay;
    QTimer m_delayTimer;
    QPointer<QLineEdit> m_editor;
    QPointer<QWidget> m_previousFocus;
    QRect m_editorBase;   // the editor's first geometry, in the window

    struct Next {
        ZKFileRep rep;
        ZKRenamerItem item;
        ZKRenamerContext context;
    };
    std::optional<Next> m_next;
};

// A view that renames its items in place offers its rename editor; the browser asks its responder
// view for it to go on with the next item after a rename.
class ZKRenamerView {
public:
    virtual ~ZKRenamerView() = default;
    virtual ZKRenamer *renamer() const = 0;
};
