#pragma once

#include <QString>

namespace testsupport {

// Whether this process has a shared library mapped whose file name starts
// with `name`. Plugins and the libraries they link stay mapped for the
// process once loaded, so a test that checks what loads them checks only
// where no earlier test of its process loaded them.
bool libraryMapped(const QString& name);

} // namespace testsupport
