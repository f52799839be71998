// sorami-mqtt: publishes the weather station's day log to an MQTT broker.
#include "mqtt_command.h"

int main(int argc, char** argv)
{
    MqttCommand command;
    return command.run(argc, argv);
}
