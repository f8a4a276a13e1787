// The main of every test executable but those with their own (the desktop
// tests: tests/<library>/desktop/main.cpp).
#include "tests/support/TestMain.h"

int main(int argc, char** argv)
{
    return testsupport::runTests(argc, argv);
}
