#include "platform/net/BytesSearch.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VZ_BYTES_SEARCH_AVX2 1
#endif

namespace plat::detail {

namespace {

// Whether the needle, whose first and last bytes matched at `at`, is whole
// there.
bool wholeAt(const char* at, const QByteArray& needle)
{
    return std::memcmp(at + 1, needle.constData() + 1, size_t(needle.size() - 2)) == 0;
}

// The places before `end` not looked at by the wide search, one at a time.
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

#ifdef VZ_BYTES_SEARCH_AVX2
__attribute__((target("avx2"))) inline __m256i load(const char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// 64 places in each step: where the first byte matches at a place and the
// last byte at the place's needle end.
__attribute__((target("avx2"))) qsizetype findWide(const char* data, qsizetype size, const QByteArray& needle)
{
    const qsizetype n = needle.size();
    const char* const end = data + size - n + 1; // the last place a needle can start, plus one
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    const char* at = data;
    for (; end - at >= 64; at += 64) {
        const __m256i low =
            _mm256_and_si256(_mm256_cmpeq_epi8(load(at), first), _mm256_cmpeq_epi8(load(at + n - 1), last));
        const __m256i high =
            _mm256_and_si256(_mm256_cmpeq_epi8(load(at + 32), first), _mm256_cmpeq_epi8(load(at + 32 + n - 1), last));
        const __m256i either = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(either, either))
            continue;
        quint64 places =
            quint64(quint32(_mm256_movemask_epi8(low))) | quint64(quint32(_mm256_movemask_epi8(high))) << 32;
        for (; places != 0; places &= places - 1) {
            const char* candidate = at + __builtin_ctzll(places);
            if (wholeAt(candidate, needle))
                return candidate - data;
        }
    }
    return findFrom(data, at, end, needle);
}
#endif

} // namespace

qsizetype findBytes(const char* data, qsizetype size, const QByteArray& needle)
{
#ifdef VZ_BYTES_SEARCH_AVX2
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && needle.size() >= 2 && size >= needle.size())
        return findWide(data, size, needle);
#endif
    const void* found = ::memmem(data, size_t(size), needle.constData(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - data : -1;
}

} // namespace plat::detail
