#pragma once

#include <QString>

namespace plat {

// The general pasteboard: what "复制" puts there, a paste takes (the
// system clipboard).
class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    QString string() const;
    void setString(const QString& text);

private:
    Pasteboard() = default;
};

} // namespace plat
