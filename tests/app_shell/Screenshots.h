#pragma once

#include "tests/support/Screenshots.h"

using testsupport::darkPixels;
using testsupport::screenshotFolder;
