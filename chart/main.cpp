// sorami-chart: draws a day's log of the weather station as a picture.
#include "chart_command.h"

int main(int argc, char** argv)
{
    ChartCommand command;
    return command.run(argc, argv);
}
