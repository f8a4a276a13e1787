#pragma once

#include "app/base/ChineseString.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>

// The in-memory sign-in state: who is signed in and the values every request
// of the terminal command interface carries. One instance for the process,
// made on first use with the device values (and made anew on the first use
// after the home moved), filled from the reply of each successful login,
// never written to disk. Main thread only.
// A null QString is nil.
class globinfo {
public:
    static constexpr char kOrigin[] = "u53B65z6.2.5+rdiv_kpixpm";

    static globinfo& getInstance();

    // Fills the state from a login reply (result 1).
    void initLogininfo(const QVariantMap& reply);

    // The request field `extend`: ZELKEncrypt::extendDES of the token.
    QString getextend() const;

    QString token() const { return token_; }
    QString origin() const { return origin_; }
    QString imei() const { return imei_; }
    QString phone_system() const { return phone_system_; }
    QString phone_model() const { return phone_model_; }
    QString classid() const { return classid_; }
    QString classzz() const { return classzz_; }
    QString classname() const { return classname_; }
    QString headimageurl_big() const { return headimageurl_big_; }
    QString headimageurl_mid() const { return headimageurl_mid_; }
    QString headimageurl_small() const { return headimageurl_small_; }
    QString personal_center_bg_url() const { return personal_center_bg_url_; }
    QString user_id() const { return user_id_; }
    QString login_name() const { return login_name_; }
    QString sex() const { return sex_; }
    QString name() const { return name_; }
    QString nickname() const { return nickname_; }
    void setNickname(const QString& value) { nickname_ = value; }
    QString type() const { return type_; }
    // The head image and the personal-centre background. Each login starts
    // loading both from their addresses (headimageurl_mid,
    // personal_center_bg_url) through the image downloader; until a picture
    // has come, the head is the placeholder head and the background is null
    // (no picture: screens draw their own). Screens show copies and hear
    // kPicturesChanged when a loaded picture replaces one; a new head image
    // is set here for every screen to show.
    static constexpr char kPicturesChanged[] = "globinfoPicturesChanged";
    QPixmap logoimage() const { return logoimage_; }
    void setLogoimage(const QPixmap& image) { logoimage_ = image; }
    QPixmap bgimage() const { return bgimage_; }
    // The feed sets a new background picture the user has uploaded.
    void setBgimage(const QPixmap& image) { bgimage_ = image; }
    QString teacherAccount() const { return teacherAccount_; }
    void setTeacherAccount(const QString& value) { teacherAccount_ = value; }
    // The groups the contacts tab lists; nil before the first login.
    std::shared_ptr<QVariantList> grouplist() const { return grouplist_; }
    void setGrouplist(std::shared_ptr<QVariantList> list) { grouplist_ = std::move(list); }
    // The chat user id: user_id for a teacher (type 1), else the login name
    // of the settings file.
    QString imuser_id() const { return imuser_id_; }

    // The current local time as "yyyyMMddHHmmss".
    static QString getDatastring();

    // The height of the text in the font within the width (height limit
    // 20000), cut to a whole number.
    static int getHeightWithText(const QFont& font, const QString& inputtext, int maxwidth);

    // An opaque colour from six hex digits "rrggbb"; a pair that is missing
    // or not hex reads as 0.
    static QColor stringTOColor(const QString& text);

    // The picture with the badge over its top-right corner: as wide as the
    // picture plus half the badge, as high as the picture, the badge's left
    // edge half its width left of the picture's right edge, tops aligned.
    static QPixmap addImage(const QPixmap& image, const QPixmap& smallimage);

    // The picture unchanged (the size is not used).
    static QPixmap OriginImage(const QPixmap& image, const QSizeF& scaleToSize);

    // The objects in the order of their names' pinyin initials (an
    // ordinary comparison of the keys; equal keys keep their input order).
    // `nameOf` gives an object's name (empty when it has none).
    template <typename T, typename NameOf>
    static QList<T> paixu(const QList<T>& objects, NameOf nameOf)
    {
        QStringList names;
        names.reserve(objects.size());
        for (const T& object : objects)
            names.append(nameOf(object));
        QList<T> sorted;
        sorted.reserve(objects.size());
        for (const ChineseString& entry : paixuOrder(names))
            sorted.append(objects.at(entry.oldindex));
        return sorted;
    }
    // The sort records of the names, in sorted order.
    static QList<ChineseString> paixuOrder(const QStringList& names);

    // The contact sync and the routing of a waiting pushed notice. Their work
    // reaches the stores, the clients and the feature screens, which sit
    // above this library, so the shell installs it at start-up (and when it
    // makes its tab bar); before that, and again once the home moved, both
    // do nothing.
    static void saveContacts();
    static void launchFromPushInfo();
    static void setShellOperations(std::function<void()> saveContacts, std::function<void()> launchFromPushInfo);

    // A readable model name from the hardware model identifier.
    static QString modelNameOf(const QString& hardwareIdentifier);

private:
    globinfo();
    // Loads the picture at `address` and hands it to `keep` (main thread),
    // unless another login came first or the address gave none.
    void loadPicture(const QString& address, void (globinfo::*keep)(const QPixmap&));

    QString token_;
    QString origin_;
    QString imei_;
    QString phone_system_;
    QString phone_model_;
    QString classid_;
    QString classzz_;
    QString classname_;
    QString headimageurl_big_;
    QString headimageurl_mid_;
    QString headimageurl_small_;
    QString personal_center_bg_url_;
    QString user_id_;
    QString login_name_;
    QString sex_;
    QString name_;
    QString nickname_;
    QString type_;
    QPixmap logoimage_;
    QPixmap bgimage_;
    // Counts logins, so a picture of an earlier login that comes late is dropped.
    quint64 pictureLoads_ = 0;
    QString teacherAccount_;
    std::shared_ptr<QVariantList> grouplist_;
    QString imuser_id_;
};
