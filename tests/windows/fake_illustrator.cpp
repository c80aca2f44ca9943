// Illustrator.exe: a stand-in process that only carries Illustrator's
// executable name and, depending on the build, a file version resource. It
// waits until the test that started it ends it (or gives up after a minute).

#include <windows.h>

int main()
{
    Sleep(60000);
    return 0;
}
