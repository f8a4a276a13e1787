#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class KeyedCoder;

// A record that can be archived with its class name and read back as the
// same class (through the class registry of KeyedArchiver).
class Coding {
public:
    virtual ~Coding();
    virtual QString className() const = 0;
    virtual void encodeWithCoder(KeyedCoder& coder) const = 0;
    virtual void initWithCoder(const KeyedCoder& coder) = 0;
};

// The keyed values of one archived object. Values are texts, numbers,
// booleans, dates, data, the null object, and arrays and dictionaries of
// them; other archived objects nest through the *CodingObject* calls.
// Reading a missing key gives nil, 0, false or "".
class KeyedCoder {
public:
    void encodeObject(const QVariant& value, const QString& key); // nil: nothing stored
    void encodeInt64(qint64 value, const QString& key) { encodeObject(QVariant(value), key); }
    void encodeBool(bool value, const QString& key) { encodeObject(QVariant(value), key); }
    void encodeDouble(double value, const QString& key) { encodeObject(QVariant(value), key); }
    void encodeCodingObject(const Coding* object, const QString& key); // null: nothing stored
    void encodeCodingObjects(const std::vector<const Coding*>& objects, const QString& key);

    bool containsValueForKey(const QString& key) const;
    QVariant decodeObjectForKey(const QString& key) const;
    qint64 decodeInt64ForKey(const QString& key) const;
    int decodeIntForKey(const QString& key) const;
    bool decodeBoolForKey(const QString& key) const;
    double decodeDoubleForKey(const QString& key) const;
    QString decodeStringForKey(const QString& key) const;
    // nullptr when missing, not an object, or of a class not registered.
    std::unique_ptr<Coding> decodeCodingObjectForKey(const QString& key) const;
    std::vector<std::unique_ptr<Coding>> decodeCodingObjectsForKey(const QString& key) const;

private:
    friend struct KeyedCoderAccess;
    QVariantMap values_; // in archived form
};

class KeyedArchiver {
public:
    using Factory = std::function<std::unique_ptr<Coding>()>;

    // Makes objects of `className` readable from archives. Thread-safe.
    static void registerClass(const QString& className, Factory factory);

    // A binary property list holding the object's class and keyed values;
    // empty when a value has no archived form.
    static QByteArray archivedDataWithRootObject(const Coding& object);
    // The same for a plain value (a parsed reply, a dictionary record).
    static QByteArray archivedDataWithRootValue(const QVariant& value);
};

class KeyedUnarchiver {
public:
    // The archived object, made by its registered factory; nullptr (with a
    // log line) for garbage, a plain value or a class not registered.
    static std::unique_ptr<Coding> unarchiveObjectWithData(const QByteArray& data);
    template <typename T>
    static std::unique_ptr<T> unarchiveObjectWithData(const QByteArray& data)
    {
        std::unique_ptr<Coding> object = unarchiveObjectWithData(data);
        if (auto* typed = dynamic_cast<T*>(object.get())) {
            object.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }
    // A plain value archived by archivedDataWithRootValue; nil with
    // ok = false for garbage.
    static QVariant unarchiveValueWithData(const QByteArray& data, bool* ok = nullptr);
};

} // namespace plat
