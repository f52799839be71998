// The command line of sorami-mqtt: which configuration file to read, and
// whether to forget a station instead of publishing.
#ifndef SORAMI_MQTT_MQTT_OPTIONS_H
#define SORAMI_MQTT_MQTT_OPTIONS_H

#include <optional>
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
    // The minutes to ask the running publisher for again, if that is the task.
    const std::optional<std::string>& replay() const;

private:
    std::string m_config;
    std::string m_forget;
    std::optional<std::string> m_replay;
};

#endif
