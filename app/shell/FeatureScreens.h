#pragma once

// Registers with the screen directory the screens that lower folders open
// by name (the family-school tab's album, feed and net-disk tiles).
namespace FeatureScreens {
void registerAll();
}
