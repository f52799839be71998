#include "program_name.h"

#include "command_line.h"

void report(const std::string& line)
{
    cli::tell(kProgramName, line);
}
