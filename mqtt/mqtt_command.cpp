#include "mqtt_command.h"

#include <mosquitto.h>

#include "mqtt_config.h"
#include "mqtt_options.h"
#include "mqtt_service.h"
#include "report.h"

namespace {

std::string usage()
{
    return std::string("Usage: sorami-mqtt [--config FILE]\n"
                       "Publishes each minute of the weather station's day log to an MQTT broker,\n"
                       "with Home Assistant discovery.\n"
                       "  -c, --config FILE  the configuration (default ") +
           MqttConfig::kDefaultPath +
           ")\n"
           "  -h, --help         this help\n"
           "  -V, --version      the version\n";
}

} // namespace

int MqttCommand::run(int argc, char** argv)
{
    const cli::Program program("sorami-mqtt", usage());
    MqttOptions options;
    if (std::optional<int> status = program.settle(options.parse(argc, argv), options.error()))
        return *status;
    MqttConfig config;
    if (!config.load(options.config(), options.config_required())) {
        report(config.error());
        return cli::Program::kBadUsage;
    }
    mosquitto_lib_init();
    int status = MqttService(config.settings()).run();
    mosquitto_lib_cleanup();
    return status;
}
