// The command line of sorami-mqtt: which configuration file to read, and
// whether to forget a station instead of publishing.
#ifndef SORAMI_MQTT_MQTT_OPTIONS_H
#define SORAMI_MQTT_MQTT_OPTIONS_H

#include <string>

#include "command_line.h"

class MqttOptions : private cli::CommandLine {
public:
    using CommandLine::error;
    using CommandLine::options;
    using CommandLine::Parsed;

    MqttOptions();

    Parsed parse(int argc, char** argv);

    const std::string& config() const;
    // The default file may be missing; a file named on the command line may not.
    bool config_required() const;
    const std::string& forget() const;  // the station to forget; empty to publish

private:
    std::string m_config;
    std::string m_forget;
};

#endif
