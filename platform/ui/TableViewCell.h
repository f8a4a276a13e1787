#pragma once

#include "platform/ui/View.h"

#include <QPointer>

#include <functional>

namespace plat {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// One row of a table: a content view with a picture, a title and a detail
// text laid out by the cell's style, an accessory at the right, and the
// highlighted and selected looks. Subclasses put their own views into
// contentView() and reset them in prepareForReuse().
class TableViewCell : public View {
    Q_OBJECT
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, const QString& reuseIdentifier = {},
                           QWidget* parent = nullptr);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    QString reuseIdentifier() const { return reuseIdentifier_; }

    View* contentView() const { return contentView_; }
    Label* textLabel() const { return textLabel_; }
    // None for the default style (as on the platform).
    Label* detailTextLabel() const { return detailTextLabel_; }
    ImageView* imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view of its own in the accessory's place (the cell owns it).
    QWidget* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QWidget* view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    // Views shown behind the content, normally and while selected (owned).
    void setBackgroundView(QWidget* view);
    void setSelectedBackgroundView(QWidget* view);

    // Left inset of the line under the cell; the table shows it or not.
    void setSeparatorInset(int left);
    void setSeparator(bool visible, const QColor& color);

    // Called before the table hands out the cell again.
    virtual void prepareForReuse() {}

    // The red delete button the table shows while a delete is offered.
    Button* deleteConfirmationButton() const { return deleteButton_; }
    void showDeleteConfirmation(const QString& title, std::function<void()> onTap);
    void hideDeleteConfirmation();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLooks();
    int accessoryWidth() const;

    TableViewCellStyle style_;
    QString reuseIdentifier_;
    View* contentView_ = nullptr;
    Label* textLabel_ = nullptr;
    Label* detailTextLabel_ = nullptr;
    ImageView* imageView_ = nullptr;
    ImageView* accessoryImage_ = nullptr;
    QPointer<QWidget> accessoryView_;
    QPointer<QWidget> backgroundView_;
    QPointer<QWidget> selectedBackgroundView_;
    Button* deleteButton_ = nullptr;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    int separatorInset_ = 15;
    bool separatorVisible_ = false;
    QColor separatorColor_;
};

} // namespace plat
