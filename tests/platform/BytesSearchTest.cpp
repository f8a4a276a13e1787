#include "platform/net/BytesSearch.h"

#include <QList>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using plat::detail::findBytesUsing;
using plat::detail::SearchWidth;

namespace {

// Every width this processor can run: the wide ones walk in steps of 128
// places and look back at candidates, so each must agree with the plain
// search wherever the needle or a near miss falls.
std::vector<SearchWidth> widthsHere()
{
    std::vector<SearchWidth> widths{SearchWidth::Bytes};
    if (plat::detail::widestSearch() >= SearchWidth::Avx2)
        widths.push_back(SearchWidth::Avx2);
    if (plat::detail::widestSearch() >= SearchWidth::Avx512)
        widths.push_back(SearchWidth::Avx512);
    return widths;
}

qsizetype plainFind(const QByteArray& haystack, const QByteArray& needle)
{
    const void* found =
        ::memmem(haystack.constData(), size_t(haystack.size()), needle.constData(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - haystack.constData() : -1;
}

QByteArray randomBytes(qsizetype size, std::mt19937& random)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

} // namespace

TEST(BytesSearchTest, EveryWidthFindsTheFirstWholeNeedleWhereverItFalls)
{
    const QByteArray needle = "\r\n--7cd4a6d158c";
    // The same first and last bytes with one byte inside changed: a
    // candidate that must be passed over.
    QByteArray nearMiss = needle;
    nearMiss[7] = 'X';
    std::mt19937 random(7);
    for (const SearchWidth width : widthsHere()) {
        for (const qsizetype size : {qsizetype(14), qsizetype(15), qsizetype(127), qsizetype(142), qsizetype(143),
                                     qsizetype(300), qsizetype(1000)}) {
            const QByteArray base = randomBytes(size, random);
            ASSERT_EQ(findBytesUsing(width, base.constData(), base.size(), needle), plainFind(base, needle));
            for (qsizetype at = 0; at + needle.size() <= size; ++at) {
                QByteArray withNeedle = base;
                withNeedle.replace(at, needle.size(), needle);
                ASSERT_EQ(findBytesUsing(width, withNeedle.constData(), size, needle), at)
                    << "width " << int(width) << ", size " << size;
                QByteArray withMiss = base;
                withMiss.replace(at, nearMiss.size(), nearMiss);
                ASSERT_EQ(findBytesUsing(width, withMiss.constData(), size, needle), plainFind(withMiss, needle))
                    << "near miss, width " << int(width) << ", size " << size << ", at " << at;
                if (at + 2 * needle.size() <= size) {
                    // A near miss first, the needle later in the same step.
                    withMiss.replace(at + needle.size(), needle.size(), needle);
                    ASSERT_EQ(findBytesUsing(width, withMiss.constData(), size, needle), plainFind(withMiss, needle))
                        << "near miss then needle, width " << int(width) << ", at " << at;
                }
            }
        }
    }
}

TEST(BytesSearchTest, BytesFullOfCandidatesAndShortNeedlesAgreeWithThePlainSearch)
{
    std::mt19937 random(11);
    const QList<QByteArray> needles{"ab", "aab", "\r\n--7cd4a6d158c--", QByteArray(200, 'a') + 'b'};
    for (const SearchWidth width : widthsHere()) {
        for (const QByteArray& needle : needles) {
            // Every place a candidate: only the whole compare tells them apart.
            QByteArray same(4096, needle.front());
            for (qsizetype i = needle.size() - 1; i < same.size(); i += 3)
                same[i] = needle.back();
            EXPECT_EQ(findBytesUsing(width, same.constData(), same.size(), needle), plainFind(same, needle));
            same.replace(3000, needle.size(), needle);
            EXPECT_EQ(findBytesUsing(width, same.constData(), same.size(), needle), plainFind(same, needle));
            const QByteArray noise = randomBytes(5000, random);
            EXPECT_EQ(findBytesUsing(width, noise.constData(), noise.size(), needle), plainFind(noise, needle));
        }
    }
}
