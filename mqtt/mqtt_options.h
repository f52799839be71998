// The command line of sorami-mqtt: which configuration file to read, and
// whether to forget a station instead of publishing.
#ifndef SORAMI_MQTT_MQTT_OPTIONS_H
#define SORAMI_MQTT_MQTT_OPTIONS_H

#include <string>

#include "command_line.h"

class MqttOptions {
public:
    using Parsed = cli::CommandLine::Parsed;

    MqttOptions();

    Parsed parse(int argc, char** argv);

    const std::string& error() const;
    const std::string& config() const;
    // The default file may be missing; a file named on the command line may not.
    bool config_required() const;
    const std::string& forget() const;  // the station to forget; empty to publish

private:
    cli::CommandLine m_line;
    std::string m_config;
    std::string m_forget;
};

#endif
