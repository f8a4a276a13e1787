#pragma once

#include <QString>

// The text without the spaces and tabs at both ends (the family-school
// forms check typed text this way; line breaks stay).
QString trimmedOfBlanks(const QString& text);
