#pragma once

#include <QString>

namespace plat {
class ViewController;
}

// How the root screen of a tab dresses its tab: title, normal and selected
// picture (bundle names), and the tab titles' grey and blue.
class TabRootItem {
public:
    static void apply(plat::ViewController* root, const QString& title, const QString& image,
                      const QString& selectedImage);
};
