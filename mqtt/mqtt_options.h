// The command line of sorami-mqtt: which configuration file to read.
#ifndef SORAMI_MQTT_MQTT_OPTIONS_H
#define SORAMI_MQTT_MQTT_OPTIONS_H

#include <string>

class MqttOptions {
public:
    enum class Parsed { run, help, version, error };

    Parsed parse(int argc, char** argv);

    const std::string& error() const;
    const std::string& config() const;
    // The default file may be missing; a file named on the command line may not.
    bool config_required() const;

private:
    Parsed fail(std::string reason);

    std::string m_error;
    std::string m_config;
};

#endif
