/*
 * Reads, describes and formats loosely typed values by looking at the exact type a QVariant holds,
 * not at what it could convert to. The type tests at the bottom carry the number readers and
 * description(), and format() is built on both: it parses a conversion, takes the next argument
 * and passes it through the matching reader. The installed collection describer is the only state
 * kept between calls, and a mutex guards it. The other functions work on their arguments alone, so
 * they need no order of calls.
 */
#include "platform/foundation/Values.h"

#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

#include <cmath>
#include <cstdio>
#include <limits>

namespace plat {

namespace {

// The id of the stored type itself; an invalid QVariant gives QMetaType::UnknownType, which
// matches none of the tests below.
int typeId(const QVariant& v)
{
    return v.metaType().id();
}

// Bool is left out on purpose of the callers, which treat it apart; a type missing here reads as 0
// in longLongValue.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isRealType(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Truncates toward zero within the range of T. The bounds are tested before the cast because
// casting a double that does not fit is undefined. For qint64 the maximum rounds up to 2^63 as a
// double, so the test must be >=: 2^63 itself would otherwise reach the cast.
template <typename T>
T clampedFromDouble(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (d <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(d);
}

// The leading integer of a text after white space and an optional sign;
// saturates at the limits of qint64.
qint64 leadingInteger(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    bool overflow = false;
    // The negative side reaches one further: 2^63 against 2^63 - 1.
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const quint64 digit = c - u'0';
        // Tests before multiplying, so magnitude never passes limit. With magnitude
        // 922337203685477580 and digit 8, a positive text gives (limit - 8) / 10 =
        // 922337203685477579 and overflows; a negative one gives 922337203685477580 and still
        // fits, as the minimum of qint64.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // 2^63 has no positive qint64 to negate, so the minimum is returned directly.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// The leading decimal number of a text (sign, digits, fraction, exponent).
double leadingDouble(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const int start = i;
    auto isDigit = [&](int k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Digits on either side of the point are enough: ".5" and "5." are numbers, while "-" and "."
    // read 0.
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        int k = i + 1;
        if (k < n && (text.at(k) == u'+' || text.at(k) == u'-'))
            ++k;
        // An exponent counts only with a digit in it, so "2e" and "2e+" read 2.
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    // Only the span checked above reaches strtod, which would by itself also accept "inf", "nan"
    // and hexadecimal: "0x10" reads 0 here, from its leading "0".
    const QByteArray number = text.mid(start, i - start).toLatin1();
    return std::strtod(number.constData(), nullptr);
}

// Expects a value that passed isNumber().
QString numberDescription(const QVariant& v)
{
    const int id = typeId(v);
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Read as unsigned, since values above the qint64 maximum would come out negative through the
    // last line.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt)
        return QString::number(v.toULongLong());
    if (isRealType(id)) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return QStringLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        // The fewest digits that read back as the same double, so 0.1 gives "0.1" and 1.0 gives
        // "1". A float is widened first and shows its widened value: 0.1f gives
        // "0.10000000149011612".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return QString::number(v.toLongLong());
}

// A text inside a collection's description: bare when it is a plain word,
// otherwise quoted with escapes, as the platform's old-style lists write it.
QString quotedIfNeeded(const QString& s)
{
    // An empty text is quoted too, or nothing would show in its place.
    bool plain = !s.isEmpty();
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool word = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                          || u == u'$' || u == u':' || u == u'.' || u == u'/';
        if (!word) {
            plain = false;
            break;
        }
    }
    if (plain)
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            // Works on UTF-16 units: U+4E2D becomes \U4e2d, and a character beyond U+FFFF becomes
            // two such escapes.
            if (u < 0x20 || u > 0x7e)
                out += QStringLiteral("\\U%1").arg(uint(u), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString indent(int level)
{
    return QString(level * 4, u' ');
}

QString leafDescription(const QVariant& v);

// The platform's own description of collections: nested collections carry
// their indentation into the line, as its log output does.
QString collectionDescription(const QVariant& v, int level)
{
    if (isDictionary(v)) {
        const QVariantMap map = v.toMap();
        QString out = indent(level) + QStringLiteral("{\n");
        // toMap() sorts by key, so a hash is listed in a stable order as well.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += indent(level + 1) + quotedIfNeeded(it.key()) + QStringLiteral(" = ");
            // The nested text begins with its own indentation, so a dictionary under key a at the
            // top level reads "    a =     {". Adding or trimming blanks here changes the format.
            if (isDictionary(it.value()) || isArray(it.value()))
                out += collectionDescription(it.value(), level + 1);
            else
                out += isText(it.value()) ? quotedIfNeeded(it.value().toString()) : leafDescription(it.value());
            out += QStringLiteral(";\n");
        }
        return out + indent(level) + u'}';
    }
    // A QStringList becomes a list of text values here, so both kinds of array share the loop.
    const QVariantList list = v.toList();
    QString out = indent(level) + QStringLiteral("(\n");
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariant& e = list.at(i);
        // Indented twice, once here and once by the nested call: a dictionary in a top-level array
        // has its brace after eight blanks.
        if (isDictionary(e) || isArray(e))
            out += indent(level + 1) + collectionDescription(e, level + 1);
        else
            out += indent(level + 1) + (isText(e) ? quotedIfNeeded(e.toString()) : leafDescription(e));
        // Commas stand between elements only, whereas a dictionary ends each entry with a
        // semicolon.
        out += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return out + indent(level) + u')';
}

QString leafDescription(const QVariant& v)
{
    if (isNil(v))
        return QStringLiteral("(null)");
    if (isNull(v))
        return QStringLiteral("<null>");
    if (isNumber(v))
        return numberDescription(v);
    const int id = typeId(v);
    // Shown in UTC whatever zone the value carries: 08:00 at +08:00 reads "00:00:00 +0000".
    if (id == QMetaType::QDateTime) {
        const QDateTime utc = v.toDateTime().toUTC();
        return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    }
    if (id == QMetaType::QByteArray) {
        const QByteArray data = v.toByteArray();
        QString out = QStringLiteral("<");
        for (qsizetype i = 0; i < data.size(); ++i) {
            // A blank after each four bytes: 01 02 03 04 05 gives "<01020304 05>".
            if (i > 0 && i % 4 == 0)
                out += u' ';
            out += QStringLiteral("%1").arg(uint(quint8(data.at(i))), 2, 16, QChar(u'0'));
        }
        return out + u'>';
    }
    // Texts end here unchanged; other types give whatever QVariant converts to text, which is
    // empty when there is no conversion.
    return v.toString();
}

QMutex describerMutex;
// Built on first use, so it exists even if a describer is set while other globals are still being
// initialised. Hold describerMutex while using the reference.
CollectionDescriber& installedDescriber()
{
    static CollectionDescriber describer;
    return describer;
}

} // namespace

bool isNil(const QVariant& value)
{
    return !value.isValid();
}

bool isNull(const QVariant& value)
{
    // Compares the type because QVariant::isNull() is true for an invalid value as well, which
    // would blur null and nil.
    return typeId(value) == QMetaType::Nullptr;
}

QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

bool isText(const QVariant& value)
{
    return typeId(value) == QMetaType::QString;
}

bool isNumber(const QVariant& value)
{
    const int id = typeId(value);
    return id == QMetaType::Bool || isIntegerType(id) || isRealType(id);
}

bool isDictionary(const QVariant& value)
{
    const int id = typeId(value);
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

bool isArray(const QVariant& value)
{
    const int id = typeId(value);
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

// Booleans come first because isIntegerType does not cover them. An unsigned value above the
// qint64 maximum wraps to a negative one with the same bits, which format() relies on for its
// unsigned conversions.
qint64 longLongValue(const QVariant& value)
{
    const int id = typeId(value);
    if (id == QMetaType::QString)
        return leadingInteger(value.toString());
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isRealType(id))
        return clampedFromDouble<qint64>(value.toDouble());
    if (isIntegerType(id))
        return value.toLongLong();
    return 0;
}

// Texts and reals saturate but integers wrap: the text "3000000000" gives 2147483647, the integer
// 3000000000 gives -1294967296.
int intValue(const QVariant& value)
{
    const int id = typeId(value);
    if (id == QMetaType::QString) {
        const qint64 v = leadingInteger(value.toString());
        if (v > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (v < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return int(v);
    }
    if (isRealType(id))
        return clampedFromDouble<int>(value.toDouble());
    // Integers keep their low 32 bits, as a C cast does.
    return static_cast<int>(longLongValue(value));
}

double doubleValue(const QVariant& value)
{
    const int id = typeId(value);
    if (id == QMetaType::QString)
        return leadingDouble(value.toString());
    if (id == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return double(value.toULongLong());
    if (isRealType(id) || isIntegerType(id))
        return value.toDouble();
    return 0.0;
}

bool boolValue(const QVariant& value)
{
    const int id = typeId(value);
    if (id == QMetaType::QString) {
        const QString text = value.toString();
        int i = 0;
        const int n = text.size();
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        // Decides by the first character after the zeros: "007" is true, "000" runs out and is
        // false, and "0.5" is false because it stops at the point.
        while (i < n && text.at(i) == u'0')
            ++i;
        if (i >= n)
            return false;
        const char16_t c = text.at(i).unicode();
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    if (isRealType(id))
        return value.toDouble() != 0.0;
    if (id == QMetaType::Bool)
        return value.toBool();
    if (isIntegerType(id))
        return value.toULongLong() != 0;
    return false;
}

// Differs from description() only for nil and null; collections, dates and data still get their
// description.
QString stringValue(const QVariant& value)
{
    if (isNil(value) || isNull(value))
        return QString(QLatin1String(""));
    if (isText(value))
        return value.toString();
    return description(value);
}

QString description(const QVariant& value)
{
    if (isDictionary(value) || isArray(value)) {
        // Copied under the lock and called after it is released, so a describer may itself call
        // description() or setCollectionDescriber() without deadlocking. It gets the outermost
        // collection and must not pass that same one back to description(), which would recurse
        // without end.
        CollectionDescriber describer;
        {
            QMutexLocker lock(&describerMutex);
            describer = installedDescriber();
        }
        return describer ? describer(value) : collectionDescription(value, 0);
    }
    return leafDescription(value);
}

// A description already under way keeps the copy it took; later calls see the new describer.
void setCollectionDescriber(CollectionDescriber describer)
{
    QMutexLocker lock(&describerMutex);
    installedDescriber() = std::move(describer);
}

bool isEqualWithoutConversion(const QVariant& value, const QString& text)
{
    // The type test is needed because toString() would turn the number 1 into "1".
    return isText(value) && value.toString() == text;
}

QVariant valueForKey(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? QVariant() : it.value();
}

QVariant valueForKey(const QVariant& value, const QString& key)
{
    if (typeId(value) == QMetaType::QVariantMap)
        return valueForKey(value.toMap(), key);
    // Looked up in the hash directly, which saves building a sorted map for one key.
    if (typeId(value) == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        const auto it = hash.constFind(key);
        return it == hash.cend() ? QVariant() : it.value();
    }
    return {};
}

namespace {

// Measures with a first snprintf and writes with a second, so length has no fixed limit. The
// conversion in printfFormat must match the type of number, since a variadic call does not check
// it; format() sees to that by choosing the length modifier itself.
QString sprintfNumber(const QByteArray& printfFormat, auto number)
{
    const int size = std::snprintf(nullptr, 0, printfFormat.constData(), number);
    if (size < 0)
        return {};
    // One byte more for the NUL snprintf appends, cut off again below.
    QByteArray buffer(size + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), printfFormat.constData(), number);
    buffer.truncate(size);
    return QString::fromLatin1(buffer);
}

// Fills with blanks and never cuts; width counts UTF-16 units, so "7" at width 3 becomes two
// blanks and "7".
QString padded(const QString& text, int width, bool leftAlign)
{
    if (width <= text.size())
        return text;
    const QString fill(width - text.size(), u' ');
    return leftAlign ? text + fill : fill + text;
}

} // namespace

// Copies plain characters; at a "%", i stays on it while j walks over flags, width, precision and
// length to the conversion letter. Numbers then go through snprintf with a rebuilt specification,
// while texts are padded here.
QString format(const QString& fmt, const QVariantList& args)
{
    QString out;
    out.reserve(fmt.size() + 16);
    qsizetype next = 0;
    // Arguments are used strictly in order, and a "*" takes one before the value it applies to.
    // Past the end it gives nil.
    auto takeArg = [&]() -> QVariant { return next < args.size() ? args.at(next++) : QVariant(); };

    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fmt.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        QByteArray flags;
        // The cast to char drops the high byte, so without the test below 128 a character such as
        // U+012D would pass for "-".
        while (j < n && QByteArrayView("-+ #0").contains(char(fmt.at(j).unicode())) && fmt.at(j).unicode() < 128)
            flags += char(fmt.at(j++).unicode());
        int width = 0;
        bool hasWidth = false;
        if (j < n && fmt.at(j) == u'*') {
            // A negative width from an argument means left alignment, as in printf.
            width = qBound(-10000, intValue(takeArg()), 10000);
            hasWidth = true;
            ++j;
        } else {
            int w = 0;
            bool any = false;
            // Stopping once w reaches 10000 keeps the multiplication far from overflow; the excess
            // is cut to 10000 where the width is used.
            while (j < n && fmt.at(j).isDigit() && fmt.at(j).unicode() < 128 && w < 10000) {
                w = w * 10 + (fmt.at(j++).unicode() - u'0');
                any = true;
            }
            if (any) {
                width = w;
                hasWidth = true;
            }
        }
        // -1 stands for no precision, which differs from 0: "%.f" has precision 0 and prints 2.7
        // as "3".
        int precision = -1;
        if (j < n && fmt.at(j) == u'.') {
            ++j;
            int p = 0;
            if (j < n && fmt.at(j) == u'*') {
                p = qBound(0, intValue(takeArg()), 10000);
                ++j;
            } else {
                while (j < n && fmt.at(j).isDigit() && fmt.at(j).unicode() < 128 && p < 10000)
                    p = p * 10 + (fmt.at(j++).unicode() - u'0');
            }
            precision = qMax(0, p);
        }
        // Matters to the unsigned conversions only; "%d" always prints all 64 bits. "h" and "L"
        // are skipped without effect.
        bool wide = false;
        while (j < n && QByteArrayView("hlqLzjt").contains(char(fmt.at(j).unicode())) && fmt.at(j).unicode() < 128) {
            const char m = char(fmt.at(j).unicode());
            if (m == 'l' || m == 'q' || m == 'z' || m == 'j' || m == 't')
                wide = true;
            ++j;
        }
        if (j >= n) { // a lone or unfinished conversion is kept as written
            out += fmt.mid(i);
            break;
        }
        const char16_t conv = fmt.at(j).unicode();
        // Put together from the parsed parts instead of copied, so that "*" becomes its number and
        // the caller's length modifier gives way to the one matching the argument passed: "%-*ld"
        // with width 6 becomes "%-6lld".
        QByteArray printfFormat = "%" + flags;
        if (hasWidth && width < 0 && !flags.contains('-'))
            printfFormat += "-";
        if (hasWidth)
            printfFormat += QByteArray::number(qMin(qAbs(width), 10000));
        if (precision >= 0)
            printfFormat += "." + QByteArray::number(qMin(precision, 10000));
        const bool leftAlign = flags.contains('-') || width < 0;
        const int fieldWidth = qMin(qAbs(width), 10000);
        switch (conv) {
        case u'%':
            out += u'%';
            break;
        case u'@': {
            // Precision is a maximum length here: "%.2@" of "abc" gives "ab".
            QString text = description(takeArg());
            if (precision >= 0)
                text.truncate(precision);
            out += padded(text, fieldWidth, leftAlign);
            break;
        }
        case u's': {
            // Through stringValue, so nil and null print nothing where "%@" prints "(null)" or
            // "<null>".
            QString text = stringValue(takeArg());
            if (precision >= 0)
                text.truncate(precision);
            out += padded(text, fieldWidth, leftAlign);
            break;
        }
        case u'c': {
            const QVariant a = takeArg();
            // A text gives its first UTF-16 unit; anything else is read as a character code, so 65
            // gives "A".
            const QString text = isText(a) ? a.toString().left(1) : QString(QChar(char16_t(intValue(a))));
            out += padded(text, fieldWidth, leftAlign);
            break;
        }
        case u'd':
        case u'i':
            // Texts are read by their leading number, so "%05d" of "42abc" gives "00042".
            out += sprintfNumber(printfFormat + "lld", static_cast<long long>(longLongValue(takeArg())));
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X': {
            // Without a long modifier only the low 32 bits are kept: -1 prints as ffffffff with
            // "%x" and as ffffffffffffffff with "%lx".
            const qint64 v = longLongValue(takeArg());
            const unsigned long long u =
                wide ? static_cast<unsigned long long>(v) : static_cast<unsigned long long>(static_cast<quint32>(v));
            out += sprintfNumber(printfFormat + "ll" + char(conv), u);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            out += sprintfNumber(printfFormat + char(conv), doubleValue(takeArg()));
            break;
        default: // unknown conversion: keep it as written
            // Takes no value argument, so the next conversion gets it; one already used by a "*"
            // stays used.
            out += fmt.mid(i, j - i + 1);
            break;
        }
        // Leaves i on the conversion letter, and the loop's own step moves past it.
        i = j;
    }
    return out;
}

} // namespace plat
