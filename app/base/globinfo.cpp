#include "app/base/globinfo.h"

#include "app/base/FenwoUDID.h"
#include "app/base/FontSizeUtil.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/vari_ziduSettingInfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Image.h"

#include <QPainter>
#include <QSysInfo>
#include <QUrl>

#include <atomic>
#include <cmath>

namespace {

// The operations the shell of this launch installed. A home that moves
// stands for another launch, whose shell installs its own: until then both
// do nothing, and nothing of the earlier one is called.
struct ShellOperations {
    std::function<void()> saveContacts;
    std::function<void()> launchFromPushInfo;
};

ShellOperations& shellOperations()
{
    static ShellOperations* const installed = [] {
        auto* made = new ShellOperations;
        plat::AppFolders::whenHomeMoves([made] { *made = ShellOperations(); });
        return made;
    }();
    return *installed;
}

// A text field of the reply: nil when absent, else its text.
QString textOf(const QVariantMap& reply, const QString& key)
{
    const QVariant value = reply.value(key);
    return plat::isNil(value) || plat::isNull(value) ? QString() : plat::stringValue(value);
}

} // namespace

globinfo& globinfo::getInstance()
{
    // The sign-in is the home's user's, and the device values come from the
    // home's keychain: when the home moves, the next use starts over as a
    // launch does, in the same object (callers may hold on to it).
    static std::atomic<bool> stale = false;
    static globinfo* const instance = [] {
        plat::AppFolders::whenHomeMoves([] { stale = true; });
        return new globinfo;
    }();
    if (stale.exchange(false)) {
        // Pictures still loading for the earlier sign-in are dropped.
        const quint64 loads = instance->pictureLoads_ + 1;
        *instance = globinfo();
        instance->pictureLoads_ = loads;
    }
    return *instance;
}

globinfo::globinfo()
    : token_(QStringLiteral(""))
    , origin_(QString::fromLatin1(kOrigin))
    , imei_(FenwoUDID::value().left(14))
    , phone_system_(QSysInfo::productVersion())
    , phone_model_(modelNameOf(QSysInfo::currentCpuArchitecture()))
{
}

QString globinfo::modelNameOf(const QString& hardwareIdentifier)
{
    // The desktop stands in for the phone the way the simulator does.
    if (hardwareIdentifier == QLatin1String("x86_64") || hardwareIdentifier == QLatin1String("i386"))
        return QStringLiteral("iPhone Simulator");
    return hardwareIdentifier;
}

void globinfo::initLogininfo(const QVariantMap& reply)
{
    token_ = textOf(reply, QStringLiteral("access_token"));
    classid_ = textOf(reply, QStringLiteral("classid"));
    classzz_ = textOf(reply, QStringLiteral("classzz"));
    classname_ = textOf(reply, QStringLiteral("clazzname"));
    headimageurl_big_ = textOf(reply, QStringLiteral("headImageUrl_big"));
    headimageurl_mid_ = textOf(reply, QStringLiteral("headImageUrl_mid"));
    headimageurl_small_ = textOf(reply, QStringLiteral("headImageUrl_small"));
    personal_center_bg_url_ = textOf(reply, QStringLiteral("personal_center_bg_url"));
    user_id_ = textOf(reply, QStringLiteral("id"));
    login_name_ = textOf(reply, QStringLiteral("login_name"));
    const QVariant sex = reply.value(QStringLiteral("sex"));
    sex_ = plat::isText(sex) ? sex.toString() : QStringLiteral("未知");
    name_ = textOf(reply, QStringLiteral("name"));
    nickname_ = textOf(reply, QStringLiteral("nickname"));
    type_ = textOf(reply, QStringLiteral("type"));

    ++pictureLoads_;
    bgimage_ = QPixmap();
    loadPicture(personal_center_bg_url_, &globinfo::setBgimage);

    imuser_id_ = plat::intValue(type_) == 1 ? user_id_ : vari_ziduSettingInfo::getInstance().username();

    logoimage_ = plat::Image::named(QStringLiteral("avatar_0.png"));
    loadPicture(headimageurl_mid_, &globinfo::setLogoimage);

    grouplist_ = std::make_shared<QVariantList>();
}

void globinfo::loadPicture(const QString& address, void (globinfo::*keep)(const QPixmap&))
{
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || url.isRelative())
        return;
    const quint64 login = pictureLoads_;
    // The download runs on the network's own thread; the answer comes on
    // the main queue and stays in the downloader's memory cache.
    plat::ImageDownloader::shared().loadImage(
        url,
        [login, keep](const QPixmap& image) {
            globinfo& info = getInstance();
            if (image.isNull() || login != info.pictureLoads_)
                return;
            (info.*keep)(image);
            plat::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kPicturesChanged));
        },
        plat::ImageDownloader::CacheOption::MemoryOnly);
}

QString globinfo::getextend() const
{
    return ZELKEncrypt::extendDES(token_);
}

void globinfo::saveContacts()
{
    // A copy: the operation may install others while it runs.
    if (const auto operation = shellOperations().saveContacts)
        operation();
}

void globinfo::launchFromPushInfo()
{
    if (const auto operation = shellOperations().launchFromPushInfo)
        operation();
}

void globinfo::setShellOperations(std::function<void()> saveContacts, std::function<void()> launchFromPushInfo)
{
    shellOperations() = {std::move(saveContacts), std::move(launchFromPushInfo)};
}

QString globinfo::getDatastring()
{
    return plat::DateFormatter(QStringLiteral("yyyyMMddHHmmss")).stringFromDate(plat::now());
}

int globinfo::getHeightWithText(const QFont& font, const QString& inputtext, int maxwidth)
{
    const qreal height = FontSizeUtil::boundingSize(inputtext, font, maxwidth, true).height();
    return int(std::min<qreal>(height, 20000));
}

QColor globinfo::stringTOColor(const QString& text)
{
    auto component = [&](int at) {
        bool ok = false;
        const int value = text.mid(at, 2).toInt(&ok, 16);
        return ok && text.mid(at, 2).size() == 2 ? value : 0;
    };
    return QColor::fromRgbF(float(component(0)) / 255.0f, float(component(2)) / 255.0f, float(component(4)) / 255.0f,
                            1.0f);
}

QPixmap globinfo::addImage(const QPixmap& image, const QPixmap& smallimage)
{
    const QSizeF first = image.deviceIndependentSize();
    const QSizeF badge = smallimage.deviceIndependentSize();
    const QSizeF size(first.width() + badge.width() / 2, first.height());
    // Drawn at twice the points (the phone's @2x), so half points stay exact.
    constexpr qreal ratio = 2.0;
    QPixmap canvas(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), first), image, image.rect());
    painter.drawPixmap(QRectF(QPointF(first.width() - badge.width() / 2, 0), badge), smallimage, smallimage.rect());
    painter.end();
    return canvas;
}

QPixmap globinfo::OriginImage(const QPixmap& image, const QSizeF&)
{
    return image;
}

QList<ChineseString> globinfo::paixuOrder(const QStringList& names)
{
    QList<ChineseString> records;
    records.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        ChineseString record;
        record.string = names.at(i).isNull() ? QStringLiteral("") : names.at(i);
        record.pinYin = record.string.isEmpty() ? QStringLiteral("") : ChineseString::pinYinKeyOf(record.string);
        record.oldindex = i;
        records.append(record);
    }
    std::stable_sort(records.begin(), records.end(), [](const ChineseString& a, const ChineseString& b) {
        return QString::compare(a.pinYin, b.pinYin, Qt::CaseSensitive) < 0;
    });
    return records;
}
