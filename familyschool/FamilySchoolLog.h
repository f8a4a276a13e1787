#pragma once

#include <QLoggingCategory>

// The log category of the family-school folder ("familyschool"). Received
// text is always an argument, never a format.
Q_DECLARE_LOGGING_CATEGORY(lcFamilySchool)
