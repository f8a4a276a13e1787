#pragma once

#include "news/ZXItem.h"

#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

// "详情": one article of a topic list. The row's title and date show at
// once; the article (title, date, text, at most one picture) comes from the
// content server through the disk cache, so an article read before opens
// offline. A row without an article id asks for nothing.
class ZXContentViewController : public plat::ViewController {
    Q_OBJECT
public:
    ZXContentViewController();

    std::optional<ZXItem> dict() const { return dict_; }
    void setDict(const std::optional<ZXItem>& item) { dict_ = item; }

    void reloadData();
    // Lays out the text under the picture and sizes the page to it.
    void refreshContent();
    void tapBackButton();
    void onBack() { tapBackButton(); }

    // The picture's address for an `info_image` path: the content server's
    // address, then the path with every "null" read as "cms".
    static QString pictureAddress(const QString& infoImage);

    plat::ScrollView* scrollView() const { return scrollView_; }
    plat::Label* titleLabel() const { return titleLabel_; }
    plat::Label* dateLabel() const { return dateLabel_; }
    plat::View* separator() const { return separator_; }
    plat::View* sep1() const { return sep1_; }
    plat::TextView* textView() const { return textView_; }
    QList<plat::RemoteImageView*> imageViews() const;

protected:
    void viewDidLoad() override;

private:
    void fitTitle();
    void showArticle(const QVariant& reply);

    std::optional<ZXItem> dict_;
    QPointer<plat::ScrollView> scrollView_;
    QPointer<plat::Label> titleLabel_;
    QPointer<plat::View> separator_;
    QPointer<plat::Label> dateLabel_;
    QPointer<plat::View> sep1_;
    QPointer<plat::TextView> textView_;
    QList<QPointer<plat::RemoteImageView>> imageViews_;
};
