#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The settings file: Documents/vari_zidu/settinginfo.plist, made from the
// bundle's default copy on first use and replaced by it whenever the
// bundle's "version" differs. It keeps the last login name and the
// DES-encoded password (encodeDES:) for the login page. Setters change the
// values in memory only; savesetting() writes them.
class vari_ziduSettingInfo {
public:
    // The shared object, loaded (and saved) on first use, and again on the
    // first use after the home moved. Main thread only.
    static vari_ziduSettingInfo& getInstance();

    // Writes the seven values into the loaded dictionary and that to the
    // stored copy (atomically); false when it was not written (a full disk:
    // the old copy stays), or nothing is written because neither copy could
    // be read.
    bool savesetting();

    QString version() const { return version_; }
    void setVersion(const QString& value) { version_ = value; }
    QString ip() const { return ip_; }
    void setIp(const QString& value) { ip_ = value; }
    qint32 zelk_port() const { return zelk_port_; }
    void setZelk_port(qint32 value) { zelk_port_ = value; }
    qint32 im_port() const { return im_port_; }
    void setIm_port(qint32 value) { im_port_ = value; }
    bool isfirstuse() const { return isfirstuse_; }
    void setIsfirstuse(bool value) { isfirstuse_ = value; }
    QString username() const { return username_; }
    void setUsername(const QString& value) { username_ = value; }
    QString pasword() const { return pasword_; }
    void setPasword(const QString& value) { pasword_ = value; }

    static QString storedPath();
    static QString bundlePath();

    // Loads the file as the first use of a launch does and saves it. The app
    // uses getInstance(); a test makes its own to stand for a new launch.
    vari_ziduSettingInfo();

private:
    void load();

    std::optional<QVariantMap> working_;
    QString version_;
    QString ip_;
    qint32 zelk_port_ = 0;
    qint32 im_port_ = 0;
    bool isfirstuse_ = false;
    QString username_;
    QString pasword_;
};
