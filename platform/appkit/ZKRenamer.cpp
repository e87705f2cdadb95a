/*
 * Edits a name in place with a line edit laid over the window. rename stores the request and opens
 * the editor at once or after a delay; the editor's keys and focus loss lead to commit or
 * endRename, which close the editor, clear the request and then tell the delegate the outcome. A
 * start is reported only once the editor is up, and cancelling a waiting rename reports nothing. A
 * Tab commit only stores the next item in m_next; the delegate is asked to edit it when renameNext
 * is called.
 */
#include "ZKRenamer.h"

#include "ZKException.h"
#include "ZKLocalizedString.h"
#include "ZKPathUtilities.h"
#include "ZKStandardColors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleHints>
#include <QToolTip>

// The editor: a line edit that hands the keys that end a rename to its renamer before the widget
// machinery uses them (Tab would move the focus, Return would only emit a signal).
class ZKRenameLineEdit : public QLineEdit {
public:
    ZKRenameLineEdit(ZKRenamer *renamer, QWidget *parent) : QLineEdit(parent), m_renamer(renamer) {}

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && m_renamer) {
            auto *k = static_cast<QKeyEvent *>(e);
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_renamer->commit(0, true);
                return true;
            case Qt::Key_Escape:
                m_renamer->endRename(false);
                return true;
            case Qt::Key_Tab:
                // 1 asks for the next item, -1 for the previous one. Shift+Tab can come as Tab
                // with Shift or as Backtab, so both are handled.
                m_renamer->commit((k->modifiers() & Qt::ShiftModifier) ? -1 : 1, true);
                return true;
            case Qt::Key_Backtab:
                m_renamer->commit(-1, true);
                return true;
            default:
                break;
            }
        }
        return QLineEdit::event(e);
    }

    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        // Another window or a menu taking the focus for a moment is no reason to stop editing.
        const Qt::FocusReason r = e->reason();
        if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason || r == Qt::MenuBarFocusReason)
            return;
        // closeEditor clears the renamer's editor pointer before it moves the focus or hides the
        // editor, so the focus loss it causes fails this test and does not commit again.
        if (m_renamer && m_renamer->isRenaming() && m_renamer->editor() == this)
            m_renamer->endRename(true);
    }

private:
    // The editor belongs to the window and is deleted later, so it can outlive the renamer.
    QPointer<ZKRenamer> m_renamer;
};

namespace {
// Room around the text inside the editor, in pixels.
constexpr int kEditorTextMargin = 6;
}  // namespace

ZKRenamer::ZKRenamer(ZKRenamerDelegate *delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_delay(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0)
{
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &ZKRenamer::openEditor);
}

ZKRenamer::~ZKRenamer()
{
    ZKRequireDelegateCleared(m_delegate, "ZKRenamer");
    m_delegate = nullptr;
    // The window is the editor's parent, so destroying the renamer would not remove it.
    closeEditor();
}

void ZKRenamer::clearDelegate()
{
    // With the delegate gone first, the text in an open editor is dropped and nothing is reported.
    m_delegate = nullptr;
    m_delayTimer.stop();
    m_next.reset();
    closeEditor();
    reset();
}

QLineEdit *ZKRenamer::editor() const
{
    return m_editor.data();
}

bool ZKRenamer::ownsWidget(const QWidget *w) const
{
    return w && m_editor && (w == m_editor.data() || m_editor->isAncestorOf(w));
}

bool ZKRenamer::isAcceptableName(const QString &name)
{
    // Empty text passes, so commit hands it to the delegate instead of refusing it.
    return name.isEmpty() || ZKPathUtilities::isValidFileName(name);
}

void ZKRenamer::rename(const ZKRenamerItem &item, const ZKRenamerContext &context, const QString &name, bool isFolder,
                       QWidget *window, const ZKTextAttributes &attributes, bool center, bool delay)
{
    if (!m_delegate || !window)
        return;
    // A rename still open is saved first; if its name is not acceptable, the edit is dropped.
    if (m_editing)
        endRename(true);
    m_delayTimer.stop();
    m_next.reset();
    m_item = item;
    m_context = context;
    m_name = name;
    m_isFolder = isFolder;
    m_window = window;
    m_attributes = attributes;
    m_center = center;
    if (delay) {
        m_delayTimer.start(qMax(0, int(m_delay * 1000)));
        return;
    }
    openEditor();
}

void ZKRenamer::openEditor()
{
    if (!m_delegate || !m_window) {
        reset();
        return;
    }
    QRect global = m_delegate->renamerDelegate_screenRectForEditor();
    if (global.isEmpty())
        global = m_delegate->renamerDelegate_screenRectForText();
    if (global.isEmpty()) {
        reset();
        return;
    }

    // Read before the new editor takes the focus; closeEditor gives it back.
    m_previousFocus = QApplication::focusWidget();
    auto *editor = new ZKRenameLineEdit(this, m_window);
    editor->setObjectName(QStringLiteral("ZKRenamerEditor"));
    editor->setFrame(false);
    editor->setFont(m_attributes.font);
    const bool centred = m_center || m_attributes.alignment == ZKTextAlignmentCentre;
    editor->setAlignment((centred                                           ? Qt::AlignHCenter
                          : m_attributes.alignment == ZKTextAlignmentRight ? Qt::AlignRight
                                                                            : Qt::AlignLeft)
                         | Qt::AlignVCenter);
    // Without a frame the editor needs its own edge to be seen over the list.
    const QColor edge = ZKStandardColors::highlightColorForControl(m_window, false);
    editor->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; padding: 0 2px; }").arg(edge.name()));
    editor->setText(m_name);

    const int lineHeight = editor->fontMetrics().height() + 4;
    QRect local(m_window->mapFromGlobal(global.topLeft()), global.size());
    // The extra height goes half above and half below: with 15 pixels and a line of 20, the top
    // moves up 2 and the bottom down 3.
    if (local.height() < lineHeight)
        local.adjust(0, -(lineHeight - local.height()) / 2, 0, lineHeight - local.height() - (lineHeight - local.height()) / 2);
    m_editorBase = local;
    m_editor = editor;
    // Needed once by hand, because the text was set before textChanged is connected.
    fitEditorToText();
    connect(editor, &QLineEdit::textChanged, this, &ZKRenamer::fitEditorToText);

    // The name is selected up to its extension, so typing replaces the name and keeps the type.
    const int selected = m_isFolder ? int(m_name.size())
                                    : int(ZKPathUtilities::strictStringByDeletingPathExtension(m_name).size());
    editor->setSelection(0, selected);
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // Set before the delegate is told, so that it can already commit or end the rename from that
    // call.
    m_editing = true;
    m_delegate->renamerDelegate_renameDidStart();
}

void ZKRenamer::fitEditorToText()
{
    if (!m_editor || !m_window)
        return;
    // Starting from the base rectangle, not the current geometry, lets the editor shrink again as
    // text is deleted.
    QRect r = m_editorBase;
    const int wanted = m_editor->fontMetrics().horizontalAdvance(m_editor->text()) + 2 * kEditorTextMargin;
    if (wanted > r.width()) {
        const int grow = wanted - r.width();
        if (m_center || m_attributes.alignment == ZKTextAlignmentCentre)
            r.adjust(-grow / 2, 0, grow - grow / 2, 0);
        else
            r.setWidth(wanted);
        // Stay inside the window.
        const QRect room = m_window->rect();
        // Right edge first, left edge next, then the cut: in a window 300 wide, a 350 wide editor
        // ends up at 0 with its width cut to 300.
        if (r.right() > room.right())
            r.moveRight(room.right());
        if (r.left() < room.left())
            r.moveLeft(room.left());
        r = r.intersected(room);
    }
    m_editor->setGeometry(r);
}

bool ZKRenamer::commit(int next, bool keepOpenIfRefused)
{
    if (!m_editing || !m_editor)
        return false;
    const QString name = m_editor->text();
    if (!isAcceptableName(name)) {
        if (keepOpenIfRefused) {
            refuseName();
            return false;
        }
        endRename(false);
        return false;
    }
    // Copies, because reset clears the members before the delegate gets them.
    const ZKRenamerItem item = m_item;
    const ZKRenamerContext context = m_context;
    if (next != 0 && m_delegate) {
        if (std::optional<ZKFileRep> rep = m_delegate->renamerDelegate_prepareToRenameNext(next < 0, item, context))
            m_next = Next{*rep, item, context};
    }
    // Renaming may lead the delegate to destroy this object, so the members are read afterwards
    // only if it still exists.
    QPointer<ZKRenamer> self(this);
    closeEditor();
    reset();
    if (m_delegate)
        m_delegate->renamerDelegate_renameItem(item, context, name);
    if (self && m_delegate)
        m_delegate->renamerDelegate_renameDidEnd();
    return true;
}

void ZKRenamer::refuseName()
{
    QApplication::beep();
    if (!m_editor)
        return;
    m_editor->selectAll();
    QToolTip::showText(m_editor->mapToGlobal(QPoint(0, m_editor->height())),
                       refusedNameExplanation(), m_editor);
}

QString ZKRenamer::refusedNameExplanation()
{
    return ZKLocalizedString(QStringLiteral("A name can't contain \"/\", can't be \".\" or \"..\" and can't be "
                                            "longer than 255 bytes."));
}

void ZKRenamer::endRename(bool save)
{
    // While the delay runs, no editor exists and no start was reported, so save has no effect and
    // no end is reported.
    if (m_delayTimer.isActive()) {
        m_delayTimer.stop();
        reset();
        return;
    }
    if (!m_editing)
        return;
    if (save) {
        commit(0, false);
        return;
    }
    m_next.reset();
    closeEditor();
    reset();
    if (m_delegate)
        m_delegate->renamerDelegate_renameDidEnd();
}

void ZKRenamer::renameNext()
{
    if (!m_next || !m_delegate)
        return;
    // A copy, with m_next emptied before the call, because the delegate may start a rename from it
    // and that resets m_next.
    const Next next = *m_next;
    m_next.reset();
    m_delegate->renamerDelegate_renameNext(next.rep, next.item, next.context);
}

void ZKRenamer::closeEditor()
{
    m_editing = false;
    QLineEdit *editor = m_editor.data();
    m_editor = nullptr;
    if (!editor)
        return;
    editor->disconnect(this);
    // Give the focus back before the editor goes, so that it does not wander to a neighbour.
    if (editor->hasFocus() && m_previousFocus && m_previousFocus != editor)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    QToolTip::hideText();
    editor->hide();
    // Deleted later, because this can run inside the editor's own key or focus handler.
    editor->deleteLater();
}

void ZKRenamer::reset()
{
    // m_next is left alone: commit fills it before it calls this, and renameNext needs it
    // afterwards.
    m_item.reset();
    m_context.reset();
    m_name.clear();
    m_editing = false;
}
