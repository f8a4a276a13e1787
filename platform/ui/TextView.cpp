#include "platform/ui/TextView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAttachmentStore.h"
#include "platform/ui/TextEditing.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

#include <utility>

namespace plat {

// The Qt text edit inside a text view: it draws, scrolls and moves the
// cursor, but hands every edit to the view, which asks the delegate.
class TextViewEditor : public QPlainTextEdit {
public:
    TextViewEditor(TextView* owner) : QPlainTextEdit(owner), owner_(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setAcceptDrops(false);
        setUndoRedoEnabled(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        document()->setDocumentMargin(5);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool editing =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Backspace
            || event->key() == Qt::Key_Delete || event == QKeySequence::Paste || event == QKeySequence::Cut
            || (textediting::isInsertable(event->text()) && !(event->modifiers() & Qt::ControlModifier));
        if (!editing) {
            if (event != QKeySequence::Undo && event != QKeySequence::Redo)
                QPlainTextEdit::keyPressEvent(event);
            return;
        }
        if (!owner_->isEditable() || !owner_->ensureEditing())
            return;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            owner_->pressReturn();
        else if (event->key() == Qt::Key_Backspace)
            owner_->deleteBackward();
        else if (event->key() == Qt::Key_Delete)
            owner_->deleteForward();
        else if (event == QKeySequence::Paste)
            owner_->paste(QApplication::clipboard()->text());
        else if (event == QKeySequence::Cut)
            owner_->cut();
        else
            owner_->insertText(event->text());
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QString commit = event->commitString();
        if (commit.isEmpty()) {
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        QInputMethodEvent preeditOnly(QString(), {});
        QPlainTextEdit::inputMethodEvent(&preeditOnly);
        if (owner_->isEditable() && owner_->ensureEditing())
            owner_->insertText(commit);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusInEvent(event);
        if (owner_->isEditable() && !owner_->isFirstResponder() && !owner_->becomeFirstResponder())
            QTimer::singleShot(0, this, [this] { clearFocus(); });
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        const bool selection = textCursor().hasSelection();
        menu.addAction(QStringLiteral("复制"), this, &QPlainTextEdit::copy)->setEnabled(selection);
        if (owner_->isEditable()) {
            menu.addAction(QStringLiteral("剪切"), this, [this] { owner_->cut(); })->setEnabled(selection);
            menu.addAction(QStringLiteral("粘贴"), this, [this] {
                if (owner_->ensureEditing())
                    owner_->paste(QApplication::clipboard()->text());
            });
        }
        menu.addAction(QStringLiteral("全选"), this, &QPlainTextEdit::selectAll);
        menu.exec(event->globalPos());
    }

    void insertFromMimeData(const QMimeData*) override {}

private:
    TextView* owner_;
};

TextView::TextView(QWidget* parent) : View(parent), TextInput(this)
{
    editor_ = new TextViewEditor(this);
    // A child made after this view was shown stays hidden unless told.
    editor_->setVisible(true);
    attachments_ = new TextAttachmentStore(editor_->document());
    setBackgroundColor(Color::white());
    setFont(Font::systemFont(14));
    setTextColor(Color::black());
    connect(editor_, &QPlainTextEdit::textChanged, this, &TextView::textDidChange);
    connect(editor_, &QPlainTextEdit::selectionChanged, this, [this] {
        if (delegate_ && !settingText_)
            delegate_->textViewDidChangeSelection(this);
    });
    resize(200, 100);
}

TextView::TextView(const QRect& frame, QWidget* parent) : TextView(parent)
{
    setFrame(frame);
}

TextView::~TextView()
{
    Responder::clearIf(this);
}

QString TextView::text() const
{
    return editor_->toPlainText();
}

void TextView::setText(const QString& text)
{
    settingText_ = true;
    editor_->setPlainText(text);
    attachments_->clear();
    editor_->moveCursor(QTextCursor::End);
    settingText_ = false;
}

void TextView::setFont(const QFont& font)
{
    QWidget::setFont(font);
    editor_->setFont(font);
}

void TextView::setTextColor(const QColor& color)
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, color);
    editor_->setPalette(palette);
}

void TextView::setTextAlignment(Qt::Alignment alignment)
{
    QTextOption option = editor_->document()->defaultTextOption();
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    editor_->document()->setDefaultTextOption(option);
}

void TextView::setEditable(bool editable)
{
    editable_ = editable;
    editor_->setReadOnly(!editable);
    editor_->setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
    if (!editable && isFirstResponder())
        forceResignFirstResponder();
}

Range TextView::selectedRange() const
{
    const QTextCursor cursor = editor_->textCursor();
    return Range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::setSelectedRange(const Range& range)
{
    const Range r = textediting::clamped(range, int(text().size()));
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(r.location);
    cursor.setPosition(r.end(), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
}

void TextView::scrollRangeToVisible(const Range& range)
{
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(textediting::clamped(range, int(text().size())).location);
    const QTextCursor kept = editor_->textCursor();
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    editor_->setTextCursor(kept);
}

bool TextView::insertAttachment(std::shared_ptr<TextAttachment> attachment)
{
    if (!attachment)
        return false;
    pendingAttachment_ = std::move(attachment);
    attachmentInserted_ = false;
    replaceRange(selectedRange(), QString(QChar::ObjectReplacementCharacter));
    pendingAttachment_.reset();
    return std::exchange(attachmentInserted_, false);
}

std::shared_ptr<TextAttachment> TextView::attachmentAt(int position) const
{
    return attachments_->attachmentAt(position);
}

void TextView::layoutSubviews()
{
    if (editor_)
        editor_->setGeometry(rect());
}

bool TextView::delegateAllowsBeginning()
{
    return !delegate_ || delegate_->textViewShouldBeginEditing(this);
}

bool TextView::delegateAllowsEnding()
{
    return !delegate_ || delegate_->textViewShouldEndEditing(this);
}

void TextView::beganEditing()
{
    editor_->setFocus(Qt::OtherFocusReason);
    if (delegate_)
        delegate_->textViewDidBeginEditing(this);
}

void TextView::endedEditing()
{
    editor_->clearFocus();
    if (delegate_)
        delegate_->textViewDidEndEditing(this);
}

bool TextView::tap()
{
    if (!isReachableByTouch(this))
        return false;
    becomeFirstResponder();
    return true;
}

bool TextView::delegateAllowsReplacing(const Range& range, const QString& replacement)
{
    return !delegate_ || delegate_->shouldChangeTextInRange(this, range, replacement);
}

void TextView::applyReplacement(const Range& range, const QString& replacement)
{
    QTextCursor cursor(editor_->document());
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    // Plain characters never take the format of an attachment next to them.
    if (pendingAttachment_ && replacement == QString(QChar::ObjectReplacementCharacter)) {
        cursor.insertText(replacement, attachments_->formatFor(std::exchange(pendingAttachment_, nullptr)));
        attachmentInserted_ = true;
    } else {
        cursor.insertText(replacement, QTextCharFormat());
    }
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    if (delegate_)
        delegate_->textViewDidChange(this);
}

void TextView::typeKey(const QString& key)
{
    insertText(key == QLatin1String("\r\n") ? QStringLiteral("\n") : key);
}

void TextView::pressReturn()
{
    if (ensureEditing())
        insertText(QStringLiteral("\n"));
}

} // namespace plat
