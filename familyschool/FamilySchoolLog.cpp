/*
 * Defines the one category object that the header only declares.
 */
#include "FamilySchoolLog.h"

Q_LOGGING_CATEGORY(lcFamilySchool, "familyschool")
