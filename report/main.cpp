// sorami-report: the weather station's day files as a static web site.
#include "report_command.h"

int main(int argc, char** argv)
{
    ReportCommand command;
    return command.run(argc, argv);
}
