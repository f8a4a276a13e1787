/*
 * Shows one conversation, with one person or a group, as a table above an input bar, and passes
 * what the user does there on to a delegate. messages_ and heights_ run in parallel, one table
 * section per message; a height of -1 means not measured, and hightOfCell() fills it in when
 * asked. The owner supplies lists, earlier pages, new messages and status reports, and the
 * matching table reload happens here. Keyboard, emoji panel and file panel take turns in the space
 * under the table, tracked by isInputEmojiing_ and panelOpen_. A typed text is only made into a
 * message here; sending it is left to the delegate.
 */
#include "chat/ChatMainView.h"

#include "app/base/FontSizeUtil.h"
#include "app/screens/SpeCommonTableView.h"
#include "chat/ExpanedImageView.h"
#include "chat/RecordTipView.h"
#include "emoji/ChatLog.h"
#include "emoji/EmojiShifterUtil.h"
#include "emoji/InputContentInChatViewManger.h"
#include "im/IMServerManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/PictureSizes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "services/sqliteADO.h"

#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace {

// Also the top of the table and part of the sum in tableHeight(), so the table starts right under
// the bar.
constexpr int kNavigationHeight = 44;
const QColor kNavigationColour(96, 205, 246);

// Each identifier belongs to one cell class. cellForRowAtIndexPath() casts what it dequeues, so an
// identifier shared by two classes could give a null cast and a new cell instead of a reused one.
const QString kTextCell = QStringLiteral("TEXT_CELL");
const QString kAudioCell = QStringLiteral("AUDIO_CELL");
const QString kPictureCell = QStringLiteral("PICTURE_CELL");
const QString kAnswerCell = QStringLiteral("CHAT_AT_CELL");
// Rows of this content type are built by ChatAnswerAtTableViewCell and get a fixed height of 93.
constexpr int kContentAnswer = 12;

// The types storedRowsShown() counts whatever their body holds; a row of another type counts only
// when its body is JSON.
bool isListedType(int contentType)
{
    return contentType == 1 || contentType == 2 || contentType == 3 || contentType == 6;
}

} // namespace

// The message is kept as a template: it gives the chat's id, and uploadComment() copies it for
// each text sent to this person.
ChatMainView::ChatMainView(const QRect& frame, const ADTChatMessage& message, QWidget* parent)
    : plat::View(frame, parent)
    , oppositeChater_(message)
{
    build(frame);
}

// isGroup_ and group_ must be set before build() runs, because the bar height, the title and the
// settings button depend on them.
ChatMainView::ChatMainView(const QRect& frame, const ADTIMGroup& group, QWidget* parent)
    : plat::View(frame, parent)
    , isGroup_(true)
    , group_(group)
{
    build(frame);
}

ChatMainView::~ChatMainView()
{
    // The observer blocks hold a bare pointer to this view, so they must be gone before it is.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    // The input bar is a child and is destroyed only after this body has run; without a delegate
    // it can't call back into a view that is already half gone.
    m_input->setDelegate(nullptr);
    if (emojiView_) {
        emojiView_->setDelegate(nullptr);
        // The panel may sit in the window as the keyboard's replacement.
        delete emojiView_.data();
    }
    // The large picture is a child of the window, not of this view, so it would otherwise stay on
    // screen after the chat is closed.
    if (expanded_)
        delete expanded_.data();
    m_table->detachRefreshViews();
}

QString ChatMainView::chatId() const
{
    return isGroup_ ? group_.m_strGroupId : oppositeChater_.m_chatId;
}

// Creates the table, input bar, file panel and navigation bar in that order, so later ones lie
// above earlier ones. All positions come from the screen size; the frame passed in only sizes the
// view itself.
void ChatMainView::build(const QRect& frame)
{
    setBackgroundColor(Qt::white);
    const int width = plat::kScreenWidth;
    m_table = new SpeCommonTableView(QRect(0, kNavigationHeight, width, tableHeight(0)));
    addSubview(m_table);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    m_table->setBackgroundColor(Qt::transparent);

    // One pixel wider than the screen on both sides, which puts the bar's left and right edges out
    // of sight.
    m_input = new InputAndUploadView(QRect(-1, barTop(0), width + 2, barHeight()), this);
    m_input->setDelegate(this);
    // The closed position of the file panel. On a screen 480 high this gives 480 - 80 + 90 - 20 =
    // 470 in a group and 480 - 80 + 80 - 15 = 465 otherwise. setUploadPicBtnWithState() uses the
    // same sum, so the two must change together.
    const int panelTop = barTop(0) + barHeight() - (isGroup_ ? 20 : 15);
    m_selectFileView = new SelectFileView(QRect(0, panelTop, width, SelectFileView::kHeight), this);
    m_selectFileView->setDelegate(this);

    buildNavigationBar();

    auto& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, plat::Keyboard::WillShowNotification, [this](const plat::Notification& note) {
        keyboardWillShow(note.userInfo.value(plat::Keyboard::FrameEndUserInfoKey).toRect().height());
    });
    center.addObserver(this, plat::Keyboard::WillHideNotification,
                       [this](const plat::Notification&) { keyboardWillHidden(); });
    // With this view as the context object, Qt drops the connection when the view is destroyed, so
    // the destructor has nothing to undo for it.
    connect(&plat::PictureSizes::shared(), &plat::PictureSizes::storedSizeKnown, this,
            [this](const QString& path) { pictureSizeKnown(path); });
    Q_UNUSED(frame);
}

void ChatMainView::buildNavigationBar()
{
    const int width = plat::kScreenWidth;
    m_navi = new plat::ImageView(QRect(0, 0, width, kNavigationHeight), this);
    m_navi->setUserInteractionEnabled(true);
    m_navi->setBackgroundColor(kNavigationColour);

    m_titleLab = new plat::Label(m_navi);
    m_titleLab->setTextColor(Qt::white);
    m_titleLab->setTextAlignment(Qt::AlignCenter);
    if (isGroup_) {
        // Up to two lines, cut in the middle; a name taller than 30 at 160
        // wide takes the smaller font.
        QFont font = plat::Font::boldSystemFont(19);
        if (FontSizeUtil::sizeOfString(group_.m_strGroupName, font, 160).height() > 30)
            font = plat::Font::boldSystemFont(16);
        m_titleLab->setFont(font);
        m_titleLab->setNumberOfLines(2);
        m_titleLab->setLineBreakMode(plat::Label::LineBreakMode::TruncatingMiddle);
        m_titleLab->setText(group_.m_strGroupName);
        // Rounded up so that no line is clipped, and held to 40 so that the label stays inside the
        // bar. A text 37.2 high gives 38 and a top of (44 - 38) / 2 = 3; one 46 high gives 40 and
        // a top of 2.
        const int height =
            std::min(kNavigationHeight - 4,
                     int(std::ceil(FontSizeUtil::sizeOfString(group_.m_strGroupName, font, width - 160).height())));
        m_titleLab->setFrame(QRect(80, (kNavigationHeight - height) / 2, width - 160, height));
    } else {
        m_titleLab->setFont(plat::Font::boldSystemFont(19));
        m_titleLab->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
        // The title comes from the store, not from the message passed in; a person the store
        // doesn't know leaves it empty.
        const auto member = sqliteADO::queryChaterWithUserId(oppositeChater_.m_chatId);
        m_titleLab->setText(member ? member->m_strName : QString());
        m_titleLab->setFrame(QRect(80, (kNavigationHeight - 24) / 2, width - 160, 24));
    }

    m_backBtn = new plat::Button(QRect(5, 5, 45, 34), m_navi);
    m_backBtn->setBackgroundColor(Qt::transparent);
    m_backBtn->setTitle(QStringLiteral("返回"));
    m_backBtn->setTitleColor(Qt::white);
    m_backBtn->titleLabel()->setFont(plat::Font::systemFont(16));
    // Recording and playback stop before the delegate hears of the tap, so they end even when no
    // delegate is set.
    m_backBtn->addTarget([this] {
        IMServerManager::sharedInstance().stopAllRecordAndPlay();
        if (ChatMainViewDelegate* listener = m_delegate.get())
            listener->backBtnClicked();
    });
    if (isGroup_) {
        m_setBtn = new plat::Button(QRect(width - 50, 7, 40, 30), m_navi);
        m_setBtn->setBackgroundColor(Qt::transparent);
        m_setBtn->setTitle(QStringLiteral("设置"));
        m_setBtn->setTitleColor(Qt::white);
        m_setBtn->titleLabel()->setFont(plat::Font::systemFont(16));
        m_setBtn->addTarget([this] {
            if (ChatMainViewDelegate* listener = m_delegate.get())
                listener->OnEnterGroupSet(group_);
        });
    }
    bringSubviewToFront(m_navi);
}

RecordTipView* ChatMainView::m_tipView() const
{
    return tipView_;
}

ExpanedImageView* ChatMainView::expandedImageView() const
{
    return expanded_;
}

plat::RefreshHeader* ChatMainView::refreshHeader() const
{
    return m_table->_header;
}

// Used for the bar's own frame and for the closed panel's top. barTop() and tableHeight() reckon
// with a fixed 80 instead, so the ten extra in a group go downwards and take nothing from the
// table.
int ChatMainView::barHeight() const
{
    return isGroup_ ? 90 : 80;
}

int ChatMainView::barTop(int offset) const
{
    // The bar reaches down to the screen's height (its lower part below the
    // view) whatever its height.
    return plat::kScreenHeight - 80 - offset;
}

// The offset is the height of whatever has pushed the bar up. On a screen 480 high with an offset
// of 216 the table is 480 - 44 - 216 - 80 = 140 high and ends at 184, which is also barTop(216),
// so table and bar meet without a gap.
int ChatMainView::tableHeight(int offset) const
{
    return plat::kScreenHeight - kNavigationHeight - offset - 80;
}

// --- rows --------------------------------------------------------------------

void ChatMainView::resetHeights()
{
    // Marks every row as not measured; hightOfCell() takes the heights again one by one as they
    // are asked for.
    heights_ = QVector<int>(messages_.size(), -1);
}

// Drops the height of the rows that show this thumbnail, since it was taken before the real size
// was known. Rows not measured yet are left alone because they will get the right size anyway. The
// sender is shared, so the path may belong to no row here, and then nothing is laid out.
void ChatMainView::pictureSizeKnown(const QString& path)
{
    bool changed = false;
    for (int section = 0; section < std::min(messages_.size(), heights_.size()); ++section) {
        const ADTChatMessage& message = messages_[section];
        if (heights_[section] >= 0 && message.m_contentType == ADTChatMessage::kContentPicture
            && !message.m_strMessageBody.isEmpty() && ChatPictureTableViewCell::thumbnailPathOf(message) == path) {
            heights_[section] = -1;
            changed = true;
        }
    }
    if (changed)
        askRelayout();
}

// Gathers requests: however many pictures report their size before the main queue gets to the
// block, the table is laid out once. The QPointer covers a view that is deleted in the meantime.
void ChatMainView::askRelayout()
{
    if (relayoutAsked_)
        return;
    relayoutAsked_ = true;
    plat::mainQueue().async([self = QPointer<ChatMainView>(this)] {
        if (self)
            self->relayoutMeasuredAgain();
    });
}

void ChatMainView::showChangedRow(int section)
{
    // A picture without a thumbnail hears of no size later (its files are
    // being made, or could not be made: the failure picture then takes the
    // room it waited in), so its height is taken again now. One with a
    // thumbnail keeps its height until that thumbnail's size is known.
    const ADTChatMessage& message = messages_[section];
    if (message.m_contentType == ADTChatMessage::kContentPicture && message.m_strMessageBody.isEmpty()
        && section < heights_.size()) {
        // The old height is kept for comparison while the row is measured afresh. If it differs,
        // the rows below have to move, so the whole table is laid out; with an equal height, or
        // one never taken before, reloading the row is enough.
        const int before = std::exchange(heights_[section], -1);
        if (before >= 0 && hightOfCell(section) != before) {
            askRelayout();
            return;
        }
    }
    const plat::IndexPath path{section, 0};
    // Only a row in view is reloaded. One outside it is filled from messages_ when it scrolls in,
    // so the change is not lost.
    if (m_table->cellForRowAtIndexPath(path))
        m_table->reloadRowsAtIndexPaths({path});
}

void ChatMainView::relayoutMeasuredAgain()
{
    // Cleared first, so that a request made during the reload queues another pass instead of being
    // swallowed.
    relayoutAsked_ = false;
    // A chat at its newest message stays there; otherwise the first row in
    // view stays where it is, whatever the rows above it became.
    const QPoint offset = m_table->contentOffset();
    // This and the anchor must be read before reloadData(), because afterwards they would describe
    // the new heights.
    const bool atBottom = offset.y() >= m_table->maximumContentOffset().y();
    const QList<plat::IndexPath> visible = m_table->indexPathsForVisibleRows();
    const plat::IndexPath anchor = visible.isEmpty() ? plat::IndexPath{} : visible.first();
    // How far the view's top lies below the top of the first visible row. With the offset at 530
    // and the row at 500 it is 30; if the row then moves to 620, the offset is set to 650 and the
    // same part of the row stays at the top.
    const int anchorShift = visible.isEmpty() ? 0 : offset.y() - m_table->rectForRowAtIndexPath(anchor).y();
    m_table->reloadData();
    if (atBottom)
        scrollToBottom();
    else if (!visible.isEmpty())
        m_table->setContentOffset(QPoint(offset.x(), m_table->rectForRowAtIndexPath(anchor).y() + anchorShift));
}

void ChatMainView::setSourceDataAndRefreshView(const QList<ADTChatMessage>& messages)
{
    messages_ = messages;
    // The first row always shows its time (set before the heights are taken).
    if (!messages_.isEmpty())
        messages_.first().m_timeLabState = 1;
    // Needed even when the new list is as long as the old one: hightOfCell() notices only a
    // different count and would go on using the old rows' heights.
    resetHeights();
    reloadView();
}

void ChatMainView::reloadView()
{
    reloadDeals();
    scrollToBottom();
}

// Ends a pull to refresh and reloads without scrolling, which is what sets it apart from
// reloadView().
void ChatMainView::reloadDeals()
{
    if (m_table->_header)
        m_table->_header->endRefreshing();
    m_table->reloadData();
}

int ChatMainView::storedRowsShown() const
{
    int count = 0;
    for (const ADTChatMessage& message : messages_)
        if (isListedType(message.m_contentType) || ADTChatMessage::isJsonBody(message.m_strMessageBody))
            ++count;
    return count;
}

// Null for an empty chat and when the first row has no store id. The pointer leads into messages_,
// so it holds only until the list next changes.
const ADTChatMessage* ChatMainView::oldestStoredRow() const
{
    return !messages_.isEmpty() && messages_.first().m_storeRowId > 0 ? &messages_.first() : nullptr;
}

// Puts a page of older messages in front of the list and returns how many rows were added. An
// empty page still goes through reloadDeals(), because the refresh header would otherwise keep
// spinning.
int ChatMainView::insertEarlierPage(QList<ADTChatMessage> page)
{
    if (page.isEmpty()) {
        reloadDeals();
        return 0;
    }
    const int added = int(page.size());
    // The new top row gets a time header, and the former top row keeps its own. This has to happen
    // before the heights are taken, as a header adds 30.
    page.first().m_timeLabState = 1;
    messages_ = page + messages_;
    heights_ = QVector<int>(added, -1) + heights_;
    // The new rows are measured now rather than on demand, since their total is how far the
    // content moves down.
    int addedHeight = 0;
    for (int section = 0; section < added; ++section)
        addedHeight += hightOfCell(section);
    // The rows in view stay where they were; the new ones lie above them.
    const QPoint offset = m_table->contentOffset();
    if (m_table->_header)
        m_table->_header->endRefreshing();
    m_table->reloadData();
    // While the table is pulled down its offset is negative and is counted as 0. With new rows of
    // 93, 63 and 63 an offset of -60 becomes 219, which puts the former first row at the top; an
    // offset of 40 becomes 259.
    m_table->setContentOffset(QPoint(offset.x(), std::max(0, offset.y()) + addedHeight));
    return added;
}

void ChatMainView::addNewMsg(const ADTChatMessage& message)
{
    // A message with no id, no text and no media path has nothing to show and gets no row.
    if (message.m_idInDB.isEmpty() && message.m_strMessageBody.isEmpty() && message.m_strMediaPath.isEmpty())
        return;
    ADTChatMessage row = message;
    // The first message of a chat shows its time.
    if (messages_.isEmpty())
        row.m_timeLabState = 1;
    messages_ << row;
    // Grows together with messages_. Without it the counts would differ and hightOfCell() would
    // throw away all the heights taken so far.
    heights_ << -1;
    m_table->reloadData();
    scrollToBottom();
}

void ChatMainView::scrollToBottom()
{
    if (messages_.isEmpty())
        return;
    m_table->scrollToRowAtIndexPath(plat::IndexPath{int(messages_.size()) - 1, 0}, plat::TableViewScrollPosition::None,
                                    false);
}

// Searches from the newest row back, so if an id occurs twice the later row is found. Returns -1
// when there is none, which the callers take as nothing to update.
int ChatMainView::indexOfCid(const QString& cid) const
{
    for (int i = int(messages_.size()) - 1; i >= 0; --i)
        if (messages_[i].m_idInDB == cid)
            return i;
    return -1;
}

void ChatMainView::updateCelllWithCid(const QString& cid, int status)
{
    const int section = indexOfCid(cid);
    if (section < 0)
        return;
    // The row keeps the state, so the bubble shows it when it comes back
    // into view; a bubble in view changes at once.
    messages_[section].m_messageStatus = status;
    showChangedRow(section);
}

void ChatMainView::updateFileCelllWithCid(const QString& cid, const QString& url)
{
    const int section = indexOfCid(cid);
    if (section < 0)
        return;
    // The message keeps the address for the next time its row is filled. A picture cell in view is
    // told directly, without a reload; the cast gives null both for a row out of view and for
    // another kind of cell.
    messages_[section].m_strMediaPath = url;
    if (auto* cell = qobject_cast<ChatPictureTableViewCell*>(m_table->cellForRowAtIndexPath({section, 0})))
        cell->updatePicUrl(url);
}

void ChatMainView::updateResentMsg(const QString& oldCid, const ADTChatMessage& message)
{
    const int section = indexOfCid(oldCid);
    if (section < 0)
        return;
    // The row's place decides whether it shows a time, not the message sent again. Keeping the old
    // state also keeps the cached height right, which would otherwise be off by 30.
    const int shown = messages_[section].m_timeLabState;
    messages_[section] = message;
    messages_[section].m_timeLabState = shown;
    showChangedRow(section);
}

QString ChatMainView::returnAnalyzedString(const QString& text)
{
    return EmojiShifterUtil::convertTextCodes(text);
}

// Gives the row's height from heights_, measuring and storing it on first use; a section out of
// range gives 0. Whatever changes a row's content in a way that affects its height must set its
// entry back to -1, or the old value stays in use.
int ChatMainView::hightOfCell(int section)
{
    if (section < 0 || section >= messages_.size())
        return 0;
    // Differing counts mean the heights can't be matched to their messages any more, so all of
    // them are taken again.
    if (heights_.size() != messages_.size())
        resetHeights();
    if (heights_[section] >= 0)
        return heights_[section];
    ADTChatMessage& message = messages_[section];
    const int header = message.m_timeLabState == 1 ? 30 : 0;
    int height = 63;
    // A JSON body is tested before the content type, so such a row is 96 high, or 126 with a time
    // header, whatever its type says.
    if (ADTChatMessage::isJsonBody(message.m_strMessageBody)) {
        height = 96 + header;
    } else {
        switch (message.m_contentType) {
        case ADTChatMessage::kContentText:
            // Measuring has a side effect: the converted text is kept in the message, and the cell
            // uses it later. A text measured at 20 high with a time header makes a row of 20 + 43
            // + 30 = 93.
            message.m_strShiftedMsg = returnAnalyzedString(message.m_strMessageBody);
            height = ChatTextTableViewCell::getSizeWithContent(message.m_strShiftedMsg).height() + 43 + header;
            break;
        case ADTChatMessage::kContentPicture:
            height = ChatPictureTableViewCell::pictureSizeOf(message).height() + 33 + header;
            break;
        case ADTChatMessage::kContentVoice:
        case 4:
            height = 63 + header;
            break;
        case 6:
            height = 113 + header;
            break;
        case kContentAnswer:
            height = 93;
            break;
        default:
            height = 63;
            break;
        }
    }
    heights_[section] = height;
    return height;
}

// --- table -------------------------------------------------------------------

int ChatMainView::numberOfSectionsInTableView(plat::TableView*)
{
    // One section per message, with a single row in it, so an index path's section is the index
    // into messages_ throughout this class.
    return int(messages_.size());
}

int ChatMainView::numberOfRowsInSection(plat::TableView*, int)
{
    return 1;
}

qreal ChatMainView::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    return hightOfCell(indexPath.section);
}

plat::TableViewCell* ChatMainView::cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    ADTChatMessage& message = messages_[indexPath.section];
    if (indexPath.section == 0)
        message.m_timeLabState = 1;
    // Usually hightOfCell() has converted the text by now. A message replaced by updateResentMsg()
    // can come without it while its row's height is still cached, so it is converted here.
    if (message.m_contentType == ADTChatMessage::kContentText && message.m_strShiftedMsg.isEmpty())
        message.m_strShiftedMsg = returnAnalyzedString(message.m_strMessageBody);
    ChatBaseTableViewCell* cell = nullptr;
    switch (message.m_contentType) {
    case ADTChatMessage::kContentText: {
        // With no cell to reuse the cast gives null, and a new one is made under the same
        // identifier so that it can be reused later.
        auto* text = qobject_cast<ChatTextTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kTextCell));
        if (!text)
            text = new ChatTextTableViewCell(plat::TableViewCellStyle::Default, kTextCell);
        text->setM_delegate(this);
        cell = text;
        break;
    }
    case ADTChatMessage::kContentVoice: {
        auto* audio = qobject_cast<ChatAudioTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kAudioCell));
        if (!audio)
            audio = new ChatAudioTableViewCell(plat::TableViewCellStyle::Default, kAudioCell);
        audio->setM_delegate(this);
        cell = audio;
        break;
    }
    case kContentAnswer: {
        auto* answer =
            qobject_cast<ChatAnswerAtTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kAnswerCell));
        if (!answer)
            answer = new ChatAnswerAtTableViewCell(plat::TableViewCellStyle::Default, kAnswerCell);
        answer->setM_Delegate(this);
        cell = answer;
        break;
    }
    // Types without a case of their own, 4 and 6 among them, are also shown by the picture cell.
    default: {
        auto* picture =
            qobject_cast<ChatPictureTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kPictureCell));
        if (!picture)
            picture = new ChatPictureTableViewCell(plat::TableViewCellStyle::Default, kPictureCell);
        picture->setM_delegate(this);
        cell = picture;
        break;
    }
    }
    cell->setDelegate(this);
    // The cell gets the list's own element by reference, so what it writes into the message, such
    // as the stored name, stays in messages_.
    cell->setValueDataWithMsg(message);
    return cell;
}

void ChatMainView::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
}

void ChatMainView::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    // Pulling the table 10 or more beyond its top closes the keyboard.
    if (scrollView == m_table && scrollView->contentOffset().y() <= -10)
        m_input->m_comment->resignFirstResponder();
}

void ChatMainView::scrollViewWillBeginDragging(plat::ScrollView* scrollView)
{
    if (scrollView != m_table)
        return;
    if (isKeyBoardApperared())
        hideKeyboard();
    // Checked apart from the keyboard because the emoji panel needs more than a loss of focus: the
    // field has to get its normal keyboard back and the bar has to come down.
    if (isInputEmojiing_) {
        hideSelectEmojiView();
        m_input->setPicBtnSeletedStatus(false);
    }
}

// --- bubbles -----------------------------------------------------------------

void ChatMainView::ChatTextTableViewCellLongPressed(ChatTextTableViewCell* cell)
{
    hideKeyboard();
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->ChatTextTableViewLongPressed(cell);
}

void ChatMainView::ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->ChatPictureTableViewCellLongPressed(cell);
}

void ChatMainView::ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->ChatAudioTableViewCellLongPressed(cell);
}

void ChatMainView::onInfoBtnClicked(const ADTChatMessage& message)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->onInfoBtnClicked(message);
}

void ChatMainView::onSeeCurrentImageIdBigPic(const QString& address)
{
    hideKeyboard();
    // At most one large picture exists at a time; a new one replaces the last.
    if (expanded_)
        delete expanded_.data();
    // Placed in the window so that it covers the navigation bar and isn't cut off at this view's
    // edges; it starts below the status bar.
    QWidget* host = window();
    expanded_ = new ExpanedImageView(
        QRect(0, plat::kStatusBarHeight, plat::kScreenWidth, plat::kScreenHeight - plat::kStatusBarHeight), host);
    expanded_->setImageAddress(address);
    expanded_->show();
    expanded_->raise();
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->onSeeCurrentImageIdBigPic(address);
}

void ChatMainView::headClicked(const QString& chaterId)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->headClicked(chaterId);
}

void ChatMainView::clickFailedIcon(const ADTChatMessage& message)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->clickFailedIcon(message);
}

void ChatMainView::onSeeInfo(const QString& msgId)
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->onSeeInfo(msgId);
}

// --- input -------------------------------------------------------------------

void ChatMainView::adjustInputView(bool closePanel, int offset)
{
    // The panel is closed first because that puts bar and table back at offset 0; the frames set
    // below then apply the offset asked for.
    if (closePanel && panelOpen_) {
        setUploadPicBtnWithState(false);
        m_input->setPicBtnSeletedStatus(false);
    }
    const QRect bar = m_input->frame();
    m_input->setFrame(QRect(bar.x(), barTop(offset), bar.width(), bar.height()));
    const QRect table = m_table->frame();
    m_table->setFrame(QRect(table.x(), table.y(), table.width(), tableHeight(offset)));
    // A shorter table would leave the newest message hidden behind the bar.
    scrollToBottom();
}

void ChatMainView::keyboardWillShow(int height)
{
    qCDebug(lcChat, "keyboardWillShow==%d", height);
    adjustInputView(true, height);
    lastKeyboardOffset_ = height;
    removeSelectEmojiView();
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->onRemoveTipView();
}

void ChatMainView::keyboardWillHidden()
{
    // Passing false leaves an open file panel alone.
    adjustInputView(false, 0);
}

void ChatMainView::mousePressEvent(QMouseEvent* event)
{
    hideKeyboard();
    // Accepting the press keeps it from going on to the parent widget.
    event->accept();
}

void ChatMainView::hideKeyboard()
{
    m_input->hideKeyboard();
}

bool ChatMainView::isKeyBoardApperared() const
{
    return m_input->m_comment->isFirstResponder();
}

bool ChatMainView::isFileSelectViewAppeared() const
{
    return m_input->pictureBtnState();
}

void ChatMainView::showSelectEmojiView()
{
    // Must come before isInputEmojiing_ is set: with the flag on, setUploadPicBtnWithState(false)
    // leaves the panel as it is.
    if (panelOpen_) {
        setUploadPicBtnWithState(false);
        m_input->setPicBtnSeletedStatus(false);
    }
    adjustInputView(true, kEmojiPanelHeight);
    if (emojiView_) {
        emojiView_->setDelegate(nullptr);
        delete emojiView_.data();
    }
    // Created without a parent, since the text field takes it as its input view; the destructor
    // and the next opening of the panel delete it.
    emojiView_ = new SelectEmojiScrollerView(
        QRect(0, plat::kScreenHeight - kEmojiPanelHeight - 20, plat::kScreenWidth, kEmojiPanelHeight));
    emojiView_->setDelegate(this);
    plat::TextView* editor = m_input->m_comment;
    // The panel takes the keyboard's place the next time the field takes it.
    if (editor->isFirstResponder())
        editor->resignFirstResponder();
    editor->setInputView(emojiView_);
    editor->becomeFirstResponder();
    // Set only after the field has taken focus. A keyboardWillShow() raised by that calls
    // removeSelectEmojiView(), which would take the new panel away again if the flag were already
    // on.
    isInputEmojiing_ = true;
}

void ChatMainView::hideSelectEmojiView()
{
    // The normal keyboard is restored before the field lets go, so that the next tap on the field
    // brings up keys and not the emoji panel.
    removeSelectEmojiView();
    m_input->m_comment->resignFirstResponder();
    adjustInputView(false, 0);
}

void ChatMainView::removeSelectEmojiView()
{
    // Lets callers such as keyboardWillShow() call this at any time. The panel object itself is
    // kept until the next opening or the destructor.
    if (!isInputEmojiing_)
        return;
    m_input->m_comment->setInputView(nullptr);
    isInputEmojiing_ = false;
}

void ChatMainView::selectedOriEmoji(const QString& imageCode, const QString& textCode, int index)
{
    auto& emoji = InputContentInChatViewManger::sharedInstance();
    // An index outside the list of codes falls back to the text code that came with the tap.
    const QStringList codes = emoji.Global_TopicEmoji().keys();
    // The code of the table's entry, as the panel lists it.
    const QString code = index >= 0 && index < codes.size() ? codes[index] : textCode;
    if (!emoji.insertEmoji(m_input->m_comment, imageCode, code, index))
        return;
    qCDebug(lcChat) << "emoji inserted at" << m_input->m_comment->selectedRange().location;
}

// Builds the message and hands it to the delegate. No row is added here; that takes a call to
// addNewMsg().
void ChatMainView::uploadComment(const QString& text)
{
    ADTChatMessage message;
    if (isGroup_) {
        message.m_chatId = group_.m_strGroupId;
        message.m_chatType = ADTChatMessage::kChatGroup;
        message.m_strOppositeSideName = group_.m_strGroupName;
    } else {
        message = oppositeChater_.copy();
        message.m_chatType = ADTChatMessage::kChatSingle;
    }
    // These fields are set after the copy because the template may carry a text, direction and
    // type of its own.
    message.m_strMessageBody = text;
    message.m_isFromSelf = 1;
    message.m_contentType = ADTChatMessage::kContentText;
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->sendMsgWith(message);
}

void ChatMainView::setUploadPicBtnWithState(bool selected)
{
    // While the emoji panel is open, selecting only closes it and releases the button; the file
    // panel opens with the next press. Deselecting changes nothing but the send button.
    if (isInputEmojiing_) {
        if (selected) {
            hideSelectEmojiView();
            m_input->setPicBtnSeletedStatus(false);
        }
    } else {
        if (m_input->audioBtnState())
            m_input->setAudioBtnState(false);
        // The keyboard goes before the bar is lifted, since keyboardWillHidden() puts the bar at
        // offset 0 and would undo the lift if it came later.
        if (selected)
            m_input->m_comment->resignFirstResponder();
        // Frames move only on a real change. A repeated false would otherwise pull the bar down
        // from where the keyboard has put it.
        if (selected != panelOpen_) {
            panelOpen_ = selected;
            const int lift = selected ? kMorePanelLift : 0;
            const QRect bar = m_input->frame();
            m_input->setFrame(QRect(bar.x(), barTop(lift), bar.width(), bar.height()));
            const QRect table = m_table->frame();
            m_table->setFrame(QRect(table.x(), table.y(), table.width(), tableHeight(lift)));
            // Worked out afresh rather than from the current frame, so opening and closing
            // repeatedly can't make the panel drift. In a group on a screen 480 high it moves
            // between 470 and 380.
            const int closedTop = barTop(0) + barHeight() - (isGroup_ ? 20 : 15);
            const QRect panel = m_selectFileView->frame();
            m_selectFileView->setFrame(
                QRect(panel.x(), selected ? closedTop - 90 : closedTop, panel.width(), panel.height()));
            m_selectFileView->raise();
        }
        scrollToBottom();
    }
    m_input->setSendBtnIsHidden(false);
}

void ChatMainView::setUploadAudioBtnWithState(bool selected)
{
    // The emoji panel goes first, because with it open the file panel's state can't be changed.
    if (isInputEmojiing_)
        hideSelectEmojiView();
    if (panelOpen_) {
        setUploadPicBtnWithState(false);
        m_input->setPicBtnSeletedStatus(false);
        // Closing the panel shows the field; the voice look comes back below.
        m_input->setAudioBtnState(selected);
    }
    if (isKeyBoardApperared())
        m_input->m_comment->resignFirstResponder();
    // Has to come last: closing the file panel above ends by showing the send button again.
    if (selected)
        m_input->setSendBtnIsHidden(true);
}

void ChatMainView::selectEmotionBtn()
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->selectEmotionBtn();
}

void ChatMainView::selectTakePhotoBtn()
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->selectTakePhotoBtn();
}

void ChatMainView::selectPhotoBtn()
{
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->selectPhotoBtn();
}

void ChatMainView::removeTipView()
{
    // The pointer isn't reset after the delete; the code relies on it turning null by itself, as a
    // QPointer does.
    if (tipView_)
        delete tipView_.data();
}

void ChatMainView::startRecord()
{
    // A tip left from an earlier recording is removed, so two never lie on top of each other.
    removeTipView();
    // Has a margin of 80 on both sides and ends at mid-height: on a 320 x 480 screen it is 160
    // wide and reaches from 140 to 240.
    tipView_ = new RecordTipView(QRect(80, plat::kScreenHeight / 2 - 100, plat::kScreenWidth - 160, 100), this);
    tipView_->show();
    tipView_->raise();
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->startRecord();
}

// True means outside, despite the name, and turns the tip red; false turns it white again. Without
// a tip the call does nothing.
void ChatMainView::setAudioRecprdingTipViewStateIn(bool outside)
{
    if (!tipView_)
        return;
    if (outside)
        tipView_->setRedState();
    else
        tipView_->setWhiteState();
}

void ChatMainView::setVolumeIndex(int level)
{
    QPointer<ChatMainView> self(this);
    // The level is applied later on the main queue, and by then the recording may have ended or
    // the chat closed, so view and tip are checked when the block runs.
    plat::mainQueue().async([self, level] {
        if (self && self->tipView_)
            self->tipView_->setVolumeIndex(level);
    });
}

void ChatMainView::endRecordAndSend()
{
    removeTipView();
    // Signed out, nothing can be sent: the recording ends here, so the next
    // press can record again.
    if (!IMServerManager::sharedInstance().isImLogined())
        IMServerManager::sharedInstance().cancelRecord();
    // The delegate is told even when the recording was cancelled just above.
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->endRecordAndSend();
}

void ChatMainView::cancenRecord()
{
    removeTipView();
    // The recording is cancelled here and not left to the delegate, so it ends even when none is
    // set.
    IMServerManager::sharedInstance().cancelRecord();
    if (ChatMainViewDelegate* listener = m_delegate.get())
        listener->cancenRecord();
}
