#pragma once

#include "im/TavoContact.h"
#include "services/IMClientIndividualInfoModel.h"

#include "platform/ui/TableViewController.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class TavoContactCommunicationView;
namespace plat {
class Label;
class RemoteImageView;
class View;
} // namespace plat

// One person's card: background picture, head image, name and user id; the
// rows "备注", "个人网盘" and "个人动态" from the person's profile; and the
// buttons to chat, call, text and (for a teacher) have the service dial.
// Opened from a chat it carries the restoration identifier "IS_FROM_GROUP"
// and its back button closes the whole presented stack.
class TavoContactDetailTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    explicit TavoContactDetailTableViewController(const TavoContact& contact);

    TavoContact contact() const { return contact_; }
    const std::optional<IMClientIndividualInfoModel>& resinfo() const { return resinfo_; }
    QString telnumber() const { return telnumber_; }
    QStringList rowValues() const { return rowValues_; }
    TavoContactCommunicationView* contactCommunicationView();
    plat::View* contactUserInfoView() const { return header_; }

    void loadDataSource();
    void sendmsgCommunicationButtonClicked();
    void messageCommunicationButtonClicked();
    void videoCommunicationButtonClicked();
    void p2pmsgCommunicationButtonClicked();
    void onBack();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void profileArrived(const IMClientIndividualInfoModel& model);
    void profileRefused(const QString& desc);
    // Opens tel:// or sms:// with the number; false (and a tip) without one.
    bool openWithNumber(const QString& scheme);
    void showTip(const QString& text, int yOffset);

    TavoContact contact_;
    std::optional<IMClientIndividualInfoModel> resinfo_;
    QString telnumber_;
    QStringList rowValues_{QString(), QString(), QString()};
    QPointer<plat::View> header_;
    QPointer<plat::RemoteImageView> background_;
    QPointer<plat::RemoteImageView> head_;
    QPointer<TavoContactCommunicationView> communication_;
};
