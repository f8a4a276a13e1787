#pragma once

#include "support/Screenshots.h"

using testsupport::darkPixels;
using testsupport::screenshotFolder;
