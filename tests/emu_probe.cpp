// A separate process on the emulated bus: prints the chip id register as
// the parent's testbed serves it.
#include "twowire.h"

#include <cstdio>

int main()
{
    CI2C i2c;
    i2cVal id = i2c.Get8bits(0x76, 0xD0);
    printf("%d\n", id.val);
    return id.enable ? 0 : 1;
}
