#pragma once

#include "platform/ui/View.h"

namespace plat {
class Button;
class Label;
class TextField;
} // namespace plat

// The header of the messages-tab list and of the message search: the month
// listed (a tap opens the month sheet) and the search button; the search's
// header also holds the search field above them. The favourites variant is
// the search field and its button alone.
class ListSearchHeaderView : public plat::View {
    Q_OBJECT
public:
    enum class Kind { List, Search, FavouritesSearch };

    ListSearchHeaderView(Kind kind, int width, QWidget* parent = nullptr);

    static int heightOf(Kind kind);
    // "yyyyMM" as the header shows it: "2024 - 05月".
    static QString monthTitle(const QString& month);

    plat::TextField* search = nullptr; // none in the list's header
    plat::Label* top_date = nullptr;   // none in the favourites variant
    plat::Button* monthBtn = nullptr;
    plat::Button* searchBtn = nullptr;
};
