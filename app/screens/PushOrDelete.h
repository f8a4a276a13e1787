#pragma once

namespace plat {
class ViewController;
}

// Pushes `screen` onto the navigation stack `from` is in. A screen made for
// a stack that is not there (`from` shown alone, or already taken off) is
// deleted instead of leaking, once the event in hand is done, so the caller
// may still touch it before it returns. Answers whether it was pushed; a
// null screen is not.
bool pushOrDelete(plat::ViewController* from, plat::ViewController* screen, bool animated = true);
