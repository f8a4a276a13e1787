// The desktop tests run on an X server and a window manager of their own.
#include "tests/support/XDesktop.h"

int main(int argc, char** argv)
{
    return testsupport::runTestsOnXDesktop(argc, argv);
}
