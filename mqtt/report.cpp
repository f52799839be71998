#include "report.h"

#include "command_line.h"

void report(const std::string& line)
{
    cli::tell("sorami-mqtt", line);
}
