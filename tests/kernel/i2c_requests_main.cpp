// Makes each request of the table on a descriptor of its own on /dev/i2c-1
// and prints one line per row: its name, the call's result and errno.
#include "i2c_request_table.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    for (const requests::Row& row : requests::rows()) {
        const int fd = open("/dev/i2c-1", O_RDWR);
        if (fd < 0) {
            perror("i2c-requests: /dev/i2c-1");
            return 1;
        }
        printf("%s\n", requests::line(row, requests::run(row, fd)).c_str());
        close(fd);
    }
    return 0;
}
