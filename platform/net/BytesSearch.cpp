#include "platform/net/BytesSearch.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VZ_BYTES_SEARCH_WIDE 1
#endif

namespace plat::detail {

namespace {

// Whether the needle, whose first and last bytes matched at `at`, is whole
// there.
bool wholeAt(const char* at, const QByteArray& needle)
{
    return std::memcmp(at + 1, needle.constData() + 1, size_t(needle.size() - 2)) == 0;
}

// The places from `from` to before `end`, one at a time.
qsizetype findFrom(const char* data, const char* from, const char* end, const QByteArray& needle)
{
    const char first = needle.front();
    const char last = needle.back();
    const qsizetype n = needle.size();
    for (const char* at = from; at < end; ++at) {
        if (*at == first && at[n - 1] == last && wholeAt(at, needle))
            return at - data;
    }
    return -1;
}

#ifdef VZ_BYTES_SEARCH_WIDE
// Both wide searches walk 128 places a step and only stop where some place
// has the needle's first byte and its last byte at the needle's end; their
// hot loops call nothing, so the compared bytes stay in registers.
constexpr qsizetype Step = 128;

__attribute__((target("avx2"))) inline __m256i load32(const char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline __m256i ends32(const char* at, qsizetype n, __m256i first, __m256i last)
{
    return _mm256_and_si256(_mm256_cmpeq_epi8(load32(at), first), _mm256_cmpeq_epi8(load32(at + n - 1), last));
}

// The next step from `at` (before `end`, a whole step from it) with a
// candidate place, and its places as bits; or where the whole steps end.
__attribute__((target("avx2"))) const char* nextStepAvx2(const char* at, const char* end, qsizetype n, char f, char l,
                                                         quint64 places[2])
{
    const __m256i first = _mm256_set1_epi8(f);
    const __m256i last = _mm256_set1_epi8(l);
    for (; end - at >= Step; at += Step) {
        const __m256i a = ends32(at, n, first, last);
        const __m256i b = ends32(at + 32, n, first, last);
        const __m256i c = ends32(at + 64, n, first, last);
        const __m256i d = ends32(at + 96, n, first, last);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any))
            continue;
        places[0] = quint64(quint32(_mm256_movemask_epi8(a))) | quint64(quint32(_mm256_movemask_epi8(b))) << 32;
        places[1] = quint64(quint32(_mm256_movemask_epi8(c))) | quint64(quint32(_mm256_movemask_epi8(d))) << 32;
        return at;
    }
    return at;
}

// The same with 64 places to a compare: half the loads and compares.
__attribute__((target("avx512bw"))) const char* nextStepAvx512(const char* at, const char* end, qsizetype n, char f,
                                                               char l, quint64 places[2])
{
    const __m512i first = _mm512_set1_epi8(f);
    const __m512i last = _mm512_set1_epi8(l);
    for (; end - at >= Step; at += Step) {
        const __mmask64 a = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), first),
                                                        _mm512_loadu_si512(at + n - 1), last);
        const __mmask64 b = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at + 64), first),
                                                        _mm512_loadu_si512(at + 64 + n - 1), last);
        if ((a | b) == 0)
            continue;
        places[0] = a;
        places[1] = b;
        return at;
    }
    return at;
}

using NextStep = const char* (*)(const char*, const char*, qsizetype, char, char, quint64[2]);

qsizetype findWide(NextStep nextStep, const char* data, qsizetype size, const QByteArray& needle)
{
    const qsizetype n = needle.size();
    const char* const end = data + size - n + 1; // the last place a needle can start, plus one
    const char* at = data;
    quint64 places[2] = {0, 0};
    while (end - at >= Step) {
        at = nextStep(at, end, n, needle.front(), needle.back(), places);
        if (end - at < Step)
            break;
        for (int half = 0; half < 2; ++half) {
            for (quint64 bits = places[half]; bits != 0; bits &= bits - 1) {
                const char* candidate = at + half * 64 + __builtin_ctzll(bits);
                if (wholeAt(candidate, needle))
                    return candidate - data;
            }
        }
        at += Step;
    }
    return findFrom(data, at, end, needle);
}
#endif

} // namespace

SearchWidth widestSearch()
{
#ifdef VZ_BYTES_SEARCH_WIDE
    static const SearchWidth widest = __builtin_cpu_supports("avx512bw") ? SearchWidth::Avx512
                                      : __builtin_cpu_supports("avx2")   ? SearchWidth::Avx2
                                                                         : SearchWidth::Bytes;
    return widest;
#else
    return SearchWidth::Bytes;
#endif
}

qsizetype findBytesUsing(SearchWidth width, const char* data, qsizetype size, const QByteArray& needle)
{
    if (needle.size() >= 2 && size >= needle.size()) {
#ifdef VZ_BYTES_SEARCH_WIDE
        if (width == SearchWidth::Avx512)
            return findWide(&nextStepAvx512, data, size, needle);
        if (width == SearchWidth::Avx2)
            return findWide(&nextStepAvx2, data, size, needle);
#endif
    }
    if (needle.isEmpty())
        return 0;
    const void* found = ::memmem(data, size_t(size), needle.constData(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - data : -1;
}

qsizetype findBytes(const char* data, qsizetype size, const QByteArray& needle)
{
    return findBytesUsing(widestSearch(), data, size, needle);
}

} // namespace plat::detail
