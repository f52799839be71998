// A separate process for the bus clock tests: prints what one operation
// gives, so that it can run with other rights than the test's.
//   clock_probe get | set FREQ | writable PATH
#include "twowire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    CI2C i2c;
    if (argc == 2 && strcmp(argv[1], "get") == 0)
        printf("%d\n", i2c.GetBaudrate());
    else if (argc == 3 && strcmp(argv[1], "set") == 0)
        printf("%d\n", i2c.SetBaudrate(atoi(argv[2])));
    else if (argc == 3 && strcmp(argv[1], "writable") == 0)
        printf("%d\n", open(argv[2], O_RDWR) >= 0);
    else
        return 2;
    return 0;
}
