#pragma once

#include <QByteArray>

namespace plat::detail {

// Where `needle` first starts in `size` bytes at `data`, or -1. For an
// upload's file, which every byte of is looked at before it goes out: it
// tests the needle's first and last bytes at many places at once and
// compares the rest only where both match, which in a file's bytes (a
// video's, a photo's) is a few places in a megabyte. A search that compares
// at each byte, or skips by a table, cost about what sending the bytes
// costs.
qsizetype findBytes(const char* data, qsizetype size, const QByteArray& needle);

// How many places one compare tests: the widest this processor has is the
// one `findBytes` takes; the others give the same answers.
enum class SearchWidth { Bytes, Avx2, Avx512 };
SearchWidth widestSearch();
qsizetype findBytesUsing(SearchWidth width, const char* data, qsizetype size, const QByteArray& needle);

} // namespace plat::detail
