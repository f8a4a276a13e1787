#include "imkit/util/SorelUtil.h"

#include "imkit/util/UIImagePreloading.h"
#include "imkit/util/VYKitLog.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 00:00 UTC, the epoch of the
// names the kit's peers have always made.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

double secondsSince2001()
{
    return plat::now().toMSecsSinceEpoch() / 1000.0 - kSecondsFrom1970To2001;
}

// One generator for saved-data names and one for download targets; each is
// seeded from the clock at its first draw. Received pictures are named on the
// network thread and sent ones on the main thread, so draws are locked.
class NameSeed {
public:
    int draw()
    {
        std::lock_guard lock(mutex_);
        if (seed_ == 0)
            seed_ = static_cast<unsigned>(static_cast<qint64>(secondsSince2001()));
        return rand_r(&seed_);
    }

private:
    std::mutex mutex_;
    unsigned seed_ = 0;
};

NameSeed& savedDataSeed()
{
    static NameSeed seed;
    return seed;
}

NameSeed& downloadSeed()
{
    static NameSeed seed;
    return seed;
}

// A process-wide serial that keeps two names drawn in one second apart.
quint64 nextSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

// The counter of voice names starts at 0 in each home, as at a launch: it
// only keeps names made in one millisecond apart within the home's folder.
std::atomic<qint8>& voiceCounter()
{
    static std::atomic<qint8>* counter = [] {
        auto* made = new std::atomic<qint8>{0};
        plat::AppFolders::whenHomeMoves([made] { made->store(0); });
        return made;
    }();
    return *counter;
}

unsigned timePart()
{
    return static_cast<unsigned>(static_cast<qint32>(secondsSince2001()));
}

// Written whole or not at all: a reader never finds half a picture or
// voice file under a name a message points to. False (logged) when nothing
// was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    if (plat::writeWholeFile(path, data))
        return true;
    VYKitLog(QStringLiteral("cannot write %1").arg(path));
    return false;
}

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

QString SorelUtil::documentsFolder()
{
    return plat::AppFolders::documents();
}

QString SorelUtil::uploadFolder()
{
    return joined(documentsFolder(), QStringLiteral("upload"));
}

QString SorelUtil::getAbsolutePath(const QString& name)
{
    return joined(uploadFolder(), name);
}

QString SorelUtil::voicePathFromFileName(const QString& name)
{
    return joined(SorelVoiceMsgEngine::documentPath(), name);
}

QByteArray SorelUtil::voiceDataFromFileName(const QString& name)
{
    QFile file(joined(documentsFolder(), name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString SorelUtil::fullPath(const QString& name)
{
    return joined(documentsFolder(), name);
}

void SorelUtil::generateTmpPath()
{
    // Checked at every save, not once per process: a folder removed while the
    // app runs would otherwise swallow every later received picture.
    QDir().mkpath(uploadFolder());
}

QString SorelUtil::filenameSaveData(const QByteArray& data, const QString& suffix)
{
    generateTmpPath();
    QString name;
    do {
        name = QString::asprintf("%x%x%llx%llx", timePart(), static_cast<unsigned>(savedDataSeed().draw()),
                                 static_cast<unsigned long long>(reinterpret_cast<quintptr>(data.constData())),
                                 static_cast<unsigned long long>(nextSerial()))
               + suffix;
    } while (QFile::exists(getAbsolutePath(name)));
    return writeFile(getAbsolutePath(name), data) ? name : QString();
}

QString SorelUtil::filenameFromVoiceData(const QByteArray& data)
{
    generateTmpPath();
    const qint8 number = voiceCounter().fetch_add(1); // wraps from 127 to -128
    const double milliseconds = secondsSince2001() * 1000.0;
    const QString name = QString::asprintf("upload/%.0f%d.opus", milliseconds, static_cast<int>(number));
    return writeFile(joined(documentsFolder(), name), data) ? name : QString();
}

QString SorelUtil::generateTmpFileName(quint64 key1, quint64 key2)
{
    generateTmpPath();
    const QString name =
        QString::asprintf("%x%x%llx%llx", timePart(), static_cast<unsigned>(downloadSeed().draw()),
                          static_cast<unsigned long long>(key1), static_cast<unsigned long long>(key2));
    return getAbsolutePath(name);
}

QImage SorelUtil::fixOrientation(const QImage& image, const QSizeF& box, QImageIOHandler::Transformations orientation)
{
    if (image.isNull())
        return {};
    const QImage upright = UIImagePreloading::upright(image, orientation);
    const QSizeF logical = QSizeF(upright.size()) / upright.devicePixelRatio();
    return UIImagePreloading::redraw(upright, UIImagePreloading::fitSize(logical, box));
}

std::optional<PhotoInfo> SorelUtil::scaleAndSaveImage(const QImage& image, const QSizeF& box,
                                                      QImageIOHandler::Transformations orientation)
{
    const QImage fitted = fixOrientation(image, box, orientation);
    if (fitted.isNull()) {
        VYKitLog(QStringLiteral("scaleAndSaveImage: no picture"));
        return std::nullopt;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!fitted.save(&buffer, "JPEG", 100)) {
        VYKitLog(QStringLiteral("scaleAndSaveImage: JPEG encoding failed"));
        return std::nullopt;
    }
    PhotoInfo info;
    info.filename = filenameSaveData(jpeg, QStringLiteral(".jpg"));
    if (info.filename.isEmpty())
        return std::nullopt;
    info.size = jpeg.size();
    info.width = static_cast<float>(fitted.width());
    info.height = static_cast<float>(fitted.height());
    info.localPath = getAbsolutePath(info.filename);
    return info;
}

QString SorelUtil::makePwd(const QString& password, const QString& salt)
{
    auto md5Text = [](const QString& text) {
        return plat::Hex::encode(plat::Digest::md5(text.toUtf8()), plat::HexCase::Lower);
    };
    return md5Text(password + md5Text(salt.toLower()));
}

QString SorelUtil::GetDicString(const QVariant& dictionary, const QString& key)
{
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return QString();
    const QVariant value = dictionary.toMap().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

qint32 SorelUtil::GetDicInt(const QVariant& dictionary, const QString& key)
{
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariant value = dictionary.toMap().value(key);
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return 0;
    return static_cast<qint32>(plat::intValue(value));
}

QString SorelUtil::UUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
