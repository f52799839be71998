// sorami-mqtt from its command line to its exit status.
#ifndef SORAMI_MQTT_MQTT_COMMAND_H
#define SORAMI_MQTT_MQTT_COMMAND_H

class MqttCommand {
public:
    int run(int argc, char** argv);
};

#endif
