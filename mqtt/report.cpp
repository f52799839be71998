#include "report.h"

#include <cstdio>

void report(const std::string& line)
{
    fprintf(stderr, "sorami-mqtt: %s\n", line.c_str());
}
